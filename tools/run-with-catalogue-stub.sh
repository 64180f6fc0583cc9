#!/usr/bin/env bash
# The standalone program against the test catalogue: starts the loopback catalogue stub
# (web/tests/support/catalogueStubMain.ts), builds the page and the standalone with their
# catalogue addresses pointing at it (in a build folder of their own, so the ordinary build
# keeps no catalogue) and starts the program, under Xvfb when there is no display.
#   tools/run-with-catalogue-stub.sh [build-dir] [port]
# With SHOTS=folder set it does not stay open: it waits for the page, keeps a picture of the
# starter loop, opens the library through the More menu, keeps pictures of the packs, of the
# first pack and of its first loop extracted into the workspace, and stops again (the clicks
# assume the editor's first size).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-catalogue-stub}"
port="${2:-47810}"
jobs="${JOBS:-6}"
origin="http://127.0.0.1:$port"

# Pictures are taken on a private display; so is everything when there is no display at all.
if { [ -n "${SHOTS:-}" ] || [ -z "${DISPLAY:-}" ]; } && [ -z "${TG_IN_XVFB:-}" ]; then
  exec env TG_IN_XVFB=1 bash "$here/tests/display/with-xvfb.sh" bash "$0" "$build" "$port"
fi

stub_pid=""
app_pid=""
work="$(mktemp -d)"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$here/web" && exec node node_modules/tsx/dist/cli.mjs tests/support/catalogueStubMain.ts "$port") >"$work/stub.out" 2>&1 &
stub_pid=$!
for _ in $(seq 1 100); do grep -q apiBase "$work/stub.out" && break; sleep 0.2; done
grep -q apiBase "$work/stub.out" || { cat "$work/stub.out" >&2; echo "the catalogue stub did not start" >&2; exit 1; }
echo "catalogue stub: $origin"

# The page's own addresses: previews straight from the content API, and a secure web host
# that is only ever named (the update notice opens it in a browser).
(cd "$here/web" && VITE_TG_CONTENT_API_BASE="$origin/api" VITE_TG_WEB_HOST="https://larder.invalid" \
  node node_modules/vite/bin/vite.js build --outDir "$build/page-dist/page" --emptyOutDir --logLevel warn)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTG_PAGE_DIST_DIR="$build/page-dist/page" \
  -DTG_CONTENT_API_BASE="$origin/api/" -DTG_VERSIONS_ADDRESS="$origin/download/versions.json" >/dev/null
cmake --build "$build" --target ThimbleGroove_Standalone tg-webhost -j"$jobs"

app="$(find "$build" -type f -name 'Thimble Groove' -path '*Standalone*' -print -quit)"
[ -n "$app" ] || { echo "standalone not built" >&2; exit 1; }


# A private home, so the page's stored settings and the standalone's state stay out of the user's.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"

if [ -z "${SHOTS:-}" ]; then
  "$app"
  exit $?
fi

mkdir -p "$SHOTS"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
alive() { kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; echo "the standalone exited early" >&2; exit 1; }; }
wait_s() { for _ in $(seq 1 $(( $1 * 5 ))); do alive; sleep 0.2; done; }
window=""
for _ in $(seq 1 100); do
  window="$(xdotool search --pid "$app_pid" --name 'Thimble Groove' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  alive
  sleep 0.2
done
[ -n "$window" ] || { echo "no program window" >&2; exit 1; }
# Clicks land on the embedded page's own window (1200 x 824 above the drag bar).
page=""
for _ in $(seq 1 100); do
  page="$(xwininfo -root -tree 2>/dev/null | awk '/ 1200x824\+/ { print $1; exit }')"
  [ -n "$page" ] && break
  alive
  sleep 0.2
done
[ -n "$page" ] || { echo "no embedded page window" >&2; exit 1; }
shot() { import -window "$window" "$SHOTS/$1"; echo "picture: $SHOTS/$1"; }
# The pointer moves off again so that no tooltip covers the next picture.
click() { xdotool mousemove --window "$page" "$1" "$2" click 1 mousemove --window "$page" 600 800; }

# The page loads a starter loop from the stub and analyses it.
wait_s 20
shot starter.png
# A fresh home is a first start: the product tour covers the workspace until it is skipped.
click 676 741   # Skip
wait_s 1
click 1170 25   # More
wait_s 1
click 1085 96   # Larder library
wait_s 5
shot library.png
click 118 203   # the first pack
wait_s 5
shot pack.png
click 1108 193  # Extract groove on the pack's first loop
wait_s 15
shot extracted.png
cp "$work/stub.out" "$SHOTS/stub.log"
echo "requests the stub saw: $SHOTS/stub.log"
