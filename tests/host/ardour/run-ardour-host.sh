#!/usr/bin/env bash
# Loads the built VST3 into Ardour inside a throwaway home:
#   run-ardour-host.sh <bundle.vst3> [<session-script.lua> | <steps.sh>]
# The bundle is installed into the temporary ~/.vst3 and scanned with the host's own
# scanner; then the optional Lua script runs in a headless session (Dummy backend), or a
# step file runs several of them (and may start the GUI on a virtual display of its own).
# The user's real home, configuration and display are never used.
set -euo pipefail

bundle="${1:?usage: run-ardour-host.sh <bundle.vst3> [<session-script.lua> | <steps.sh>]}"
script="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
vst3_name="${TG_VST3_NAME:-Thimble Groove}"
scan_timeout="${TG_SCAN_TIMEOUT:-60}"
session_timeout="${TG_SESSION_TIMEOUT:-120}"

fail() { echo "ardour host: $*" >&2; exit 1; }

[ -d "$bundle" ] || fail "no VST3 bundle at '$bundle' (build the ThimbleGroove_VST3 target first)"
if [ -n "$script" ]; then
  [ -f "$script" ] || fail "no session script or step file at '$script'"
  script="$(cd "$(dirname "$script")" && pwd)/$(basename "$script")"
fi

lua_bin="$(command -v ardour7-lua || command -v ardour8-lua || true)"
[ -n "$lua_bin" ] || fail "ardour7-lua not found (tools/install-deps.sh installs the ardour package)"
scanner="$(command -v ardour-vst3-scanner || true)"
if [ -z "$scanner" ]; then
  for candidate in /usr/lib/ardour7/ardour-vst3-scanner /usr/lib/ardour8/ardour-vst3-scanner; do
    [ -x "$candidate" ] && { scanner="$candidate"; break; }
  done
fi
[ -n "$scanner" ] || fail "ardour-vst3-scanner not found"
ardour_libs="$(dirname "$scanner")"

work="$(mktemp -d "${TMPDIR:-/tmp}/tg-ardour.XXXXXX")"
running=""
groups=()
cleanup() {
  # Each host process runs as the leader of its own group (timeout makes it so);
  # end the whole group so no scanner, helper or display outlives the test.
  local group
  for group in $running "${groups[@]}"; do
    kill -TERM -- "-$group" 2>/dev/null || true
  done
  sleep 1
  for group in $running "${groups[@]}"; do
    kill -KILL -- "-$group" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY VST3_PATH ARDOUR_VST3_PATH LUA_PATH LUA_INIT
# Without DISPLAY the plug-in's framework falls back to :0, so a scan or a headless session held
# on to whatever server another program ran there, and ended with it ("X connection to :0.0
# broken"). A number no server holds (private displays take 200 to 659, other programs the low
# ones) leaves them with no display, as they should be; a step that needs one starts its own.
for n in $(seq 900 999); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { export DISPLAY=":$n"; break; }
done
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A release build of the host hides its Dummy backend unless the configuration asks for it.
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
cp "$here/signal_tap.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp -R "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$(basename "$bundle")"
# The host trusts a cache entry only when it is newer than the module, comparing whole
# seconds; a copy made in the same second as the scan would be ignored as stale.
find "$installed" -exec touch -h -d "@$(( $(date +%s) - 120 ))" {} +

# Runs a host program under a time limit, in its own process group, and returns its status.
run_limited() {
  local limit="$1"; shift
  timeout --kill-after=10 "$limit" "$@" &
  running=$!
  local status=0
  wait "$running" || status=$?
  running=""
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || echo "ardour host: '$1' did not finish within ${limit}s" >&2
  return "$status"
}

echo "== scanning $installed"
status=0
LD_LIBRARY_PATH="$ardour_libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  run_limited "$scan_timeout" "$scanner" --force --verbose "$installed" > "$work/scan.log" 2>&1 || status=$?
cat "$work/scan.log"
[ "$status" -eq 0 ] || fail "the VST3 scanner failed with status $status"
cache="$(grep -l -F "name=\"$vst3_name\"" "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -n 1 || true)"
[ -n "$cache" ] || fail "the scanner wrote no cache entry naming '$vst3_name'"
echo "== the scanner indexed '$vst3_name' ($(basename "$cache"))"

[ -n "$script" ] || exit 0
cd "$work"

# A host that crashes leaves a core in the working folder (where the system writes cores there);
# its backtrace tells whether the plug-in or the host fell over, which a rare crash seen once on a
# build machine would otherwise leave unknown.
ulimit -c unlimited 2>/dev/null || true
show_crash() {
  case "$1" in 134|136|139) ;; *) return 0 ;; esac
  local core
  core="$(ls -t "$work"/core* 2>/dev/null | head -n 1 || true)"
  if [ -z "$core" ] || ! command -v gdb > /dev/null; then
    echo "ardour host: the host crashed (status $1) and left no core to show where" >&2
    return 0
  fi
  echo "== where the host crashed ($(basename "$core"))" >&2
  gdb -q -batch -ex "thread apply all bt 25" "$ardour_libs/luasession" "$core" >&2 2>&1 || true
}

# Runs one Lua script in the host's headless interpreter against the session folder.
run_session() {
  local lua="$1" status=0
  echo "== running $(basename "$lua") in a headless session"
  TG_SESSION_DIR="$work/session" TG_VST3_DIR="$HOME/.vst3" run_limited "$session_timeout" "$lua_bin" "$lua" || status=$?
  [ "$status" -eq 0 ] || { show_crash "$status"; fail "$(basename "$lua") failed with status $status"; }
}

case "$script" in
  *.lua) run_session "$script" ;;
  # A step file drives several sessions; it may use run_session, fail, $work and $here,
  # and adds the group of anything it starts in the background to `groups`.
  *.sh) source "$script" ;;
  *) fail "unknown kind of step '$script'" ;;
esac
