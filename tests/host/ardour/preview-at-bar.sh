# Steps for run-ardour-host.sh: with the plug-in's editor open in the host's GUI on a virtual
# display and the transport rolling, the editor's Play starts the loop at the next bar line and
# its audio reaches the track's output. The session (preview_session.lua) records Kept's output
# on a second track and a script after the plug-in (transport_roll.lua) rolls, then stops, the
# transport by itself; the take then shows where the loop's first sound landed on the host's
# timeline.
# TG_SCREENSHOT_DIR, when set, receives a picture of the screen once the take ended.
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-150}"
roll_for=90 after_sound=4 # as transport_roll.lua
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool in Xvfb xwininfo xdotool import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

cp "$here/transport_roll.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
run_session "$here/preview_session.lua"
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kept "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"

# The helper reports what the page sends the plug-in: when the start of the audition left the
# page is then known, which tells a page that answered late from a plug-in that started late.
export TG_WEBHOST_TRACE=1
# The plug-in traces the arm itself: when its message reached the editor, the host's position in
# the first block that saw it and in the block that started the loop, and when the transport
# rolled, each with the wall clock. Printed after every run, passed or failed, beside the press.
export TG_ARM_TRACE=1
pressed_wall="" sent_wall=""
trace_report() {
  echo "== the arm, by the wall clock and the host's position (48 kHz, a bar is 96000 samples)"
  [ -z "$pressed_wall" ] || echo "Play pressed wall=$pressed_wall"
  [ -z "$sent_wall" ] || echo "the page's start seen in its trace wall=$sent_wall"
  grep -a 'tg-armtrace:' "$work/gui.log" 2>/dev/null || echo "the plug-in traced nothing"
  grep -a 'tg-armtrace:' "$work/gui.log" 2>/dev/null | awk -v press="${pressed_wall:-0}" '
    function field(name,   i) { for (i = 1; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2); return "" }
    /transport rolled/ { rw = field("wall"); rs = field("samples") }
    /first armed block/ { aw = field("wall"); as = field("samples") }
    /loop started/ { sw = field("wall"); ss = field("samples") }
    END {
      if (rw == "" || aw == "") exit
      speed = (as - rs) / 48000 / (aw - rw)
      printf "the engine ran %.3f s of audio in %.3f s on the wall from the roll to the armed block (%.3f of the wall clock)\n", (as - rs) / 48000, aw - rw, speed
      printf "the first armed block began %.3f s before the next bar line (samples %d)\n", (96000 * int(as / 96000 + 1) - as) / 48000, 96000 * int(as / 96000 + 1)
      if (press > 0) printf "Play was pressed %.3f s on the wall before the armed block: host at about %.3f s by the engine rate, %.3f s before its next bar line\n", aw - press, (as - (aw - press) * 48000 * speed) / 48000, 2 - ((as - (aw - press) * 48000 * speed) / 48000) % 2
      if (ss != "") printf "the loop started at samples %d (%.3f s, bar %d), %.3f s on the wall after the armed block\n", ss, ss / 48000, int(ss / 96000 + 0.5) + 1, sw - aw
      # The plug-in answers for the bar line after the block that first saw the arm; the press
      # before it is the host'"'"'s and the page'"'"'s. The host'"'"'s beat and sample counts differ
      # by a few samples.
      due = 96000 * int((as + 95999) / 96000)
      if (ss != "") print ((ss - due > -64 && ss - due < 2048) ? "the plug-in started the loop on the first bar line after it saw the arm" : sprintf("the plug-in started the loop %d samples after the first bar line after it saw the arm", ss - due))
    }' || true
}
fail() { trace_report >&2; echo "ardour host: $*" >&2; exit 1; }
. "$here/gui-host.sh"
start_ardour_gui

