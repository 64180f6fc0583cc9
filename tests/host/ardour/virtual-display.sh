# For step files of run-ardour-host.sh: starts Xvfb on a display of its own and exports DISPLAY.
# The number comes from a high range, never :0 to :9: a program whose DISPLAY is unset (the
# headless suites running beside the host checks) falls back to :0, and must not find, and then
# lose, this server there.  Usage: start_virtual_display <seconds to live> <width>x<height>
start_virtual_display() {
  local limit="$1" size="$2" start n
  start=$(( 600 + RANDOM % 300 ))
  for n in $(seq "$start" $(( start + 60 ))); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    timeout -k 5 "$limit" Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset 2>"$work/xvfb.log" &
    groups+=("$!")
    local _
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      echo "== virtual display $DISPLAY"
      return 0
    fi
  done
  cat "$work/xvfb.log" >&2
  fail "Xvfb did not start"
}
