#!/usr/bin/env bash
# Standalone close time on a private X display: milliseconds from the window's close
# request (as a window manager's close button sends it) to the program's exit, with the
# page shown and its web helper running. Usage: bench/standalone-close.sh [build dir] [rounds]
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
rounds="${2:-5}"

if [ -z "${TG_CLOSE_BENCH_ON_DISPLAY:-}" ]; then
  TG_CLOSE_BENCH_ON_DISPLAY=1 exec "$here/tests/display/with-xvfb.sh" "$0" "$build" "$rounds"
fi

app="$build/app/ThimbleGroove_artefacts/Release/Standalone/Thimble Groove"
closer="$build/bench/CloseWindow"
. "$here/tests/display/private-display.sh" # process_running
[ -x "$app" ] && [ -x "$closer" ] || { echo "build the standalone and bench/CloseWindow first" >&2; exit 1; }

work="$(mktemp -d)"
app_pid=""
trap '[ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Now and then a bare Xvfb's program misses a close request: one unanswered for 5 s is
# sent again, and the time counts from the request that was answered.
close_and_time() {
  local start
  start=$(now_ms)
  "$closer" "$window"
  while process_running "$app_pid"; do
    if [ $(( $(now_ms) - start )) -gt 5000 ]; then
      lost=$(( lost + 1 ))
      start=$(now_ms)
      "$closer" "$window"
    fi
    sleep 0.005
  done
  elapsed=$(( $(now_ms) - start ))
  wait "$app_pid" 2>/dev/null
}

times=()
lost=0
for round in $(seq 1 "$rounds"); do
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  # Shown: the embedded page's window (1200 x 824 below the title bar) exists.
  for _ in $(seq 1 150); do
    xwininfo -root -tree 2>/dev/null | grep -Eq '[[:space:]]1200x824\+' && break
    sleep 0.2
  done
  sleep 2 # the page settles
  window="$(xdotool search --pid "$app_pid" --name 'Thimble Groove' 2>/dev/null | head -n 1)"
  [ -n "$window" ] || { echo "no window for the standalone" >&2; cat "$work/app.log" >&2; exit 1; }

  close_and_time
  app_pid=""
  times+=("$elapsed")
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "standalone close -> exit: median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms, min ${sorted[0]} ms, max ${sorted[-1]} ms ($rounds closes: ${times[*]}; close requests sent again: $lost)"
