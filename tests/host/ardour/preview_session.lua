-- A session for the audition check: the plug-in on track "Kept", whose output also feeds a
-- second track "Heard", armed for recording, so that what reaches Kept's output is kept as a
-- file; a small script right after the plug-in rolls and later stops the transport, which
-- makes the take. Saved and closed for the GUI to open.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (create_session (session_dir, "kept", 48000), "could not create the session")

local function new_track (name)
	local tracks = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "could not add the track " .. name)
	return tracks:front ()
end

local kept = new_track ("Kept")
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")
assert (kept:add_processor_by_index (plugin, 0, nil, true) == 0, "could not insert the plug-in")

-- Heard listens to Kept's output only, never to the (silent) capture ports.
local heard = new_track ("Heard")
for c = 0, 1 do
	local input = heard:input ():audio (c)
	input:disconnect_all ()
	assert (input:connect (kept:output ():audio (c):name ()) == 0, "could not feed Heard from Kept's output " .. c)
end
heard:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
-- The arm lands on the engine's next cycle: a session saved before then kept Heard disarmed,
-- and the GUI's run rolled without recording anything.
for _ = 1, 100 do
	if heard:rec_enable_control ():get_value () > 0.5 then break end
	sleep (0.05)
end
assert (heard:rec_enable_control ():get_value () > 0.5, "could not arm Heard for recording")

-- Rolls the transport with recording on a few seconds into the GUI's run, then stops it. It
-- listens right after the plug-in: on Heard it sits behind the track's disk reader, which
-- hands on the (silent) playback rather than the input going to disk, and it never heard the
-- loop that the take held.
local roller = ARDOUR.LuaAPI.new_plugin (session, "Thimble Test Roll", ARDOUR.PluginType.Lua, "")
assert (not roller:isnil (), "the transport script is not installed")
assert (kept:add_processor_by_index (roller, 1, nil, true) == 0, "could not insert the transport script")

assert (session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
close_session ()
print ("saved the session: '" .. plugin_name .. "' on Kept, Heard recording Kept's output")
