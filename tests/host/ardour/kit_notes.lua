ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Starts a take (the transport rolling with recording on) a few seconds after the engine starts, asking again until one really records, then sends one note every few seconds of the take (and its note-off soon after); other MIDI passes on]]
}

-- Seconds of engine time before the first try, seconds of engine time from one try to the
-- next, seconds from one note to the next (the first comes at the start of the take), how long
-- each note is held, and the note itself (the kit's kick in a General MIDI map) with its
-- velocity.
local roll_after = 5
local retry = 2
-- The shortest take the script on the recording track ends by itself (it records 21 s after the
-- first sound): a take that stops sooner was cut short by the host and starts again.
local shortest = 20
local every = 4
local held = 0.1
local note, velocity = 36, 110
local rate = 48000
-- Engine samples seen, samples of the take so far, when the next try may come, whether the
-- take has begun, and samples rolled without recording.
local seen, rolled, next_try, began, bare = 0, 0, 0, false, 0

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (r)
	rate = r
	next_try = roll_after * rate
end

-- A take starts only once the recording track is armed and listens to its input: a roll before
-- then records nothing. (The GUI has opened the session without both; a hook in the GUI,
-- heard_guard.lua, restores them and says so.)
local function recorder_ready ()
	local heard = Session:route_by_name ("Heard")
	return not heard:isnil () and heard:rec_enable_control ():get_value () > 0.5
		and heard:monitoring_control ():get_value () == ARDOUR.MonitorChoice.MonitorInput
end

-- The host may drop a roll or its recording while its GUI is still setting up the session (a
-- slow machine gives it seconds of engine time for that), so nothing here counts on one request
-- being kept: what the session does decides. A roll that does not record is stopped, so that
-- the take always starts where a roll starts, with the first note; a take the host cuts short
-- is started again the same way.
local function start_take (n_samples)
	local rolling = Session:transport_rolling ()
	if rolling and Session:actively_recording () then
		began = true
		return
	end
	bare = rolling and bare + n_samples or 0
	if seen < next_try then return end
	if rolling then
		-- Half a second of roll without recording is no take starting late.
		if bare >= rate / 2 then
			Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_Engine)
			next_try = seen + retry * rate
		end
	elseif recorder_ready () then
		Session:maybe_enable_record (true)
		Session:request_roll (ARDOUR.TransportRequestSource.TRS_Engine)
		next_try = seen + retry * rate
	end
end

function dsp_run (_, _, n_samples)
	local out = 1
	local function send (at, data)
		midiout[out] = { time = at, data = data }
		out = out + 1
	end
	for _, event in pairs (midiin) do
		send (event["time"], event["data"])
	end

	seen = seen + n_samples
	local recording = Session:transport_rolling () and Session:actively_recording ()
	if began and not recording and (Session:transport_rolling () or rolled < shortest * rate) then
		began, rolled, bare = false, 0, 0
		next_try = seen + retry * rate
	end
	if not began then
		start_take (n_samples)
		if not began then return end
	end
	-- Once the take has ended (the script on the recording track stops it) no note follows.
	if not recording then return end
	-- Times in the block are 1-based; a note falls in the block that holds its sample.
	local period = math.floor (every * rate)
	local hold = math.floor (held * rate)
	local from, to = rolled, rolled + n_samples
	local on = math.ceil (from / period) * period
	if on < to then send (on - from + 1, { 0x90, note, velocity }) end
	local off = math.ceil ((from - hold) / period) * period + hold
	if off < to then send (off - from + 1, { 0x80, note, 0 }) end
	rolled = to
end
