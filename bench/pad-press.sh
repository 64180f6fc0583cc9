#!/usr/bin/env bash
# Press to sound of a Keys pad in the editor with the real page, on a private X display.
# Usage: bench/pad-press.sh [build dir] [presses]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Website data in a scratch folder, away from the user's own.
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
"$here/tests/display/with-xvfb.sh" "$build/bench/PadPressBench" "${2:-30}"
