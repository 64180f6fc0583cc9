# Steps for run-ardour-host.sh: the drag bar's export, dragged from the editor onto the host's
# editor window on a virtual display, becomes a MIDI track in the session holding the export's
# notes. TG_BAR_SOURCE names the program that shows the editor with the export on its bar; it
# runs beside the host here, as the editor's own window does inside it. TG_SCREENSHOT_DIR, when
# set, receives a picture of the screen after the drop.
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-120}"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
[ -x "${TG_BAR_SOURCE:-}" ] || fail "TG_BAR_SOURCE does not name the drag source program"
for tool in Xvfb xwininfo xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

run_session "$here/empty_session.lua"
python3 "$here/smf_notes.py" write "$work/loop-groove.mid"

. "$here/gui-host.sh"
start_ardour_gui

# The session's window, once it takes drops (the toolkit marks a window that does).
window=""
deadline=$((SECONDS + wait_seconds))
while [ $SECONDS -lt $deadline ]; do
  kill -0 "$gui_group" 2>/dev/null || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited early"; }
  window="$(xwininfo -root -children 2>/dev/null | awk '/"kept - Ardour"/ {print $1; exit}' || true)"
  if [ -n "$window" ] && xprop -id "$window" XdndAware 2>/dev/null | grep -q '= '; then
    break
  fi
  window=""
  sleep 1
done
[ -n "$window" ] || { tail -n 30 "$work/gui.log" >&2; fail "the host's editor window never came up"; }
read -r win_w win_h <<< "$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w" "h}')"
# The editor draws its tracks after it shows: give it a moment, as a user would.
sleep 5
echo "== the host's window: ${win_w}x${win_h}"

# The bar's editor at the bottom right, clear of the host's track area, on top of it.
timeout -k 5 150 "$TG_BAR_SOURCE" "$work/loop-groove.mid" 1000 387 120 > "$work/source.log" 2>&1 &
source_pid=$!
groups+=("$source_pid")
for _ in $(seq 1 100); do
  grep -q '^ready' "$work/source.log" && break
  sleep 0.2
done
read -r _ bar_x bar_y <<< "$(grep '^ready' "$work/source.log" || true)"
[ -n "${bar_y:-}" ] || { cat "$work/source.log" >&2; fail "the drag source did not show its bar"; }

# Below the session's one track, in the empty part of the track area: a drop there makes a track.
drop_x=$((win_w / 2))
drop_y=$((win_h * 3 / 4))
echo "== dragging from the bar at $bar_x,$bar_y to the host at $drop_x,$drop_y"
xdotool mousemove "$bar_x" "$bar_y" sleep 0.3 mousedown 1 sleep 0.2 mousemove $((bar_x - 8)) "$bar_y" sleep 0.2 \
        mousemove $(((bar_x + drop_x) / 2)) $(((bar_y + drop_y) / 2)) sleep 0.2 mousemove "$drop_x" "$drop_y" sleep 0.3 \
        mousemove $((drop_x + 10)) "$drop_y" sleep 0.5 mouseup 1

imported=""
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  imported="$(find "$work/session/interchange" -name 'loop-groove*.mid' 2>/dev/null | sort | head -n 1 || true)"
  [ -n "$imported" ] && grep -q '^dragged' "$work/source.log" && break
  sleep 1
done
if [ -n "${TG_SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/ardour-drop.png" 2>/dev/null || true
fi
grep -q '^dragged' "$work/source.log" || { cat "$work/source.log" >&2; fail "no drag started and ended at the bar"; }
[ -n "$imported" ] || { tail -n 30 "$work/gui.log" >&2; fail "the host imported nothing from the drop"; }

echo "== the host imported $(basename "$imported")"
python3 "$here/smf_notes.py" notes "$work/loop-groove.mid" > "$work/sent.txt"
python3 "$here/smf_notes.py" notes "$imported" > "$work/imported.txt"
# Times are compared from the first note: the host may place its copy anywhere on its timeline.
relative() { awk 'NR==1{t=$4} {printf "%s %s %s %.3f\n", $1, $2, $3, $4 - t}' "$1"; }
if ! diff <(relative "$work/sent.txt") <(relative "$work/imported.txt"); then
  fail "the imported notes differ from the export's"
fi
echo "PASS: the host made a track of the dropped export ($(wc -l < "$work/sent.txt") notes alike)"
