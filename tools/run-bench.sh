#!/usr/bin/env bash
# Benchmarks: native processor cost, then the page engine's.
set -euo pipefail
build="${1:-build}"
"$build/bench/ProcessorBench" --benchmark_min_time=0.5
"$build/bench/ResourceBench"
"$build/bench/StretchBench"
# A big project's state: memory and time of a load, a save, the page's upload and the editor's copy.
"$build/bench/StateMemoryBench"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/captureBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/songBench.ts"
"$(dirname "$0")/../bench/engine/run.sh"
# How truly the engine reads the feel of generated loops through four kits.
"$(dirname "$0")/../bench/feel/run.sh"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/editBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/dragFrameBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/extractLoadBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/analysisResponseBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/remapBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/auditionBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/exportBench.ts"
# The editor and the standalone on a private display: open, close and memory.
"$(dirname "$0")/../bench/editor-open.sh" "$build"
"$(dirname "$0")/../bench/standalone-close.sh" "$build"
"$(dirname "$0")/../bench/editor-idle.sh" "$build"
"$(dirname "$0")/../bench/editor-memory.sh" "$build"
# A real press on a Keys pad to the one-shot that sounds it.
"$(dirname "$0")/../bench/pad-press.sh" "$build"
# Ardour with eight instances whose windows were opened and closed: what they cost beyond the host.
"$(dirname "$0")/../bench/ardour-closed-windows.sh" "$build"
