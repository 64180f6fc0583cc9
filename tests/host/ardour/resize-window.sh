# Steps for run-ardour-host.sh: the plug-in's window in the host's GUI on a virtual display opens
# at the editor's opening size, tells the desktop it may be made as small as the editor allows,
# and follows every resize: made smaller and larger as a window manager makes it, and by the
# editor's corner, the editor fills the window below the host's strip, the page fills the editor
# above its drag bar (its viewport included), and the drag bar is painted at the bottom.
# TG_SCREENSHOT_DIR, when set, receives a picture of the window at each size.
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-150}"
gui_screen=2400x1600x24
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
for tool in Xvfb xwininfo xprop xdotool import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

run_session "$here/state_save.lua"
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kept "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"
# The probe only reads the page: it reports the size of the page's viewport.
{ echo "window.__tgProbeMode = 'read';"; cat "$here/page_probe.js"; } > "$work/probe.js"
export TG_WEBHOST_PROBE="$work/probe.js" TG_WEBHOST_CONSOLE=1
. "$here/gui-host.sh"
start_ardour_gui

# The editor's sizes, as the design fixes them: smallest, opening, largest.
smallest_w=864 smallest_h=613 opening_w=1200 opening_h=852

shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window "$window" "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
alive() { process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited"; }; }
# The page's newest viewport size, "width height".
page_view() {
  grep -a -o 'tg-probe {.*}' "$work/gui.log" 2>/dev/null | tail -n 1 | cut -c 10- |
    python3 -c 'import json,sys; v=(json.loads(sys.stdin.read() or "{}").get("view") or [0, 0]); print(v[0], v[1])'
}
# The drag bar's height at an editor size: the design's 34 pixels at the editor's scale.
bar_height() { python3 -c 'import sys; w, h = map(int, sys.argv[1:]); print(min(h, round(min(h / 1022, w / 1440) * 34)))' "$1" "$2"; }
# The bar offers the page's export once its grip and text are amber instead of grey.
bar_painted() {
  local x y w h
  read -r x y <<< "$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
  import -window root -crop "300x10+${x}+$((y + win_h - 15))" +repage "$work/bar.png" 2>/dev/null || return 1
  awk -v c="$(convert "$work/bar.png" -fx 'r-b' -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" 'BEGIN {exit !(c > 0.4)}'
}
measure() { read -r win_w win_h strip editor_w editor_h page_w page_h <<< "$(python3 "$here/plugin_window.py" "$window" 2>/dev/null || echo 0 0 0 0 0 0 0)"; }

# Waits until the editor is w x h, fills the window below the strip, the page fills the editor
# above the bar (its window and its viewport), and the bar is painted.
expect_editor() {
  local w="$1" h="$2" what="$3" bar view="" deadline=$((SECONDS + 20))
  bar="$(bar_height "$w" "$h")"
  while :; do
    alive
    measure
    view="$(page_view)"
    if [ "$editor_w $editor_h" = "$w $h" ] && [ "$win_w $win_h" = "$w $((h + strip))" ] &&
       [ "$page_w $page_h" = "$w $((h - bar))" ] && [ "$view" = "$w $((h - bar))" ] && bar_painted; then
      break
    fi
    if [ $SECONDS -ge $deadline ]; then
      shot "resize-$w-$h-failed.png"
      fail "$what: window ${win_w}x${win_h} (strip $strip), editor ${editor_w}x${editor_h}, page window ${page_w}x${page_h}, page viewport ${view:-none}; wanted editor ${w}x${h} with a page of ${w}x$((h - bar))"
    fi
    sleep 0.5
  done
  shot "resize-$w-$h.png"
  echo "== $what: editor ${w}x${h}, page ${w}x$((h - bar)) above a ${bar}-pixel drag bar, window ${win_w}x${win_h}"
}

window=""
deadline=$((SECONDS + wait_seconds))
while [ -z "$window" ] || [ -z "$(page_view | awk '$1 > 0')" ]; do
  alive
  [ $SECONDS -lt $deadline ] || fail "the host did not show the editor and its page within ${wait_seconds}s"
  window="$(xwininfo -root -children 2>/dev/null | awk '/"Kept: Thimble Groove/ && /\[VST3\]/ {print $1; exit}')"
  sleep 1
done
expect_editor "$opening_w" "$opening_h" "opened"

# What the window tells a window manager: the smallest size it may be given.
read -r min_w min_h <<< "$(xprop -id "$window" WM_NORMAL_HINTS | awk '/minimum size/ {print $(NF-2), $NF}')"
[ "${min_w:-99999}" -le "$smallest_w" ] && [ "${min_h:-99999}" -le $((smallest_h + strip)) ] ||
  fail "the window may not be made smaller than ${min_w:-?}x${min_h:-?}, so the editor never reaches ${smallest_w}x${smallest_h}"
echo "== the window may be made as small as ${min_w}x${min_h}"

# As a window manager resizes it, within what the window allows.
xdotool windowsize "$window" "$smallest_w" $((smallest_h + strip))
expect_editor "$smallest_w" "$smallest_h" "made smallest"
xdotool windowsize "$window" 1700 $((1250 + strip))
expect_editor 1700 1250 "made larger"

# By the editor's own corner: the window follows the editor.
corner() {
  local x y
  read -r x y <<< "$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
  local from_x=$((x + win_w - 4)) from_y=$((y + win_h - 4))
  xdotool mousemove "$from_x" "$from_y" sleep 0.3 mousedown 1 sleep 0.3 mousemove $((from_x + $1 / 2)) $((from_y + $2 / 2)) \
          sleep 0.3 mousemove $((from_x + $1)) $((from_y + $2)) sleep 0.5 mouseup 1
}
corner -300 -200
expect_editor 1400 1050 "dragged smaller by its corner"
corner -1000 -1000
expect_editor "$smallest_w" "$smallest_h" "dragged past its smallest size by its corner"
echo "PASS: the plug-in's window resizes from ${smallest_w}x${smallest_h} up, by the desktop and by the editor's corner, and the editor and its page follow"
