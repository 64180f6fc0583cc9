#!/usr/bin/env bash
# How truly the groove engine reads the feel of generated loops (see README.md).
# Usage: bench/feel/run.sh [--before GIT-REF] [--quick]
#   --before REF  also runs the engine as it stood at REF (checked out into a temporary folder)
#                 and prints its figures beside this checkout's.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tsx="$root/web/node_modules/.bin/tsx"

# The kits and tools come from Debian's archive; a bench may install what it needs, tests never do.
need=()
[ -d /usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit ] || need+=(hydrogen-drumkits)
[ -f /usr/share/sounds/sf2/FluidR3_GM.sf2 ] || need+=(fluid-soundfont-gm)
command -v fluidsynth >/dev/null || need+=(fluidsynth)
command -v sox >/dev/null || need+=(sox)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

before=""
rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before="$2"; shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done

engines=()
if [ -n "$before" ]; then
  old="$(mktemp -d /tmp/tg-feel-before.XXXXXX)"
  trap 'rm -rf "$old"' EXIT
  git -C "$root" archive "$before" web/src | tar -x -C "$old"
  engines+=(--engine "$old")
fi
engines+=(--engine "$root")
cd "$root/web"
"$tsx" "$here/feelBench.ts" "${engines[@]}" "${rest[@]+"${rest[@]}"}"
