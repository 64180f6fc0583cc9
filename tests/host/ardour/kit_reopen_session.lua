-- The session of the reopened-kit check: the plug-in on a MIDI track "Kit", nothing else. Saved
-- and closed for the GUI to open, where the page uploads its kit.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (create_session (session_dir, "kept", 48000), "could not create the session")
local midi_in = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local tracks = session:new_midi_track (midi_in, ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, ARDOUR.PluginInfo (),
                                       nil, nil, 1, "Kit", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 1, "could not add the MIDI track")
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")
assert (tracks:front ():add_processor_by_index (plugin, 0, nil, true) == 0, "could not insert the plug-in")
assert (session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved the session with '" .. plugin_name .. "' on Kit")
