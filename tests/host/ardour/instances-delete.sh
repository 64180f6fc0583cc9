# Steps for run-ardour-host.sh: three instances of the plug-in on three tracks, each with its
# editor open in the host's GUI on a virtual display. One is deleted while its window is open;
# the other two go on as before: their drag bar still paints (it follows a taller window) and a
# click on it still opens the save dialog.
# TG_SCREENSHOT_DIR, when set, receives pictures of the screen before and after the deletion.
gui_timeout="${TG_GUI_TIMEOUT:-400}"
wait_seconds="${TG_EDITOR_WAIT:-180}"
# Room for the three windows side by side, so that none covers another's drag bar.
gui_screen=3800x1000x24
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool in Xvfb xwininfo xdotool import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

TG_TRACKS="One Two Three" run_session "$here/instances_session.lua"
python3 "$here/session_file.py" show-editors "$work/session/kept.ardour" "Thimble Groove" One Two Three ||
  fail "could not mark the plug-ins' windows as open in the session"
request="$work/remove-request" removals="$work/remove.log"
python3 "$here/ui_hook.py" "$XDG_CONFIG_HOME/ardour7" "$here/remove_plugin.lua" "request=$request" "log=$removals" ||
  fail "could not install the GUI's hook"

. "$here/gui-host.sh"
start_ardour_gui

shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
top_windows() { xwininfo -root -children 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || true; }
window_of() { top_windows | awk -v title="\"$1: Thimble Groove" 'index($0, title) && /\[VST3\]/ {print $1; exit}'; }
alive() {
  process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited"; }
}
# x y width height of a window on the screen.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# The middle rows of a window's drag bar, its bottom strip, as seen on the screen.
bar_picture() {
  local x y w h
  read -r x y w h <<< "$(geometry "$1")"
  import -window root -crop "${w}x14+${x}+$((y + h - 21))" +repage "$2" 2>/dev/null
}
# The bar offers an export once its grip and text are amber instead of grey.
offers_export() {
  bar_picture "$1" "$work/offer.png" || return 1
  awk -v c="$(convert "$work/offer.png" -crop 300x14+0+0 -fx 'r-b' -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" 'BEGIN {exit !(c > 0.4)}'
}
bar_middle() {
  local x y w h
  read -r x y w h <<< "$(geometry "$1")"
  echo "$((x + w / 2)) $((y + h - 14))"
}
away() { xdotool mousemove 20 990; }

declare -A windows
deadline=$((SECONDS + wait_seconds))
for track in One Two Three; do
  while [ -z "${windows[$track]:-}" ] && [ $SECONDS -lt $deadline ]; do
    alive
    windows[$track]="$(window_of "$track")"
    [ -n "${windows[$track]}" ] || sleep 1
  done
  [ -n "${windows[$track]:-}" ] || { shot instances-failed.png; fail "the host did not open the editor on $track"; }
done
# The session opens them side by side, clear of each other.
away

# Each page analyses its starter loop and hands its export to the drag bar.
for track in One Two Three; do
  until offers_export "${windows[$track]}"; do
    alive
    [ $SECONDS -lt $deadline ] || { shot instances-failed.png; fail "the drag bar on $track never offered an export"; }
    sleep 1
  done
done
echo "== three editors are open, each drag bar offers its export"
shot instances-before.png

echo Two > "$request"
deadline=$((SECONDS + 60))
until grep -q "removed the plug-in from Two" "$removals" 2>/dev/null && [ -z "$(window_of Two)" ]; do
  alive
  [ $SECONDS -lt $deadline ] || { cat "$removals" >&2 2>/dev/null; fail "the host did not delete the plug-in on Two"; }
  sleep 1
done
echo "== the plug-in on Two is deleted with its window open"
sleep 2

for track in One Three; do
  window="${windows[$track]}"
  # A taller window moves the drag bar down: the editor must paint it there anew.
  read -r _ _ win_w win_h <<< "$(geometry "$window")"
  xdotool windowsize "$window" "$win_w" $((win_h + 40))
  painted=""
  for _ in $(seq 1 15); do
    alive
    sleep 1
    offers_export "$window" && { painted=yes; break; }
  done
  [ -n "$painted" ] || { shot "instances-$track-unpainted.png"; fail "the editor on $track no longer paints: its drag bar did not follow the taller window"; }

  read -r bar_x bar_y <<< "$(bar_middle "$window")"
  xdotool mousemove "$bar_x" "$bar_y"
  xdotool click 1
  dialog=""
  for _ in $(seq 1 20); do
    alive
    dialog="$(top_windows | awk '/"Save groove"/ {print $1; exit}')"
    [ -n "$dialog" ] && break
    sleep 1
  done
  [ -n "$dialog" ] || { shot "instances-$track-no-dialog.png"; fail "a click on the drag bar on $track opened no save dialog"; }
  echo "== $track: the drag bar paints where the taller window put it and its click opens the save dialog"
  shot "instances-$track-dialog.png"
  # Closed unanswered, as a user who changes their mind: Escape, or its Cancel button.
  xdotool key Escape
  for _ in $(seq 1 10); do
    [ -z "$(top_windows | awk '/"Save groove"/')" ] && break
    sleep 1
    read -r dx dy dw dh <<< "$(geometry "$dialog")"
    xdotool mousemove $((dx + dw - 145)) $((dy + dh - 24)) click 1
  done
  [ -z "$(top_windows | awk '/"Save groove"/')" ] || fail "the save dialog on $track did not close"
  away
done
shot instances-after.png
echo "PASS: with one of three instances deleted while its window was open, the other two editors paint and open their dialogs"
