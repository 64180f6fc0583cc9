# Steps for run-ardour-host.sh: in the host's GUI on a virtual display, the editor's page gets a
# loop and the user's corrections (a pinned hit, a muted step of the Groove DNA), the session is
# saved and the host closed; reopened, the editor shows the same loop with the same corrections.
# TG_EDITS_CASE says where the loop comes from: trim-edit trims the starter loop to one bar;
# capture-edit captures a drum loop from the track (capture_session.lua plays one into it).
# The page is driven and read by page_probe.js, which the web helper adds to it.
# TG_SCREENSHOT_DIR, when set, receives pictures of the screen before saving and after reopening.
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-180}"
edits_case="${TG_EDITS_CASE:-trim-edit}"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool in Xvfb xwininfo xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
# The newest reading of the page (the probe prints one twice a second), as one line of JSON.
reading() { grep -a -o 'tg-probe {.*}' "$work/gui.log" 2>/dev/null | tail -n 1 | cut -c 10- || true; }
field() { python3 -c 'import json,sys; r=json.loads(sys.argv[1] or "{}"); print(json.dumps(r.get(sys.argv[2]), sort_keys=True))' "$1" "$2"; }
# The keys (of those named) whose values differ between two readings; one process for all,
# as a loaded machine starts each slowly.
differing() {
  python3 -c 'import json,sys; a, b = (json.loads(x or "{}") for x in sys.argv[1:3]); print(" ".join(k for k in sys.argv[3:] if a.get(k) != b.get(k)))' "$@"
}

# Runs the GUI on the session with the probe in the given mode and waits until a reading
# passes the check `$2` (a command given the reading), or fails with `$3`.
run_gui_until() {
  local mode="$1" check="$2" what="$3" r=""
  { echo "window.__tgProbeMode = '$mode';"; cat "$here/page_probe.js"; } > "$work/probe.js"
  export TG_WEBHOST_PROBE="$work/probe.js" TG_WEBHOST_CONSOLE=1 TG_WEBHOST_TRACE=1
  start_ardour_gui
  local deadline=$((SECONDS + wait_seconds))
  while [ $SECONDS -lt $deadline ]; do
    process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
    r="$(reading)"
    [ -n "$r" ] && "$check" "$r" && return 0
    sleep 1
  done
  shot "edits-$mode-failed.png"
  echo "the last reading: ${r:-none}" >&2
  grep -a 'tg-probe-error' "$work/gui.log" | tail -n 3 >&2 || true
  fail "$what within ${wait_seconds}s"
}

# Ends the GUI (and its display) started last.
stop_gui() {
  kill -TERM -- "-$gui_group" 2>/dev/null || true
  for _ in $(seq 1 40); do process_running "$gui_group" || break; sleep 0.5; done
  kill -KILL -- "-$gui_group" 2>/dev/null || true
  kill -TERM -- "-$XVFB_PID" 2>/dev/null || true
}

if [ "$edits_case" = capture-edit ]; then
  cp "$here/drum_source.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
  run_session "$here/capture_session.lua"
else
  run_session "$here/state_save.lua"
fi
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kept "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"
. "$here/gui-host.sh"

edited() { [ "$(field "$1" step)" = '"done"' ]; }
run_gui_until "$edits_case" edited "the page never took the corrections"
# The last correction reaches the plug-in as the page's edit state; give it a moment to arrive.
sleep 3
before="$(reading)"
shot edits-before-save.png
echo "== the page shows: $before"

# Saved as a user would: Ctrl+S in the session's window.
save_session_from_gui
cp "$work/gui.log" "$work/gui-first.log"
stop_gui

same() { [ -z "$(differing "$1" "$before" pins muted hits)" ]; }
run_gui_until read same "the reopened editor never showed the saved corrections"
after="$(reading)"
shot edits-after-reopen.png
echo "== the reopened page shows: $after"

differs="$(differing "$after" "$before" source hits stats hitIds pins muted)"
[ -z "$differs" ] || fail "the reopened editor differs from the saved one in: $differs"
[ "$(field "$before" pins)" != "{}" ] && [ "$(field "$before" muted)" != "[]" ] || fail "the saved page held no corrections"
# What the starter loop showed before the trim or the capture replaced it.
first() { python3 -c 'import json,sys; print(json.dumps((json.loads(sys.argv[1]).get("first") or {}).get(sys.argv[2])))' "$before" "$1"; }
case "$edits_case" in
  trim-edit)
    [ "$(first hits)" != "null" ] && [ "$(first hits)" != "$(field "$after" hits)" ] ||
      fail "the reopened loop is not the trimmed one (hits $(field "$after" hits), untrimmed $(first hits))" ;;
  capture-edit)
    [ "$(first source)" != "null" ] && [ "$(first source)" != "$(field "$after" source)" ] && [[ "$(field "$after" source)" == *capture* ]] ||
      fail "the reopened loop is not the capture (it is $(field "$after" source), the starter loop was $(first source))" ;;
esac
echo "PASS: the reopened session shows the same loop ($(field "$after" source), $(field "$after" hits)) with the same pin and mute"
