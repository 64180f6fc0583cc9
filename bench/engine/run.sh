#!/usr/bin/env bash
# The groove engine's speed: in Node by loop length, in Chromium (60 s of full analysis, the song
# map of 4 minutes), and bench/analyze as a whole process beside aubio's tools.
# Usage: bench/engine/run.sh   (after `make page`, so that bench/analyze starts from its bundle)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tsx="$here/../../web/node_modules/.bin/tsx"
"$tsx" "$here/analysisBench.ts"
"$tsx" "$here/chromiumBench.ts"
"$tsx" "$here/analyzeVsAubio.ts"
