#!/usr/bin/env bash
# What plug-in windows cost once they are closed: Ardour with eight instances of the VST3, their
# windows opened and then closed, on a private X display. Prints memory and CPU of the host and
# of everything beyond it, windows open and windows closed. Takes the host lock that the Ardour
# checks take, so that no check shares the machine with it.
# Usage: bench/ardour-closed-windows.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
bundle="$build/app/ThimbleGroove_artefacts/Release/VST3/Thimble Groove.vst3"
[ -d "$bundle" ] && [ -x "$build/bench/CloseWindow" ] || { echo "build the VST3 and bench/CloseWindow first" >&2; exit 1; }
TG_CLOSE_WINDOW="$build/bench/CloseWindow" flock /tmp/tg-ardour.lock \
  bash "$here/tests/host/ardour/run-ardour-host.sh" "$bundle" "$here/bench/ardour/closed-windows-steps.sh" 2>&1 |
  grep -E "windows (open|closed)|ardour host:"
