-- A session without any GUI (so the plug-in's window can never open): notes go into the plug-in
-- on Kit and a tap after it keeps what it sounds. Exit 3 when that is silence. The session is
-- the saved one reopened ("kept"), or, with TG_KIT_SESSION=new, a new one where the plug-in is
-- inserted on a new MIDI track just before the notes start.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"
local fresh = os.getenv ("TG_KIT_SESSION") == "new"
local seconds = 3.0
local deadline_seconds = 60
local loud_enough = 0.05

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session, kit
if fresh then
	session = assert (create_session (session_dir, "fresh", 48000), "could not create the session")
	local midi_in = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local tracks = session:new_midi_track (midi_in, ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, ARDOUR.PluginInfo (),
	                                       nil, nil, 1, "Kit", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	assert (tracks:size () == 1, "could not add the MIDI track")
	kit = session:route_by_name ("Kit")
	local inserted = ARDOUR.LuaAPI.new_plugin (session, plugin_name, ARDOUR.PluginType.VST3, "")
	assert (not inserted:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")
	assert (kit:add_processor_by_index (inserted, 0, nil, true) == 0, "could not insert the plug-in")
else
	session = assert (load_session (session_dir, "kept"), "could not reopen the session")
	kit = session:route_by_name ("Kit")
	assert (not kit:isnil (), "the reopened session lost the track Kit")
end
local plugin = kit:nth_plugin (0)
assert (not plugin:isnil () and plugin:display_name () == plugin_name, "the track lost the plug-in")
assert (plugin:to_insert ():plugin (0):get_info ().type == ARDOUR.PluginType.VST3, "the plug-in is not the VST3")

kit:set_active (false, nil)
local pulse = ARDOUR.LuaAPI.new_luaproc (session, "Thimble Test Pulse")
local tap = ARDOUR.LuaAPI.new_luaproc (session, "Thimble Test Tap")
assert (not pulse:isnil () and not tap:isnil (), "the test scripts were not found")
assert (kit:add_processor_by_index (pulse, 0, nil, true) == 0, "could not insert the note script")
assert (kit:add_processor_by_index (tap, 2, nil, true) == 0, "could not insert the tap")
local order = {}
for i = 0, 8 do
	local p = kit:nth_plugin (i)
	if p:isnil () then break end
	order[#order + 1] = p:display_name ()
end
print ("Kit: " .. table.concat (order, " -> "))
assert (#order == 3 and order[2] == plugin_name, "the plug-in is not between the notes and the tap")
kit:set_active (true, nil)

local rate = session:nominal_sample_rate ()
local mem = tap:to_insert ():plugin (0):to_luaproc ():shmem ()
local waited = 0
while mem:atomic_get_int (0) < seconds * rate do
	assert (waited < deadline_seconds, "the track did not run for " .. seconds .. " s within " .. deadline_seconds .. " s")
	sleep (0.1)
	waited = waited + 0.1
end
kit:set_active (false, nil)
sleep (0.2)

-- The tap keeps the last samples of each channel: a ring longer than one note's period.
local ring = mem:atomic_get_int (1)
local peak = 0
for c = 0, 1 do
	local data = mem:to_float (2 + c * ring):array ()
	for k = 1, ring do
		peak = math.max (peak, math.abs (data[k]))
	end
end
close_session ()
print (string.format ("the last %.2f s of Kit's output, notes every 0.25 s, peak at %.3f", ring / rate, peak))
local which = fresh and "the new" or "the reopened"
if peak < loud_enough then
	print ("FAIL: " .. which .. " plug-in stayed silent at the notes")
	os.exit (3)
end
print ("PASS: " .. which .. " plug-in sounded a kit at the notes, its window never opened")
