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
pressed_before="" pressed_at="" sent_wall="" judged="" reported=""
trace_report() {
  [ -z "$reported" ] || return 0
  reported=1
  echo "== the arm, by the wall clock and the host's position (48 kHz, a bar is 96000 samples)"
  [ -z "$sent_wall" ] || echo "the page's start seen in its trace wall=$sent_wall"
  grep -a 'tg-armtrace:' "$work/gui.log" 2>/dev/null || echo "the plug-in traced nothing"
  [ -z "$pressed_at" ] || [ -n "$judged" ] || python3 "$here/press_verdict.py" "$work/gui.log" "$pressed_before" "$pressed_at" || true
}
fail() { trace_report >&2; echo "ardour host: $*" >&2; exit 1; }
# A run that cannot tell a right start from a wrong one ends apart from a failure, so that the
# check can run the host again (rerun-without-verdict.sh); the reason goes to TG_NO_VERDICT_NOTE.
no_verdict() {
  trace_report >&2
  echo "ardour host: no verdict: $*" >&2
  [ -z "${TG_NO_VERDICT_NOTE:-}" ] || echo "$*" > "$TG_NO_VERDICT_NOTE"
  exit 75
}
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
# A host that ended is done for: say so with its last words instead of waiting out the take. An
# X error in the host's process (a plug-in that sets the input focus on a window not yet mapped
# ends Ardour so) is the plug-in's own doing, and fails the check like any other fault.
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
armed_blocks() { grep -a -c 'first armed block' "$work/gui.log" 2>/dev/null || true; }

# A press counts as answered once the plug-in traced the block that saw the arm, the page sent the
# start or the button lit; a press none of them answered within 5 s is made again. Where the press
# lies on the host's timeline is read from the plug-in's trace afterwards (press_verdict.py): the
# wall clock read just before the click and just after it returns only bound it.
clicked="" sent_at="" sent_before="$(starts)" blocks_before="$(armed_blocks)"
for _ in 1 2 3; do
  alive "before Play was pressed"
  xdotool mousemove "$play_x" "$play_y"
  sleep 1
  # Read before the click, so that it cannot count time after the press.
  pressed_take="$(recorded)"
  pressed_before="$(now)"
  xdotool click 1
  pressed_at="$(now)"
  for i in $(seq 50); do
    sleep 0.1
    if [ "$(armed_blocks)" -gt "$blocks_before" ]; then clicked="$pressed_at"; break 2; fi
    if [ "$(starts)" -gt "$sent_before" ]; then sent_at="$(now)" clicked="$pressed_at"; break 2; fi
    if [ $((i % 5)) = 0 ] && answered; then clicked="$pressed_at"; break 2; fi
  done
done
[ -n "$clicked" ] || { shot preview-unpressed.png; fail "the Play button never answered a press"; }
echo "Play clicked between wall=$pressed_before and wall=$pressed_at; the take held ${pressed_take:-0} s"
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
# The plug-in answers for starting the loop on the first bar line after the arm reached it: the
# trace's read of the page's message off the socket and the first block that saw the arm bound
# that moment to a few milliseconds on the host's timeline.
judged=1 status=0
trace_report
verdict="$(python3 "$here/press_verdict.py" "$work/gui.log" "$pressed_before" "$pressed_at" \
  "${rate:-48000}" "${frames:-0}" "${onset:--1}" "${pressed_take:-0}" "$after_sound")" || status=$?
echo "$verdict"
case "$status" in
  0) ;;
  3) no_verdict "$(tail -n 1 <<< "$verdict" | sed 's/^no verdict: //')" ;;
  *) fail "the loop did not start at the next bar line with its sound on the track's output" ;;
esac
