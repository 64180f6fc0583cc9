#!/usr/bin/env bash
# Every test: the native suites through CTest, then the page's suites.
set -uo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
status=0

(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=1
(cd "$here/web" && npx vitest run) || status=1

exit $status
