-- A session for the capture check: the plug-in on track "Kept" hears a drum loop that a small
-- script before it plays all the time, so that the editor's Capture records a groove. Saved and
-- closed for the GUI to open.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (create_session (session_dir, "kept", 48000), "could not create the session")
local tracks = session:new_audio_track (2, 2, nil, 1, "Kept", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "could not add a track")
local kept = tracks:front ()
local drums = ARDOUR.LuaAPI.new_plugin (session, "Thimble Test Drums", ARDOUR.PluginType.Lua, "")
assert (not drums:isnil (), "the drum script is not installed")
assert (kept:add_processor_by_index (drums, 0, nil, true) == 0, "could not insert the drum script")
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")
assert (kept:add_processor_by_index (plugin, 1, nil, true) == 0, "could not insert the plug-in")
assert (session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved the session: a drum loop into '" .. plugin_name .. "' on Kept")
