#!/usr/bin/env bash
# CPU of an idle editor's web helper and WebKit processes, shown and hidden, on a private
# X display. Usage: bench/editor-idle.sh [build dir] [seconds per measurement]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
"$here/tests/display/with-xvfb.sh" "$build/bench/EditorIdleBench" "${2:-10}"
