# Sourced by scripts that need a private X display.
#
#   start_private_display <screen geometry> [launcher and its arguments]
#
# Starts Xvfb (through the launcher, e.g. `timeout 300`, when given) on a free number from
# a high range, never :0 to :9: a program whose DISPLAY is unset falls back to :0, and must
# neither find (and then lose) this server there nor, by closing, make it reset. The server
# never resets when its last client leaves (-noreset), and counts as started only once a
# client gets through. Sets DISPLAY and XVFB_PID; returns non-zero when no server started.

# True while the process runs: a child that ended but was not waited for still answers
# `kill -0`.
process_running() {
  local state
  state="$(sed -n 's/^.*) \([A-Za-z]\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)"
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# True when the server holding display number $1 is ours ($XVFB_PID itself or its child,
# when a launcher started it), not one that took the number in the same instant.
owns_display() {
  local owner
  owner="$(tr -dc '0-9' < "/tmp/.X$1-lock" 2>/dev/null)"
  [ -n "$owner" ] || return 1
  [ "$owner" = "$XVFB_PID" ] || [ "$(awk '{print $4}' "/proc/$owner/stat" 2>/dev/null)" = "$XVFB_PID" ]
}

start_private_display() {
  local geometry="$1" first n
  shift
  first=$(( 200 + RANDOM % 400 ))
  for n in $(seq "$first" $(( first + 60 ))); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
      continue
    fi
    "$@" Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && owns_display "$n"; then
        export DISPLAY=":$n"
        return 0
      fi
      process_running "$XVFB_PID" || break # another server took the number first
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  return 1
}
