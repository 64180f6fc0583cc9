-- The reopened session, without any GUI (so the plug-in's window can never open): notes go into
-- the plug-in on Kit and a tap after it keeps what it sounds. Exit 3 when that is silence.
local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"
local seconds = 3.0
local deadline_seconds = 60
local loud_enough = 0.05

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
local session = assert (load_session (session_dir, "kept"), "could not reopen the session")
local kit = session:route_by_name ("Kit")
assert (not kit:isnil (), "the reopened session lost the track Kit")
local plugin = kit:nth_plugin (0)
assert (not plugin:isnil () and plugin:display_name () == plugin_name, "the reopened track lost the plug-in")
assert (plugin:to_insert ():plugin (0):get_info ().type == ARDOUR.PluginType.VST3, "the reopened plug-in is not the VST3")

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
if peak < loud_enough then
	print ("FAIL: the reopened plug-in stayed silent at the notes")
	os.exit (3)
end
print ("PASS: the reopened plug-in sounded its kit at the notes, its window never opened")
