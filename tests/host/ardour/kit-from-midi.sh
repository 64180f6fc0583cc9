# Steps for run-ardour-host.sh: with the plug-in's editor open in the host's GUI on a virtual
# display, the page uploads its kit to the plug-in, and MIDI notes that reach the plug-in on its
# track then sound the kit on the track's output. The session (kit_session.lua) sends a note
# every few seconds of the take into the plug-in on the MIDI track Kit and records Kit's output
# on a second track; the take must sound at each note once the kit is there, and be silent
# between the notes.
# TG_SCREENSHOT_DIR, when set, receives a picture of the screen once the take ended, and when
# the take goes wrong one of the host's own window as well.
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-150}"
every=4 # seconds from one note to the next, as kit_notes.lua
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

cp "$here/kit_notes.lua" "$here/kit_take.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
run_session "$here/kit_session.lua"
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kit "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"
# The GUI has opened the saved session with Heard disarmed and playing from disk: a hook in the
# GUI checks Heard's arm, listening and input from Kit until the take begins, restores what is
# missing, and logs what it found (the note script starts no take before the arm).
guard_log="$work/guard.log"
python3 "$here/ui_hook.py" "$XDG_CONFIG_HOME/ardour7" "$here/heard_guard.lua" \
  "log=$guard_log" source=Kit track=Heard || fail "could not install the GUI's hook"
guard() { [ -f "$guard_log" ] && sed 's/^/== guard: /' "$guard_log" || echo "== guard: nothing logged"; }

# The helper reports what the page sends the plug-in: the kit's samples among it. The probe
# (only reading the page) starts past the first-run tour, as a returning user would.
export TG_WEBHOST_TRACE=1
{ echo "window.__tgProbeMode = 'read';"; cat "$here/page_probe.js"; } > "$work/probe.js"
export TG_WEBHOST_PROBE="$work/probe.js" TG_WEBHOST_CONSOLE=1
. "$here/gui-host.sh"
start_ardour_gui

top_windows() { xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || true; }
shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
# On a failure the host's own window tells what its transport, record button and tracks did:
# the editor's window moves aside for a second picture.
host_shot() { guard; shot kit-after.png; xdotool windowmove "$window" 900 600 2>/dev/null || true; sleep 1; shot kit-host.png; }
# The newest take: one the host cut short is followed by another (see kit_notes.lua).
take() { find "$work/session/interchange" -name '*Heard*.wav' -printf '%T@ %p\n' 2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-; }

window=""
deadline=$((SECONDS + wait_seconds))
while [ $SECONDS -lt $deadline ]; do
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  window="$(top_windows | awk '/Thimble Groove/ && /\[VST3\]/ {print $1; exit}')"
  [ -n "$window" ] && break
  sleep 1
done
[ -n "$window" ] || { shot kit-failed.png; tail -n 30 "$work/gui.log" >&2; fail "the host did not open the plug-in's editor within ${wait_seconds}s"; }
echo "== the editor is open"

# The page uploads the kit once it has loaded.
deadline=$((SECONDS + wait_seconds))
while [ $SECONDS -lt $deadline ] && ! grep -q '"kitSample"' "$work/gui.log"; do
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  sleep 1
done
grep -q '"kitSample"' "$work/gui.log" || { shot kit-failed.png; fail "the page never uploaded its kit"; }
echo "== the page uploaded its kit ($(grep -c '"kitSample"' "$work/gui.log") samples)"

# The script on Heard stops the take a fixed length of recording after its first sound (or
# after a long take without any); the host then writes the take's header. Progress and end are
# read from the file: seconds recorded are the session's own clock, so a machine too busy to keep
# up with the engine makes the take slower, never a failure. The clock on the wall only bounds a
# host that stops making progress, and the GUI's own time limit bounds the whole.
longest=180 # seconds: the longest take kit_take.lua records, and room for its end
shortest=20 # seconds: a take that ends sooner was cut short by the host, and another follows
stall_limit="${TG_TAKE_STALL:-90}" # seconds on the wall without a sample recorded
recorded="" moved=$SECONDS
while :; do
  seconds=0 done=0
  read -r seconds done < <(python3 "$here/take_state.py" "$(take)") || true
  # Ended: the header reaches the end of the file, and the file no longer grows.
  if [ "$done" = 1 ] && [ "$seconds" = "$recorded" ] &&
    awk -v s="$seconds" -v l="$shortest" 'BEGIN { exit !(s >= l) }'; then break; fi
  [ "$seconds" = "$recorded" ] || moved=$SECONDS
  recorded="$seconds"
  awk -v s="$seconds" -v l="$longest" 'BEGIN { exit !(s > l) }' &&
    { host_shot; fail "the take never ended: ${seconds}s recorded, longer than the take script ever lets it run"; }
  process_running "$gui_group" ||
    { guard; tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited (or reached its ${gui_timeout}s limit) with ${seconds}s of the take recorded and the take not ended"; }
  if [ $((SECONDS - moved)) -ge "$stall_limit" ]; then
    host_shot
    [ "$seconds" != 0.000 ] || fail "no take began within ${stall_limit}s after the kit upload"
    fail "the take stalled: ${seconds}s recorded and nothing more for ${stall_limit}s"
  fi
  sleep 1
done
shot kit-after.png
guard
echo "== the take ended after ${recorded}s"

if ! python3 "$here/kit_take.py" "$(take)" "$every"; then
  [ -z "${TG_SCREENSHOT_DIR:-}" ] || cp "$(take)" "$TG_SCREENSHOT_DIR/kit-take.wav" || true
  fail "the track's output did not sound the kit at the notes only"
fi
echo "PASS: MIDI notes into the plug-in sounded the page's kit on the track's output"
