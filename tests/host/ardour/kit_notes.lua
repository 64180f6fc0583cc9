ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Rolls the transport with recording on a few seconds after the engine starts, then sends one note every few seconds of the roll (and its note-off soon after); other MIDI passes on]]
}

-- Seconds of engine time before rolling, seconds from one note to the next (the first comes at
-- the start of the roll), how long each note is held, and the note itself (the kit's kick in a
-- General MIDI map) with its velocity.
local roll_after = 5
local every = 4
local held = 0.1
local note, velocity = 36, 110
local rate = 48000
local seen, rolled, asked = 0, 0, false

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (r)
	rate = r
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
	if seen < roll_after * rate then return end
	if not Session:transport_rolling () then
		if not asked then
			asked = true
			Session:maybe_enable_record (true)
			Session:request_roll (ARDOUR.TransportRequestSource.TRS_Engine)
		end
		return
	end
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
