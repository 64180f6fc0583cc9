ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Pulse",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Sends one note every quarter second of engine time, whether the transport rolls or not (and its note-off soon after); other MIDI passes on]]
}

-- The note is the kit's kick in a General MIDI map.
local every, held = 0.25, 0.05
local note, velocity = 36, 110
local rate = 48000
local seen = 0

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
	-- Times in the block are 1-based; a note falls in the block that holds its sample.
	local period = math.floor (every * rate)
	local hold = math.floor (held * rate)
	local from, to = seen, seen + n_samples
	local on = math.ceil (from / period) * period
	if on < to then send (on - from + 1, { 0x90, note, velocity }) end
	local off = math.ceil ((from - hold) / period) * period + hold
	if off < to then send (off - from + 1, { 0x80, note, 0 }) end
	seen = to
end
