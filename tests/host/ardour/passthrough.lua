-- Runs the host's own audio through one plug-in inside a headless session and
-- compares the samples just before and just after it.
--
-- Environment:
--   TG_SESSION_DIR   where to create the session (must not exist)
--   TG_PLUGIN_NAME   plug-in to insert
--   TG_PLUGIN_TYPE   VST3 (default) or Lua
--   TG_PLUGIN_PARAM  optional "index=value" set on the plug-in after inserting it
--   TG_VST3_DIR      optional folder the VST3 must have been loaded from
--   TG_EXPECT        "unchanged" (default): pass when every sample matches;
--                    "altered": pass when the comparison finds the audio changed
--                    (used to show the check itself notices a muting or scaling plug-in)
--
-- Exit codes: 0 pass, 1 set-up failure (Lua error), 3 the audio did not meet TG_EXPECT.

local session_dir = assert (os.getenv ("TG_SESSION_DIR"), "TG_SESSION_DIR is not set")
local plugin_name = os.getenv ("TG_PLUGIN_NAME") or "Thimble Groove"
local plugin_type_name = os.getenv ("TG_PLUGIN_TYPE") or "VST3"
local plugin_param = os.getenv ("TG_PLUGIN_PARAM")
local expect = os.getenv ("TG_EXPECT") or "unchanged"
assert (expect == "unchanged" or expect == "altered", "TG_EXPECT must be unchanged or altered")

local rate = 48000
local compare_len = 8192           -- samples per channel compared at the end
local min_seconds = 1.0            -- audio that must have passed the plug-in first
local deadline_seconds = 30

local plugin_types = { VST3 = ARDOUR.PluginType.VST3, Lua = ARDOUR.PluginType.Lua }
local plugin_type = assert (plugin_types[plugin_type_name], "unknown plug-in type " .. plugin_type_name)

-- Independent noise on every input: a silent, scaled, dropped or swapped channel cannot match by chance.
local backend = assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "the Dummy backend is not available")
assert (backend:set_device_name ("Uniform White Noise") == 0, "the Dummy backend has no noise input")

local session = assert (create_session (session_dir, "passthrough", rate), "could not create the session")

local function find_plugin ()
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == plugin_name and p.type == plugin_type then
			return p
		end
	end
	return nil
end

local info = find_plugin ()
if not info then
	print ("plug-ins the host knows of this type:")
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.type == plugin_type then print ("  " .. p.name .. "  " .. p.path) end
	end
	error ("the host did not find the plug-in '" .. plugin_name .. "'")
