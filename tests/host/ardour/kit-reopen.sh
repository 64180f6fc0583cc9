# Steps for run-ardour-host.sh: the plug-in's window opens once in the host's GUI, where the page
# uploads its kit; the session is saved and the host closed. The session is then reopened in a
# host without a GUI, so the window can never open again, and MIDI notes sent into the plug-in
# must sound the kit on its track's output.
# Needs TG_STATE_TOOL (the tg-state-chunk program). TG_SCREENSHOT_DIR, when set, receives a
# picture of the screen before saving.
tool="${TG_STATE_TOOL:?TG_STATE_TOOL must name the tg-state-chunk program}"
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-150}"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool_needed in Xvfb xdotool import; do
  command -v "$tool_needed" >/dev/null || fail "$tool_needed is missing (tools/install-deps.sh installs it)"
done
shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }

cp "$here/kit_pulse.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
run_session "$here/kit_reopen_session.lua"
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kit "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"

# The helper reports what the page sends the plug-in, the kit's samples among it; the probe only
# reads the page, which starts past the first-run tour as a returning user's would.
export TG_WEBHOST_TRACE=1
{ echo "window.__tgProbeMode = 'read';"; cat "$here/page_probe.js"; } > "$work/probe.js"
export TG_WEBHOST_PROBE="$work/probe.js" TG_WEBHOST_CONSOLE=1
. "$here/gui-host.sh"
start_ardour_gui

uploads() { grep -c '"kitSample"' "$work/gui.log" 2>/dev/null || true; }
deadline=$((SECONDS + wait_seconds))
while [ $SECONDS -lt $deadline ] && [ "$(uploads)" = 0 ]; do
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  sleep 1
done
[ "$(uploads)" != 0 ] || { shot kit-reopen-failed.png; fail "the page never uploaded its kit within ${wait_seconds}s"; }
# The upload is one message per pad: it has ended once no more come for a few seconds.
count=-1
while [ "$count" != "$(uploads)" ]; do
  count="$(uploads)"
  sleep 3
done
echo "== the page uploaded its kit ($count samples)"
shot kit-reopen-before-save.png

# Saved as a user would: Ctrl+S in the session's window.
save_session_from_gui
session_file="$work/session/kept.ardour"

# The host is closed: its GUI, the plug-in's window and the page go with it.
kill -TERM -- "-$gui_group" 2>/dev/null || true
for _ in $(seq 1 40); do process_running "$gui_group" || break; sleep 0.5; done
kill -KILL -- "-$gui_group" 2>/dev/null || true
kill -TERM -- "-$XVFB_PID" 2>/dev/null || true
unset TG_WEBHOST_PROBE TG_WEBHOST_TRACE TG_WEBHOST_CONSOLE

python3 "$here/session_file.py" extract "$session_file" "Thimble Groove" "$work/saved.chunk" ||
  fail "no state chunk for the plug-in in the saved session"
"$tool" kit "$work/saved.chunk" || fail "the saved session holds no kit for the plug-in"

run_session "$here/kit_windowless_play.lua"
echo "PASS: the reopened session sounded the kit at MIDI notes with the plug-in's window never opened"
