#!/usr/bin/env bash
# The built standalone under a window manager on an X display, as a user handles its window.
#   minimise: an edit made, the window minimised for longer than the grace after which the web
#             helper of an unseen editor ends, then restored: the same page is there and undoes it.
#   desktop:  the same, with the window left on its desktop while another one is shown.
#   keyboard: with no click in the page, Space reaches it after the program starts and after its
#             window is restored.
# Usage: standalone-window.sh <program> <artefacts dir> <probe script> <minimise|desktop|keyboard>
set -uo pipefail
app="$1"
artefacts="$2"
probe="$3"
mode="$4"
mkdir -p "$artefacts"
work="$(mktemp -d)"
app_pid=""
wm_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Longer than the grace after which the helper of an editor that nobody can see ends (5 s).
set_aside_seconds=8

fail() {
  echo "FAIL: $*" >&2
  import -window root "$artefacts/$mode-failed.png" 2>/dev/null
  grep -a -v 'tg-probe ' "$work/app.log" | tail -n 20 >&2
  echo "last reading: $(reading)" >&2
  exit 1
}

# A private home: the standalone's settings and the page's website data stay out of the user's.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

# A window manager that minimises and restores windows the way desktops do (it unmaps the
# window's frame and marks the window iconic).
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "the window manager did not start"

# The probe joins the page wherever it loads; the page's console goes to the program's output.
cp "$probe" "$work/probe.js"
chmod 0600 "$work/probe.js"
export TG_WEBHOST_PROBE="$work/probe.js" TG_WEBHOST_CONSOLE=1
"$app" >"$work/app.log" 2>&1 &
app_pid=$!

reading() { grep -a -o 'tg-probe {.*}' "$work/app.log" 2>/dev/null | tail -n 1 | cut -c 10-; }
field() { reading | python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])" 2>/dev/null; }
helper_pid() { pgrep -P "$app_pid" -f -- "tg-webhost --parent-pid $app_pid\$" | head -n 1; }
wait_for() { # seconds, then a command that must come true
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    kill -0 "$app_pid" 2>/dev/null || fail "the standalone exited"
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.3
  done
}
shows_groove() { [ "$(field shown)" = True ]; }
edited() { [ "$(field step)" = edited ]; }
spaces_at_least() { [ "$(field spaces)" -ge "$1" ] 2>/dev/null; }
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | awk '/window state/ {print $3}'; }
iconic() { [ "$(wm_state)" = Iconic ]; }
normal() { [ "$(wm_state)" = Normal ]; }
# Space, pressed again every half second until the page counts one more or the time is up: a
# generous time, as a page on a busy machine reports what it counted a few seconds late.
space_reaches_page() {
  local before deadline=$((SECONDS + 40))
  before="$(field spaces)"
  while [ $SECONDS -lt $deadline ]; do
    xdotool key space
    sleep 0.5
    spaces_at_least $((before + 1)) && return 0
  done
  return 1
}

wait_for 120 shows_groove || fail "the page never showed a groove"
window="$(xdotool search --pid "$app_pid" --name 'Thimble Groove' 2>/dev/null | head -n 1)"
[ -n "$window" ] || fail "the standalone's window was not found"
helper="$(helper_pid)"
[ -n "$helper" ] || fail "no tg-helper runs for the standalone"
page="$(field page)"

map_state() { xwininfo -id "$window" 2>/dev/null | awk '/Map State/ {print $3}'; }
viewable() { [ "$(map_state)" = IsViewable ]; }
hidden() { [ "$(map_state)" != IsViewable ]; }
elsewhere_and_back() { # seconds on the other desktop
  xdotool set_desktop 1
  wait_for 10 hidden || fail "the window manager did not show another desktop"
  sleep "$1"
  xdotool set_desktop 0
  wait_for 10 viewable || fail "the window did not come back with its desktop"
}

minimise_and_restore() { # seconds set aside
  xdotool windowminimize "$window"
  wait_for 10 iconic || fail "the window manager did not minimise the window"
  sleep "$1"
  xdotool windowactivate "$window" 2>/dev/null
  wait_for 10 normal || fail "the window manager did not restore the window"
}

case "$mode" in
  minimise|desktop)
    wait_for 60 edited || fail "the page never made its edit"
    if [ "$mode" = minimise ]; then minimise_and_restore "$set_aside_seconds"; else elsewhere_and_back "$set_aside_seconds"; fi
    kill -0 "$helper" 2>/dev/null || fail "the web helper ended while the window was set aside ($mode)"
    [ "$(helper_pid)" = "$helper" ] || fail "the web helper was replaced while the window was set aside ($mode)"
    # The page is told to undo by a change of the window's size.
    xdotool windowsize "$window" 1300 930
    undone() { [ "$(field step)" = undone ] && [ "$(field pinned)" = False ]; }
    wait_for 20 undone || fail "the edit made before the window was set aside ($mode) was not undone after it came back"
    [ "$(field page)" = "$page" ] || fail "the page was loaded anew while the window was set aside ($mode)"
    import -window root "$artefacts/$mode-restored.png" 2>/dev/null
    echo "standalone window set aside ($mode) for ${set_aside_seconds}s: same page, the edit undone"
    ;;
  keyboard)
    space_reaches_page || fail "Space after the program started did not reach the page"
    minimise_and_restore 1
    space_reaches_page || fail "Space after the window was restored did not reach the page"
    echo "standalone window: the page has the keyboard when it starts and when it is restored"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