end
print ("found " .. plugin_type_name .. " '" .. info.name .. "' at " .. info.path)
-- A copy installed elsewhere on the machine must not stand in for the one under test.
local expected_dir = os.getenv ("TG_VST3_DIR")
if plugin_type == ARDOUR.PluginType.VST3 and expected_dir then
	assert (info.path:sub (1, #expected_dir + 1) == expected_dir .. "/", "the host loaded a copy outside " .. expected_dir)
end

local tracks = session:new_audio_track (2, 2, nil, 1, "Through", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "could not add a track")
local track = tracks:front ()

-- The capture ports feed the track directly; nothing else is connected to it.
local capture = {}
local _, found = AudioEngine:get_backend_ports ("", ARDOUR.DataType ("audio"), ARDOUR.PortFlags.IsOutput | ARDOUR.PortFlags.IsPhysical, C.StringVector ())
for n in found[4]:iter () do capture[#capture + 1] = n end
assert (#capture >= 2, "the backend offers fewer than two capture ports")
for c = 0, 1 do
	local port = track:input ():audio (c)
	port:disconnect_all ()
	assert (port:connect (capture[c + 1]) == 0, "could not connect " .. capture[c + 1])
end
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

-- Insert the chain while the track is off so all three start on the same cycle.
track:set_active (false, nil)
local tap_before = ARDOUR.LuaAPI.new_luaproc (session, "Thimble Test Tap")
local tap_after = ARDOUR.LuaAPI.new_luaproc (session, "Thimble Test Tap")
assert (not tap_before:isnil () and not tap_after:isnil (), "the test tap script was not found")
local plugin = ARDOUR.LuaAPI.new_plugin (session, plugin_name, plugin_type, "")
assert (not plugin:isnil (), "the host could not load the plug-in '" .. plugin_name .. "'")

assert (track:add_processor_by_index (tap_before, 0, nil, true) == 0, "could not insert the first tap")
assert (track:add_processor_by_index (plugin, 1, nil, true) == 0, "could not insert the plug-in")
assert (track:add_processor_by_index (tap_after, 2, nil, true) == 0, "could not insert the second tap")

local order = {}
for i = 0, 64 do
	local p = track:nth_plugin (i)
	if p:isnil () then break end
	order[#order + 1] = p:display_name ()
end
print ("plug-in chain: " .. table.concat (order, " -> "))
assert (#order == 3 and order[2] == plugin:display_name (), "the plug-in is not between the two taps")

if plugin_param then
	local index, value = plugin_param:match ("^(%d+)=([-%d.]+)$")
	assert (index, "TG_PLUGIN_PARAM must look like index=value")
	assert (ARDOUR.LuaAPI.set_processor_param (plugin, tonumber (index), tonumber (value)), "could not set parameter " .. index)
end

local insert = plugin:to_insert ()
assert (insert:plugin (0):get_info ().type == plugin_type, "the insert holds a different kind of plug-in")
print ("plug-in latency: " .. tostring (plugin:signal_latency ()) .. " samples")
track:set_active (true, nil)
assert (plugin:active (), "the plug-in is not active")

local function shmem (proc) return proc:to_insert ():plugin (0):to_luaproc ():shmem () end
local mem_before, mem_after = shmem (tap_before), shmem (tap_after)

local waited = 0
while mem_after:atomic_get_int (0) < min_seconds * rate do
	assert (waited < deadline_seconds, "no audio reached the plug-in within " .. deadline_seconds .. " s")
	sleep (0.1)
	waited = waited + 0.1
end

-- Stop processing before reading so neither tap is written mid-comparison.
track:set_active (false, nil)
sleep (0.2)
local seen_before, seen_after = mem_before:atomic_get_int (0), mem_after:atomic_get_int (0)
sleep (0.2)
assert (seen_before == mem_before:atomic_get_int (0) and seen_after == mem_after:atomic_get_int (0), "the track kept running after being switched off")
print ("samples seen before the plug-in: " .. seen_before .. ", after it: " .. seen_after)

local ring = mem_before:atomic_get_int (1)
assert (ring == mem_after:atomic_get_int (1) and ring >= compare_len, "the taps disagree on their ring length")

-- Sample k (0-based, counted from the tap's start) of a channel.
local function reader (mem, seen, channel)
	local data = mem:to_float (2 + channel * ring):array ()
	return function (k)
		assert (k >= seen - ring and k < seen, "sample " .. k .. " has left the ring")
		return data[k % ring + 1]
	end
end

local problems = {}
local function problem (text) problems[#problems + 1] = text end

if seen_before ~= seen_after then
	problem (string.format ("the plug-in passed on %d samples of %d", seen_after, seen_before))
end

local first = math.min (seen_before, seen_after) - compare_len
local channel_rms = {}
for c = 0, 1 do
	local at_before = reader (mem_before, seen_before, c)
	local at_after = reader (mem_after, seen_after, c)
	local sum_in, sum_out, mismatches, worst = 0, 0, 0, 0
	for k = first, first + compare_len - 1 do
		local x, y = at_before (k), at_after (k)
		sum_in = sum_in + x * x
		sum_out = sum_out + y * y
		if x ~= y then
			mismatches = mismatches + 1
			worst = math.max (worst, math.abs (x - y))
		end
	end
	local rms_in, rms_out = math.sqrt (sum_in / compare_len), math.sqrt (sum_out / compare_len)
	channel_rms[c] = rms_in
	print (string.format ("channel %d: level in %.4f, out %.4f, %d of %d samples differ (largest difference %.6f)",
		c + 1, rms_in, rms_out, mismatches, compare_len, worst))
	-- Without a real signal going in, an unchanged output proves nothing.
	assert (rms_in > 0.02, "the host's input on channel " .. (c + 1) .. " is too quiet to judge")
	if mismatches > 0 then
		problem (string.format ("channel %d: %d samples changed", c + 1, mismatches))
	end
end

-- Two identical inputs would hide swapped channels.
local left, right = reader (mem_before, seen_before, 0), reader (mem_before, seen_before, 1)
local same = 0
for k = first, first + compare_len - 1 do
	if left (k) == right (k) then same = same + 1 end
end
assert (same < compare_len / 100, "the two input channels carry the same signal")

close_session ()

if expect == "unchanged" then
	if #problems > 0 then
		print ("FAIL: the audio changed on its way through '" .. plugin_name .. "': " .. table.concat (problems, "; "))
		os.exit (3)
	end
	print ("PASS: the audio passed through '" .. plugin_name .. "' unchanged")
else
	if #problems == 0 then
		print ("FAIL: '" .. plugin_name .. "' was expected to change the audio, yet the comparison found nothing")
		os.exit (3)
	end
	print ("PASS: the comparison noticed the change made by '" .. plugin_name .. "': " .. table.concat (problems, "; "))
end
