-- A session with the plug-in on several audio tracks, one instance on each, saved and closed for
-- the GUI to open. TG_TRACKS names the tracks (by default three: One, Two and Three).
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"
local names = {}
for name in string.gmatch (os.getenv ("TG_TRACKS") or "One Two Three", "%S+") do
	names[#names + 1] = name
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (create_session (session_dir, "kept", 48000), "could not create the session")
for _, name in ipairs (names) do
	local tracks = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "could not add the track " .. name)
	local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
	assert (not plugin:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")
	assert (tracks:front ():add_processor_by_index (plugin, 0, nil, true) == 0, "could not insert the plug-in on " .. name)
end
assert (session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved the session with '" .. plugin_name .. "' on " .. table.concat (names, ", "))
