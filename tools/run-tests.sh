#!/usr/bin/env bash
# Every test: the native suites through CTest, then the page's suites. Any check that was run
# more than once is listed last, so that a pass on a second attempt is never silent.
set -uo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
retried="$here/web/test-artifacts/retried-checks.txt"
status=0

rm -f "$retried"
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=1
(cd "$here/web" && npx vitest run) || status=1

if [ -s "$retried" ]; then
  echo
  echo "==== Checks run more than once ===="
  cat "$retried"
fi
exit $status
