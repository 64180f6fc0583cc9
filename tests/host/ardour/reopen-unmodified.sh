# Steps for run-ardour-host.sh: a session whose plug-in state holds a source, an edit state and a
# kit opens in the host's GUI on a virtual display with the plug-in's window open. Once the page
# has restored the source and its edits, nobody has changed anything, so the host must still call
# the session unmodified: no "*" before its name in the window's title, and the host's Quit
# (Ctrl+Q) ends it without asking to save.
# TG_MODIFY=marker is the negative control: a marker is added first, as a user would add one, and
# the check then expects the host's "Unsaved Session" question, or it would prove nothing.
# Needs TG_STATE_TOOL (the tg-state-chunk program). TG_SCREENSHOT_DIR, when set, receives a
# picture of the screen when the host is asked to quit.
tool="${TG_STATE_TOOL:?TG_STATE_TOOL must name the tg-state-chunk program}"
modify="${TG_MODIFY:-}"
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-180}"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool_needed in Xvfb xdotool import; do
  command -v "$tool_needed" >/dev/null || fail "$tool_needed is missing (tools/install-deps.sh installs it)"
done
shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
# The titles of the windows on the display, one line each.
titles() { for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null || true; done | sort -u; }
session_window() { xdotool search --name '^\*?kept - Ardour$' 2>/dev/null | head -n 1 || true; }
# The helper's trace of what the page sends, from the line after the page asked for the stored source.
after_restore() { sed -n '/sends 65 id [0-9]* .*\/restore\.wav/,$p' "$work/gui.log" 2>/dev/null || true; }

run_session "$here/state_save.lua"
session_file="$work/session/kept.ardour"
python3 "$here/session_file.py" extract "$session_file" "Thimble Groove" "$work/fresh.chunk" ||
  fail "no state chunk for the plug-in in the saved session"
TG_STATE_WITH_KIT=1 "$tool" inject "$work/fresh.chunk" "$work/with-source.chunk" ||
  fail "could not put the fixture state into the chunk"
python3 "$here/session_file.py" replace "$session_file" "Thimble Groove" "$work/with-source.chunk" ||
  fail "could not write the chunk into the session"
python3 "$here/session_file.py" show-editor "$session_file" Kept "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"

# The helper reports what the page sends the plug-in: the page's request for the stored source,
# then the edit state it sends once it has applied the restored edits to it.
export TG_WEBHOST_TRACE=1
. "$here/gui-host.sh"
start_ardour_gui

deadline=$((SECONDS + wait_seconds))
until after_restore | grep -q '"type":"uiState"'; do
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  [ $SECONDS -lt $deadline ] || { shot reopen-unmodified-failed.png; fail "the page never restored the source and its edits within ${wait_seconds}s"; }
  sleep 1
done
window="$(session_window)"
[ -n "$window" ] || fail "the session's window is not there"
echo "== the page restored the source and its edits; the session's window is '$(xdotool getwindowname "$window")'"

if [ "$modify" = marker ]; then
  # Tab adds a marker at the playhead in the session's window.
  for _ in 1 2 3 4 5; do
    xdotool windowfocus "$window" 2>/dev/null || true
    sleep 0.5
    xdotool key --clearmodifiers Tab
    for _ in $(seq 1 10); do
      [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "*kept - Ardour" ] && break 2
      sleep 0.5
    done
  done
  echo "== added a marker: the session's window is '$(xdotool getwindowname "$window" 2>/dev/null)'"
fi

title="$(xdotool getwindowname "$window" 2>/dev/null || true)"
shot reopen-unmodified-quit.png
# Quit as a user would; a key lost to a busy window is pressed again. The host either ends or asks
# what to do with the unsaved session.
asked=""
for _ in 1 2 3 4 5; do
  xdotool windowfocus "$window" 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+q
  for _ in $(seq 1 20); do
    process_running "$gui_group" || break 2
    titles | grep -qx 'Unsaved Session' && { asked=yes; break 2; }
    sleep 0.5
  done
done
if [ -z "$asked" ] && process_running "$gui_group"; then
  echo "windows: $(titles | tr '\n' '|')" >&2
  fail "the host neither quit nor asked about an unsaved session"
fi

if [ "$modify" = marker ]; then
  [ -n "$asked" ] || fail "the host quit without asking to save a session with a new marker: the check cannot see a modified session"
  echo "PASS: with a marker added, the session's title was '$title' and the host asked to save it at quit"
else
  [ -z "$asked" ] || fail "the reopened session is modified without any change (title '$title'): the host asked to save it at quit"
  [ "$title" = "kept - Ardour" ] || fail "the reopened session's title is '$title'"
  status=0
  wait "$gui_group" || status=$?
  [ "$status" -eq 0 ] || fail "the host ended with status $status"
  echo "PASS: the reopened session stayed unmodified (title '$title') and the host quit without asking to save"
fi
