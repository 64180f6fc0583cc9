# Sourced by the steps of run-ardour-host.sh that need the host's GUI: writes the host's
# configuration, starts a display of our own and the GUI on the session in $work/session.
# Uses what run-ardour-host.sh defines ($here, $work, $gui, $gui_timeout, groups, fail) and
# leaves the GUI's process group in $gui_group.
start_ardour_gui() {
  # No first-run wizard, and the Dummy backend starts without the audio set-up dialog.
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
  cat > "$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML

  # A display of our own, away from the numbers that programs without DISPLAY fall back to,
  # and ready for clients before the host starts; a step may ask for a larger screen
  # (gui_screen, width x height x depth).
  . "$here/../../display/private-display.sh"
  XVFB_PID=""
  start_private_display "${gui_screen:-1600x1000x24}" timeout -k 5 "$gui_timeout" || fail "Xvfb did not start"
  groups+=("$XVFB_PID")
  echo "== virtual display $DISPLAY"

  echo "== starting the host's GUI with the session"
  timeout -k 10 "$gui_timeout" "$gui" --no-announcements --no-splash "$work/session/kept.ardour" > "$work/gui.log" 2>&1 &
  gui_group=$!
  groups+=("$gui_group")
}

# Saves the session "kept" as a user would, with Ctrl+S in its window, and waits until the file
# on disk holds the GUI's state; a key lost to a busy window is pressed again.
save_session_from_gui() {
  local session_file="$work/session/kept.ardour" saved_at main_window saved=""
  saved_at="$(stat -c %Y "$session_file")"
  main_window="$(xdotool search --name '^kept - Ardour$' 2>/dev/null | head -n 1 || true)"
  [ -n "$main_window" ] || fail "the session's window is not there"
  for _ in 1 2 3 4 5; do
    xdotool windowfocus "$main_window" 2>/dev/null || true
    sleep 0.5
    xdotool key --clearmodifiers ctrl+s
    for _ in $(seq 1 20); do
      [ "$(stat -c %Y "$session_file")" != "$saved_at" ] && grep -q '<UI>' "$session_file" && { saved=yes; break; }
      sleep 0.5
    done
    [ -n "$saved" ] && break
  done
  [ -n "$saved" ] || fail "the host did not save the session"
  echo "== the host saved the session"
}
