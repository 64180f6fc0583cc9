#!/usr/bin/env bash
# Starts the built standalone program (with a virtual display when none is set).
set -euo pipefail
build="${1:-build}"
app="$(find "$build" -type f -name 'Thimble Groove' -path '*Standalone*' -print -quit)"
[ -n "$app" ] || { echo "standalone not built" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "no DISPLAY and no xvfb-run: run tools/install-deps.sh" >&2; exit 1; }
  echo "no DISPLAY: starting the program under Xvfb (invisible; stop it with Ctrl-C)"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
fi
exec "$app"
