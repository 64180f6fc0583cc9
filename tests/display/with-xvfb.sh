#!/usr/bin/env bash
# Runs a command on a private Xvfb display (the server picks a free number itself, so
# parallel suites never collide) and stops the server afterwards.
set -uo pipefail
fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
if ! read -r -t 20 display <"$fifo"; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
# A bare server has no window manager, so atoms that the framework only looks up (never
# creates) would be missing; interning them here stands in for the manager.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS \
            _NET_WORKAREA _MOTIF_WM_HINTS; do
  xprop -root -f "$atom" 32c -set "$atom" 0 >/dev/null 2>&1 && xprop -root -remove "$atom" >/dev/null 2>&1
done
"$@"
