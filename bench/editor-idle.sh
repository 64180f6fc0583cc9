#!/usr/bin/env bash
# CPU of an idle program (this process, its web helper and WebKit's processes) on a private X
# display: with the demo loop's groove shown, with a 72.7-second song's map shown, and hidden.
# Usage: bench/editor-idle.sh [build dir] [seconds per measurement]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
"$here/web/node_modules/.bin/tsx" "$here/bench/songFile.ts" "$work/song.wav"
cd "$work"
"$here/tests/display/with-xvfb.sh" "$build/bench/EditorIdleBench" "${2:-10}" song.wav
