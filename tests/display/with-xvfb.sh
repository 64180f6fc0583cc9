#!/usr/bin/env bash
# Runs a command on a private Xvfb display and stops the server afterwards. The number is
# taken from a high range, never :0 to :9: a program whose DISPLAY is unset falls back to
# :0, and must not find (and then lose) this test's server there.
set -uo pipefail
xvfb=""
trap '[ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }' EXIT

start=$(( 200 + RANDOM % 400 ))
for n in $(seq "$start" $(( start + 60 ))); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    export DISPLAY=":$n"
    break
  fi
  wait "$xvfb" 2>/dev/null
  xvfb=""
done
[ -n "$xvfb" ] || { echo "Xvfb did not start" >&2; exit 1; }

# A bare server has no window manager, so atoms that the framework only looks up (never
# creates) would be missing; interning them here stands in for the manager.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS \
            _NET_WORKAREA _MOTIF_WM_HINTS; do
  xprop -root -f "$atom" 32c -set "$atom" 0 >/dev/null 2>&1 && xprop -root -remove "$atom" >/dev/null 2>&1
done
"$@"
