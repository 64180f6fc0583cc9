# Steps for tests/host/ardour/run-ardour-host.sh (see bench/ardour-closed-windows.sh): eight
# instances of the plug-in in the host's GUI on a virtual display, their windows opened with the
# session and then closed as a window manager's close button closes them. Prints the memory and
# CPU of the host and of everything beyond it (web helpers and their web processes) with the
# windows open, and again once they have been closed for a while.
gui_timeout="${TG_GUI_TIMEOUT:-600}"
wait_seconds="${TG_EDITOR_WAIT:-300}"
instances=8
# How long the windows stay closed before the measurement starts, and how long it lasts.
settle="${TG_CLOSED_SETTLE:-20}"
measure="${TG_MEASURE_SECONDS:-20}"
gui_screen="$((instances * 1260))x1000x24"
bench="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
[ -x "${TG_CLOSE_WINDOW:-}" ] || fail "TG_CLOSE_WINDOW does not name bench/CloseWindow"
for tool in Xvfb xwininfo import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

tracks=""
for n in $(seq 1 "$instances"); do tracks="$tracks T$n"; done
TG_TRACKS="$tracks" run_session "$here/instances_session.lua"
# shellcheck disable=SC2086
python3 "$here/session_file.py" show-editors "$work/session/kept.ardour" "Thimble Groove" $tracks ||
  fail "could not mark the plug-ins' windows as open in the session"

. "$here/gui-host.sh"
start_ardour_gui

top_windows() { xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || true; }
window_of() { top_windows | awk -v title="\"$1: Thimble Groove" 'index($0, title) && /\[VST3\]/ {print $1; exit}'; }
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# A page is up once its analysis handed the drag bar an export: the bar's grip turns amber.
offers_export() {
  local x y w h
  read -r x y w h <<< "$(geometry "$1")"
  import -window root -crop "300x14+${x}+$((y + h - 21))" +repage "$work/offer.png" 2>/dev/null || return 1
  awk -v c="$(convert "$work/offer.png" -fx 'r-b' -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" 'BEGIN {exit !(c > 0.4)}'
}
host_pid() { pgrep -f -n "ardour-[0-9].* $work/session/kept.ardour" || true; }

deadline=$((SECONDS + wait_seconds))
declare -A windows
for track in $tracks; do
  until [ -n "${windows[$track]:-}" ] && offers_export "${windows[$track]}"; do
    process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited"; }
    [ $SECONDS -lt $deadline ] || fail "the editor on $track did not show its page within ${wait_seconds}s"
    windows[$track]="$(window_of "$track")"
    sleep 1
  done
done
host="$(host_pid)"
[ -n "$host" ] || fail "the host's process was not found"
sleep 5
python3 "$bench/measure_tree.py" "$host" "$measure" "$instances windows open"

for track in $tracks; do
  "$TG_CLOSE_WINDOW" "${windows[$track]}"
done
sleep 2
for track in $tracks; do
  [ "$(xwininfo -id "${windows[$track]}" 2>/dev/null | awk '/Map State/{print $3}')" != IsViewable ] ||
    fail "the host kept the window on $track open"
done
sleep "$settle"
python3 "$bench/measure_tree.py" "$host" "$measure" "$instances windows closed ${settle} s before"
