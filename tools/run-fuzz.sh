#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, address and undefined-behaviour sanitizers) in their
# own build folder, then runs each for a set time, starting from the committed corpus and breakers.
#
#   tools/run-fuzz.sh [build folder] [seconds per harness] [harness ...]
#
# FUZZ_RUNS=N stops each harness after N inputs instead (whichever comes first). New inputs the
# fuzzer finds go into the build folder, never into the committed corpus. A harness that crashes,
# hangs or runs out of memory fails the run and leaves its input in <build>/fuzz-artifacts/<harness>/:
# once the fault is mended, that input belongs in tests/fuzz/breakers/<harness>/.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-fuzz}"
seconds="${2:-60}"
shift 2 2>/dev/null || shift $#
jobs="${JOBS:-$(nproc)}"
runs="${FUZZ_RUNS:--1}"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for dir in "$here"/tests/fuzz/corpus/*/; do
    harnesses+=("$(basename "$dir")")
  done
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DTG_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" || exit 1
fi
cmake --build "$build" --target fuzz-harnesses -j"$jobs" || exit 1

export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"

status=0
printf '%-16s %12s %8s %12s %s\n' harness executions seconds corpus result
for name in "${harnesses[@]}"; do
  program="$build/tests/fuzz/fuzz-$name"
  work="$build/fuzz-work/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  inputs=("$work" "$here/tests/fuzz/corpus/$name")
  [ -d "$here/tests/fuzz/breakers/$name" ] && inputs+=("$here/tests/fuzz/breakers/$name")
  options=(-max_total_time="$seconds" -runs="$runs" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "$here/tests/fuzz/dict/$name.dict" ] && options+=(-dict="$here/tests/fuzz/dict/$name.dict")

  started=$(date +%s)
  if "$program" "${options[@]}" "${inputs[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (log: $log, input: $artifacts/)"
    status=1
  fi
  elapsed=$(( $(date +%s) - started ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(grep -o 'corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-16s %12s %8s %12s %s\n' "$name" "${executions:-?}" "$elapsed" "$corpus" "$result"
  if [ "$result" != ok ]; then
    grep -E "ERROR|SUMMARY|broken invariant|Test unit written" "$log" | head -20
  fi
done
exit $status
