# Steps for run-ardour-host.sh: the plug-in's window in the host's GUI on a virtual display is
# closed as a window manager's close button closes it (the host keeps the editor and hides its
# window); a moment later nothing of the editor's page runs beyond the host. Opened again from
# the mixer strip, the window shows the page once more.
# TG_CLOSE_WINDOW names bench/CloseWindow; TG_SCREENSHOT_DIR, when set, receives pictures.
gui_timeout="${TG_GUI_TIMEOUT:-300}"
wait_seconds="${TG_EDITOR_WAIT:-150}"
gui="$(command -v ardour7 || command -v ardour || true)"
[ -n "$gui" ] || fail "the ardour program is not installed"
[ -x "${TG_CLOSE_WINDOW:-}" ] || fail "TG_CLOSE_WINDOW does not name the window closer"
for tool in Xvfb xwininfo xdotool import convert identify; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

run_session "$here/state_save.lua"
python3 "$here/session_file.py" show-editor "$work/session/kept.ardour" Kept "Thimble Groove" ||
  fail "could not mark the plug-in's window as open in the session"
. "$here/gui-host.sh"
start_ardour_gui

shot() { [ -z "${TG_SCREENSHOT_DIR:-}" ] || { mkdir -p "$TG_SCREENSHOT_DIR" && import -window root "$TG_SCREENSHOT_DIR/$1" 2>/dev/null; } || true; }
alive() { process_running "$gui_group" || { tail -n 30 "$work/gui.log" >&2; fail "the host's GUI exited"; }; }
host_pid() { pgrep -f -n "ardour-[0-9].* $work/session/kept.ardour" || true; }
# The processes below the host: the editor's web helper and its web processes.
beyond_host() {
  ps -e -o pid= -o ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      for (pid in parent) {
        p = parent[pid]
        while (p != "" && p != root && p > 1) p = parent[p]
        if (p == root) printf "%s ", pid
      }
    }'
}
# Their names, counted: "3 WebKitWebProces ...".
names_of() { [ -z "$1" ] || ps -o comm= -p "$(echo $1 | tr ' ' ',')" | sort | uniq -c | tr -s ' \n' ' '; }
# The editor's bar offers the page's export once the page has analysed its loop.
page_shown() {
  import -window root -crop "300x14+0+$((886 - 21))" +repage "$work/bar.png" 2>/dev/null || return 1
  awk -v c="$(convert "$work/bar.png" -fx 'r-b' -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" 'BEGIN {exit !(c > 0.4)}'
}
# The page itself has drawn: the middle of the editor holds many colours, not the view's fill.
page_drawn() {
  import -window "$1" -gravity center -crop 80%x70%+0+0 +repage "$work/middle.png" 2>/dev/null || return 1
  [ "$(identify -format '%k' "$work/middle.png" 2>/dev/null || echo 0)" -ge 8 ]
}
viewable() { [ "$(xwininfo -id "$1" 2>/dev/null | awk '/Map State/{print $3}')" = IsViewable ]; }

window=""
deadline=$((SECONDS + wait_seconds))
until [ -n "$window" ] && page_shown; do
  alive
  [ $SECONDS -lt $deadline ] || { shot reopen-failed.png; fail "the host did not show the editor's page within ${wait_seconds}s"; }
  window="$(xwininfo -root -children 2>/dev/null | awk '/"Kept: Thimble Groove/ && /\[VST3\]/ {print $1; exit}')"
  sleep 1
done
host="$(host_pid)"
[ -n "$host" ] || fail "the host's process was not found"
[ -n "$(beyond_host "$host")" ] || fail "the open editor runs no web helper"
echo "== the editor shows its page; beyond the host run:$(names_of "$(beyond_host "$host")")"

"$TG_CLOSE_WINDOW" "$window"
deadline=$((SECONDS + 10))
while viewable "$window"; do
  [ $SECONDS -lt $deadline ] || fail "the host did not close the plug-in's window"
  sleep 0.5
done
# A closed window may keep its page for a short grace; well after it nothing runs beyond the host.
deadline=$((SECONDS + 30))
until [ -z "$(beyond_host "$host")" ]; do
  alive
  [ $SECONDS -lt $deadline ] || fail "30 s after its window closed, the editor still runs:$(names_of "$(beyond_host "$host")")"
  sleep 1
done
echo "== the window is closed and nothing runs beyond the host"

# Opened again as a user opens it: a double click on the plug-in in its track's mixer strip. The
# mixer of a fresh configuration on this screen shows the one track's strip at a fixed place.
main_window="$(xdotool search --name '^kept - Ardour$' 2>/dev/null | head -n 1 || true)"
[ -n "$main_window" ] || fail "the session's window is not there"
xdotool windowfocus "$main_window" 2>/dev/null || true
xdotool key --clearmodifiers alt+m
sleep 3
shot reopen-mixer.png
xdotool mousemove 340 215 click --repeat 2 --delay 80 1
deadline=$((SECONDS + wait_seconds))
until viewable "$window" && page_shown && page_drawn "$window" && [ -n "$(beyond_host "$host")" ]; do
  alive
  [ $SECONDS -lt $deadline ] || { shot reopen-failed.png; fail "the window opened again did not show the page within ${wait_seconds}s"; }
  sleep 1
done
shot reopen-shown.png
echo "PASS: a closed plug-in window leaves nothing running beyond the host, and shows its page again when it opens"
