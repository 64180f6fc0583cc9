#!/usr/bin/env bash
# Runs a command on a private Xvfb display (see private-display.sh) and stops the server
# afterwards.
set -uo pipefail
. "$(dirname "$0")/private-display.sh"
XVFB_PID=""
trap '[ -n "$XVFB_PID" ] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }' EXIT

start_private_display 1920x1200x24 || { echo "Xvfb did not start" >&2; exit 1; }

# A bare server has no window manager, so atoms that the framework only looks up (never
# creates) would be missing; interning them here stands in for the manager.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS \
            _NET_WORKAREA _MOTIF_WM_HINTS; do
  xprop -root -f "$atom" 32c -set "$atom" 0 >/dev/null 2>&1 && xprop -root -remove "$atom" >/dev/null 2>&1
done
"$@"