top_windows() { xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || true; }
now() { date +%s.%N; }
shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
take() { find "$work/session/interchange" -name '*Heard*.wav' 2>/dev/null | sort | head -n 1; }
# Seconds of audio in the take's file so far: the session's own clock, which a busy machine
# slows down against the clock on the wall. The file trails the engine by what the host has
# not written yet, so this is never later than where the transport stands.
recorded() { python3 "$here/take_state.py" "$(take)" | cut -d' ' -f1; }
# Messages that start the audition (at the bar, or at once) that the page has sent so far.
starts() { grep -c -E '"preview(Arm|Play)"' "$work/gui.log" || true; }
# A host that ended (the GUI has exited with an X error on a busy machine) is done for: say so
# with its last words instead of waiting out the take.
alive() { process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited $1"; }; }

# The editor at the window's own size, at the screen's top left (there is no window manager):
# the header's Play button sits at a fixed place. It is drawn bright once a loop is loaded
# (the page loads a starter loop by itself) and dim while there is nothing to play. The loop is
# ready once its groove is analysed: the Export .MID button then lights up (a press before that
# was lost to the analysis on a busy machine).
play_x=799 play_y=59
export_x=935 export_y=596
# A fresh profile opens on the first-run tour, which dims the page; the user here has seen it
# and puts it away with a click beside its card, on an empty stretch of the header (where a
# click does nothing once the tour is gone).
aside_x=245 aside_y=59

window=""
deadline=$((SECONDS + wait_seconds))
while [ $SECONDS -lt $deadline ]; do
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  window="$(top_windows | awk '/Thimble Groove/ && /\[VST3\]/ {print $1; exit}')"
  if [ -n "$window" ]; then
    import -window root "$work/screen.png" 2>/dev/null || true
    bright="$(convert "$work/screen.png" -crop 16x16+$((play_x - 8))+$((play_y - 8)) -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null || echo 0)"
    analysed="$(convert "$work/screen.png" -crop 30x12+$export_x+$export_y -colorspace gray -format '%[fx:minima]' info: 2>/dev/null || echo 0)"
    awk -v b="$bright" -v a="$analysed" 'BEGIN {exit !(b > 0.8 && a > 0.5)}' && break
    xdotool mousemove "$aside_x" "$aside_y" click 1 2>/dev/null || true
  fi
  window=""
  sleep 2
done
[ -n "$window" ] || { shot preview-failed.png; tail -n 30 "$work/gui.log" >&2; fail "the editor never showed a loaded loop within ${wait_seconds}s"; }
read -r win_x win_y win_w win_h <<< "$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x" "y" "w" "h}')"
[ "$win_x $win_y $win_w $win_h" = "0 0 1200 886" ] || fail "the editor's window is at $win_x,$win_y ${win_w}x${win_h}, not where its Play button is known"

# The transport rolls once the take grows.
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ] && [ "$(stat -c %s "$(take)" 2>/dev/null || echo 0)" -le 65536 ]; do sleep 0.2; done
[ "$(stat -c %s "$(take)" 2>/dev/null || echo 0)" -gt 65536 ] || { shot preview-not-rolling.png; tail -n 30 "$work/gui.log" >&2; fail "the transport never started recording"; }
echo "== the transport is rolling; the page has its loop"

# The button answers a press in the accent colour: waiting for the host's bar, then playing
# (idle, it is grey and white). A press the page ignores is made again; a busy page may take a
# few seconds to redraw, and a second press too soon would stop what the first started.
answered() {
  import -window root -crop 24x24+$((play_x - 12))+$((play_y - 12)) "$work/button.png" 2>/dev/null || return 1
  awk -v c="$(convert "$work/button.png" -fx 'r-b' -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" 'BEGIN {exit !(c > 0.15)}'
}
# The press's place on the host's timeline. The host's engine runs slower than the wall clock,
# the busier the machine the slower (0.71-0.98 of it has been seen), so a press is not placed by
# the wall: the plug-in's trace gives two points with both clocks, the block where the transport
# began rolling and the first block that saw the arm, and the press lies between them. The
# engine's speed between them maps the press's wall time to the host's sample position. The
# press is bracketed by the wall clock read just before the click and just after it returns
# (which can run a few tenths late); the armed block is also a later bound, since nothing
# reaches the plug-in before its press.
# Prints: press_before press_after (host samples) speed due-bar-sample, or nothing when the
# trace has no armed block for the last arm yet.
host_press() {
  grep -a 'tg-armtrace:' "$work/gui.log" 2>/dev/null | awk -v b="$1" -v a="$2" '
    function field(name,   i) { for (i = 1; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2); return "" }
    /transport rolled/ { rw = field("wall"); rs = field("samples") }
    /first armed block/ { aw = field("wall"); as = field("samples") }
    END {
      if (rw == "" || aw == "") exit
      rw += 0; rs += 0; aw += 0; as += 0
      if (aw <= rw || b > aw) exit
      speed = (as - rs) / 48000 / (aw - rw)
      hb = as - (aw - b) * 48000 * speed; ha = as - (aw - a) * 48000 * speed
      if (ha > as) ha = as
      printf "%d %d %.4f %d %.6f\n", hb, ha, speed, as, aw
    }'
}
# The first bar line after a host position (a bar is 96000 samples at 48 kHz and 120 BPM).
bar_after() { echo $(( ($1 / 96000 + 1) * 96000 )); }
armed_blocks() { grep -a -c 'first armed block' "$work/gui.log" 2>/dev/null || true; }

