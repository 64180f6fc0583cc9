# Steps for run-ardour-host.sh: the host's GUI, on a virtual display, opens the VST3's editor
# from a saved session and the editor draws its page inside the host's plug-in window.
# TG_SCREENSHOT_DIR, when set, receives the editor's picture (or the whole screen on failure).
gui_timeout="${TG_GUI_TIMEOUT:-240}"
wait_seconds="${TG_EDITOR_WAIT:-120}"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool in Xvfb xdpyinfo xwininfo import identify; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

run_session "$here/state_save.lua"
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kept "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"

. "$here/gui-host.sh"
start_ardour_gui

top_windows() { xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || true; }

# The middle of the plug-in window (clear of the host's toolbar and the window's edges) must
# show more than a flat fill: a window whose view never drew, or a page still loading, is one
# colour there; the page's text and controls are many.
shown=""
deadline=$((SECONDS + wait_seconds))
while [ $SECONDS -lt $deadline ]; do
  # A host that ended, or that could not start (it then shows an error and waits for a
  # click), is done for: stop at once instead of waiting out the time.
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  if grep -q "could not initialize Ardour" "$work/gui.log"; then
    tail -n 30 "$work/gui.log" >&2
    fail "the host's GUI could not start"
  fi
  process_running "$XVFB_PID" || fail "the virtual display went away"
  window="$(top_windows | awk '/Thimble Groove/ && /\[VST3\]/ {print $1; exit}')"
  if [ -n "$window" ]; then
    size="$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w" "h}' || true)"
    read -r width height <<< "$size"
    if [ "${width:-0}" -gt 100 ] && [ "${height:-0}" -gt 140 ]; then
      import -window "$window" -gravity center -crop 80%x70%+0+0 +repage "$work/editor.png" 2>/dev/null || true
      colours="$(identify -format '%k' "$work/editor.png" 2>/dev/null || echo 0)"
      if [ "${colours:-0}" -ge 8 ]; then
        shown="$window ${width}x${height}, $colours colours in the middle of the editor"
        break
      fi
    fi
  fi
  sleep 2
done

if [ -z "$shown" ]; then
  if [ -n "${TG_SCREENSHOT_DIR:-}" ]; then
    mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/ardour-screen.png" 2>/dev/null || true
  fi
  echo "top-level windows:" >&2
  top_windows >&2
  tail -n 30 "$work/gui.log" >&2
  fail "the host did not show the plug-in's editor within ${wait_seconds}s"
fi
if [ -n "${TG_SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$TG_SCREENSHOT_DIR" && cp "$work/editor.png" "$TG_SCREENSHOT_DIR/ardour-editor.png"
fi
echo "PASS: the host shows the editor ($shown)"
