ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Drums",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Replaces the track's audio with a plain drum loop at 120 BPM: a kick on one and three, a snare on two and four, a hat on every eighth; it plays whether or not the transport rolls]]
}

local rate = 48000
local played = 0
local seed = 1
local last_noise = 0

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (r)
	rate = r
end

-- A fixed sequence of noise, the same in every run.
local function noise ()
	seed = (seed * 1103515245 + 12345) % 2147483648
	return seed / 1073741824 - 1
end

function dsp_run (ins, outs, n_samples)
	local beat = rate / 2
	local left, right = outs[1]:array (), outs[2]:array ()
	for i = 1, n_samples do
		local in_bar = (played + i - 1) % (4 * beat)
		local b = math.floor (in_bar / beat)
		local s = (in_bar - b * beat) / rate        -- seconds since the beat
		local h = (in_bar % (beat / 2)) / rate      -- seconds since the eighth
		local v
		if b % 2 == 0 then
			v = 0.8 * math.sin (2 * math.pi * 55 * s) * math.exp (-s / 0.12)
		else
			v = (0.45 * noise () + 0.3 * math.sin (2 * math.pi * 185 * s)) * math.exp (-s / 0.08)
		end
		local n = noise ()
		v = v + 0.25 * (n - last_noise) * math.exp (-h / 0.02)
		last_noise = n
		left[i] = v
		right[i] = v
	end
	played = played + n_samples
end
