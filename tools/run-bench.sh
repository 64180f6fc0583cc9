#!/usr/bin/env bash
# Benchmarks: native processor cost, then the page engine's.
set -euo pipefail
build="${1:-build}"
"$build/bench/ProcessorBench" --benchmark_min_time=0.5
"$build/bench/ResourceBench"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/captureBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/songBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/engine/analysisBench.ts"
"$(dirname "$0")/../web/node_modules/.bin/tsx" "$(dirname "$0")/../bench/extractLoadBench.ts"
"$(dirname "$0")/../bench/editor-idle.sh" "$build"
