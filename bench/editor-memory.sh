#!/usr/bin/env bash
# Memory of the program while a 3.6-minute song is dropped onto the editor and left for a
# short loop, ten times over, on a private X display.
# Usage: bench/editor-memory.sh [build dir] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
"$here/web/node_modules/.bin/tsx" "$here/bench/songFile.ts" "$work/long-song.wav" 3
cp "$here/resources/foundry-128-Fd3kR9wQ.wav" "$work/short-loop.wav"
cd "$work"
"$here/tests/display/with-xvfb.sh" "$build/bench/EditorMemoryBench" long-song.wav short-loop.wav "${2:-10}"