# A press counts as answered once the button lights or the page sent the start; one answered
# only in the trace is not pressed again. A press whose two bounds lie either side of a bar line
# gives no verdict: the page is pressed again to let the armed loop go, before it sounds, and
# once more mid-bar by the host's clock, as far as the trace's speed tells it.
clicked="" sent_at="" sent_before="$(starts)" press_host="" press_wait=1
for attempt in 1 2 3; do
  clicked="" sent_at="" sent_before="$(starts)" blocks_before="$(armed_blocks)"
  for _ in 1 2 3; do
    alive "before Play was pressed"
    xdotool mousemove "$play_x" "$play_y"
    sleep "$press_wait"
    # Read before the click, so that it cannot count time after the press.
    pressed_take="$(recorded)"
    pressed_before="$(now)"
    xdotool click 1
    pressed_at="$(now)" pressed_wall="$pressed_before"
    # The plug-in's trace answers first and costs least to read: an arm on a bar line is then
    # seen soon enough to be let go before the bar after it. The screen is read less often.
    for i in $(seq 50); do
      sleep 0.1
      if [ "$(armed_blocks)" -gt "$blocks_before" ]; then clicked="$pressed_at"; break 2; fi
      if [ "$(starts)" -gt "$sent_before" ]; then sent_at="$(now)" clicked="$pressed_at"; break 2; fi
      if [ $((i % 5)) = 0 ] && answered; then clicked="$pressed_at"; break 2; fi
    done
  done
  [ -n "$clicked" ] || { shot preview-unpressed.png; fail "the Play button never answered a press"; }
  # The plug-in's trace of the arm comes with the editor's next status tick.
  for _ in $(seq 40); do [ "$(armed_blocks)" -gt "$blocks_before" ] && break; sleep 0.05; done
  read -r hb ha speed as aw <<< "$(host_press "$pressed_before" "$pressed_at")"
  [ -n "${ha:-}" ] || fail "the plug-in traced no armed block after the press"
  echo "Play pressed (attempt $attempt) between wall=$pressed_before and wall=$pressed_at: host samples $hb to $ha (engine at $speed of the wall), first armed block at $as"
  if [ "$(bar_after "$hb")" = "$(bar_after "$ha")" ]; then press_host="$hb $ha"; break; fi
  echo "no verdict: press on a bar line (host samples $hb to $ha straddle $(bar_after "$hb")); pressing again at a better time"
  [ "$attempt" -lt 3 ] || fail "every press landed on a bar line"
  # Let the armed loop go before its bar line (the arm came after one, so the next is most of a
  # bar away), then press mid-bar by the host's clock.
  starts_before="$(grep -a -c 'loop started' "$work/gui.log" || true)"
  xdotool click 1
  echo "Play pressed again to let the arm go at wall=$(now)"
  sleep "$(awk -v s="$speed" 'BEGIN {printf "%.3f", 2.2 / s}')"
  [ "$(grep -a -c 'loop started' "$work/gui.log" || true)" = "$starts_before" ] ||
    fail "no verdict: press on a bar line, and the loop started before the press could be taken back"
  target=$(( $(bar_after "$as") + 96000 + 48000 ))
  press_wait="$(awk -v t="$target" -v as="$as" -v aw="$aw" -v s="$speed" -v n="$(now)" 'BEGIN {
    w = aw + (t - as) / 48000 / s - n; while (w < 1) w += 2 / s; printf "%.3f", w }')"
