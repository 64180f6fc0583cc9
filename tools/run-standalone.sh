#!/usr/bin/env bash
# Starts the built standalone program (with a virtual display when none is set).
set -euo pipefail
build="${1:-build}"
app="$(find "$build" -type f -name 'Thimble Groove' -path '*Standalone*' | head -n 1)"
[ -n "$app" ] || { echo "standalone not built" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: starting the program under Xvfb"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
fi
exec "$app"
