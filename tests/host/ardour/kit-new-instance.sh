# Steps for run-ardour-host.sh: the plug-in inserted on a new MIDI track in a host without a GUI,
# so its window never opens and its page never uploads a kit: MIDI notes sent into it must sound
# on the track's output all the same.
cp "$here/kit_pulse.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
export TG_KIT_SESSION=new
run_session "$here/kit_windowless_play.lua"
echo "PASS: a new instance sounded MIDI notes with its window never opened"