done
shot preview-pressed.png
sent_wall="$sent_at"

# The script stops the transport a fixed time after the first sound and the host then writes
# the rest of the take at once: the moment the take stops growing places the press on the
# take's timeline, to within that last write and the polling.
last=-1 grew=0 ended=""
deadline=$((SECONDS + roll_for + 30))
while [ $SECONDS -lt $deadline ]; do
  alive "while the take was recorded"
  [ -n "$sent_at" ] || [ "$(starts)" -le "$sent_before" ] || sent_at="$(now)"
  size="$(stat -c %s "$(take)" 2>/dev/null || echo 0)"
  if [ "$size" != "$last" ]; then last="$size" grew="$(now)"
  elif awk -v g="$grew" -v n="$(now)" 'BEGIN {exit !(n - g > 5)}'; then ended="$grew"; break
  fi
  sleep 0.05
done
shot preview-after.png
sent_wall="$sent_at"
[ -n "$ended" ] || fail "the take never ended"

read -r rate frames onset <<< "$(python3 "$here/take_onset.py" "$(take)" 0.01)"
echo "== the take: $frames frames at $rate Hz, first sound at frame $onset"
[ "${onset:--1}" -ge 0 ] || fail "nothing reached the track's output (did the page reload after Play? see the screenshot)"
# A new session runs at 120 BPM in 4/4: a bar is two seconds.
bar=$((rate * 2))
traced() { grep -a 'tg-armtrace:' "$work/gui.log" | awk -v what="$1" '$0 ~ what { for (i = 1; i <= NF; i++) if (index($i, "samples=") == 1) s = substr($i, 9) } END { print s }'; }
started="$(traced 'loop started')" rolled="$(traced 'transport rolled')"
[ -n "$started" ] || fail "the plug-in traced no start of the loop"
read -r hb ha <<< "$press_host"
awk -v o="$onset" -v f="$frames" -v r="$rate" -v bar="$bar" -v tail="$after_sound" -v hb="$hb" -v ha="$ha" \
  -v ss="$started" -v due="$(bar_after "$ha")" -v in_file="${pressed_take:-0}" -v sent="${sent_at:-}" -v c="$clicked" \
  -v rolled="$rolled" 'BEGIN {
  into = o % bar; off = (into > bar / 2 ? into - bar : into) / r
  at = o / r
  printf "the press by the host: samples %d to %d (%.3f-%.3f s), bar %d follows it at samples %d; the plug-in started the loop at samples %d (bar %d)\n", hb, ha, hb / 48000, ha / 48000, due / 96000 + 1, due, ss, int(ss / 96000 + 0.5) + 1
  printf "the loop began %.4f s into the take, %+.1f ms from a bar line; the take held %.2f s at the press\n", at, off * 1000, in_file
  if (sent != "") printf "the check saw the start the page sent in its trace %.2f s after the click returned (a bound: it reads the trace last)\n", sent - c
  else print "the trace shows no start sent by the page"
  # The loop starts on the first bar line after the press by the host clock (its beat and
  # sample counts differ by a few samples) ...
  if (ss - due <= -64 || ss - due >= 2048) { print "the loop did not start on the first bar line after the press"; exit 1 }
  # ... its first sound lies on a bar line of the take, the one where the plug-in started it (the
  # take begins where the transport rolled) ...
  if (off < -0.005 || off > 0.03) { print "not on a bar line"; exit 1 }
  if (o - (ss - rolled) < -0.005 * r || o - (ss - rolled) > 0.03 * r) { printf "the first sound is %d samples from where the plug-in started the loop\n", o - (ss - rolled); exit 1 }
  # ... no earlier than the take held at the press, nor later than a bar after it and the longest step
  # in which the host writes the file ...
  if (at < in_file - 0.5 || at > in_file + 2 + 2.7 + 0.5) { print "the take places the first sound too far from the press"; exit 1 }
  # ... and the take ran on for the fixed time after it, so the script heard the same sound.
  if ((f - o) / r < tail - 0.1 || (f - o) / r > tail + 0.2) { print "the take ended out of step with its first sound"; exit 1 }
}' || fail "the loop did not start at the next bar line"
trace_report
echo "PASS: Play started the loop on the host's next bar line and it reached the track's output"
