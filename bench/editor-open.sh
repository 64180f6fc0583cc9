#!/usr/bin/env bash
# Editor open to first page event, and memory of an open editor, on a private X display.
# Usage: bench/editor-open.sh [build dir] [opens]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Website data in a scratch folder: the first open pays for creating it, as a new user's would.
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
"$here/tests/display/with-xvfb.sh" "$build/bench/EditorOpenBench" "${2:-5}"
