-- A session for the kit check: a MIDI track "Kit" whose notes come from a small script and
-- reach the plug-in after it, and an audio track "Heard", armed for recording, fed from Kit's
-- output only, so that what the plug-in sounds is kept as a file. The note script starts the
-- take by itself (asking again until the session really records); a script on Heard stops it.
-- Saved and closed for the GUI to open.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (create_session (session_dir, "kept", 48000), "could not create the session")

local function lua_plugin (name)
	local p = ARDOUR.LuaAPI.new_plugin (session, name, ARDOUR.PluginType.Lua, "")
	assert (not p:isnil (), "the test script '" .. name .. "' is not installed")
	return p
end

local midi_in = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local tracks = session:new_midi_track (midi_in, stereo, false, ARDOUR.PluginInfo (), nil, nil, 1, "Kit",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 1, "could not add the MIDI track")
local kit = tracks:front ()
assert (kit:add_processor_by_index (lua_plugin ("Thimble Test Notes"), 0, nil, true) == 0, "could not insert the note script")
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")
assert (kit:add_processor_by_index (plugin, 1, nil, true) == 0, "could not insert the plug-in")
assert (kit:n_outputs ():n_audio () == 2, "Kit's output has " .. kit:n_outputs ():n_audio () .. " audio channels, not 2")

local heard = session:new_audio_track (2, 2, nil, 1, "Heard", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (heard:size () == 1, "could not add the track Heard")
heard = heard:front ()
for c = 0, 1 do
	local input = heard:input ():audio (c)
	input:disconnect_all ()
	assert (input:connect (kit:output ():audio (c):name ()) == 0, "could not feed Heard from Kit's output " .. c)
end
heard:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
-- The script on Heard listens to what comes in, also while the take is written.
heard:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
-- Both land on the engine's next cycle: a session saved before then kept Heard disarmed and
-- playing from disk (about one save in five), and the GUI's run rolled with nothing recorded
-- and nothing reaching the take script.
local function settled ()
	return heard:rec_enable_control ():get_value () > 0.5
		and heard:monitoring_control ():get_value () == ARDOUR.MonitorChoice.MonitorInput
end
for _ = 1, 100 do
	if settled () then break end
	sleep (0.05)
end
assert (settled (), "could not arm Heard for recording and have it listen to its input")
assert (heard:add_processor_by_index (lua_plugin ("Thimble Test Take"), 0, nil, true) == 0, "could not insert the take script")

assert (session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved the session: notes into '" .. plugin_name .. "' on Kit, Heard recording Kit's output")
