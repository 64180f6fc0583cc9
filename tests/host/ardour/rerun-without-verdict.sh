#!/usr/bin/env bash
# Runs a host check up to <runs> times while it ends without a verdict:
#   rerun-without-verdict.sh <runs> <command...>
# A step that cannot tell a right result from a wrong one (a press on a bar line) exits with 75
# and writes why to the file named by TG_NO_VERDICT_NOTE. Such a run is made again from the start; a pass or a failure ends at once,
# and so does the last run.
set -uo pipefail

runs="${1:?usage: rerun-without-verdict.sh <runs> <command...>}"
shift
note="$(mktemp "${TMPDIR:-/tmp}/tg-no-verdict.XXXXXX")"
trap 'rm -f "$note"' EXIT
export TG_NO_VERDICT_NOTE="$note"

for run in $(seq "$runs"); do
  : > "$note"
  status=0
  "$@" || status=$?
  [ "$status" -eq 75 ] || exit "$status"
  why="$(cat "$note")"
  if [ "$run" -lt "$runs" ]; then
    echo "== run $run of $runs gave no verdict (${why:-no reason given}); running the host again"
  else
    echo "no verdict in $runs runs; the last: ${why:-no reason given}" >&2
  fi
done
exit 1
