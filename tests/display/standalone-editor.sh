#!/usr/bin/env bash
# The built standalone on an X display: its editor opens at 1200 x 852 with the page
# filling everything above a 28 px drag bar (so the embedded page window is 1200 x 824),
# and its web helper ends with the program. Usage: standalone-editor.sh <program> <artefacts dir>
set -uo pipefail
app="$1"
artefacts="$2"
mkdir -p "$artefacts"
work="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A private home: the standalone's settings and the page's website data stay out of the user's.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

# The program's own helper is its direct child, started with the program's id.
helper_pid() {
  pgrep -P "$app_pid" -f -- "tg-webhost --parent-pid $app_pid\$" | head -n 1
}

fail() { echo "FAIL: $*" >&2; cat "$work/app.log" >&2; exit 1; }

found=""
for _ in $(seq 1 150); do
  if xwininfo -root -tree 2>/dev/null | grep -Eq '[[:space:]]1200x824\+'; then
    found=yes
    break
  fi
  kill -0 "$app_pid" 2>/dev/null || fail "the standalone exited early"
  sleep 0.2
done
[ -n "$found" ] || fail "no embedded page window of 1200 x 824 appeared"

helper="$(helper_pid)"
[ -n "$helper" ] || fail "no tg-webhost runs for the standalone"

# Give the page a moment to paint, then keep a picture of the window.
sleep 2
window="$(xdotool search --pid "$app_pid" --name 'Thimble Groove' 2>/dev/null | head -n 1)"
if [ -n "$window" ]; then
  import -window "$window" "$artefacts/standalone.png" || fail "screenshot failed"
else
  import -window root "$artefacts/standalone.png" || fail "screenshot failed"
fi
colours="$(convert "$artefacts/standalone.png" -format '%k' info:)"
[ "${colours:-0}" -gt 8 ] || fail "the window shows no page (only $colours colours)"

# The program goes away without closing its editor: the helper must not stay behind.
kill -TERM "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
for _ in $(seq 1 50); do
  if ! kill -0 "$helper" 2>/dev/null || grep -q '^State:[[:space:]]*Z' "/proc/$helper/status" 2>/dev/null; then
    echo "standalone editor: ok"
    exit 0
  fi
  sleep 0.2
done
fail "tg-webhost $helper outlived the standalone"
