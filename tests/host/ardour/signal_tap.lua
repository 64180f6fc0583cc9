ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Tap",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Passes stereo audio on untouched and keeps the most recent samples for the test to read]]
}

-- Shared memory layout: int [0] = samples seen since configure, int [1] = ring length,
-- then one float ring per channel.
local ring = 16384
local channels = 2

function dsp_ioconfig ()
	return { { audio_in = channels, audio_out = channels } }
end

function dsp_init (rate)
end

function dsp_configure (ins, outs)
	self:shmem ():allocate (2 + channels * ring)
	self:shmem ():clear ()
	self:shmem ():atomic_set_int (1, ring)
	self:shmem ():atomic_set_int (0, 0)
end

function dsp_run (ins, outs, n_samples)
	local shmem = self:shmem ()
	local seen = shmem:atomic_get_int (0)
	for c = 1, channels do
		local src = ins[c]:array ()
		local dst = shmem:to_float (2 + (c - 1) * ring):array ()
		for i = 1, n_samples do
			dst[(seen + i - 1) % ring + 1] = src[i]
		end
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	shmem:atomic_set_int (0, seen + n_samples)
end
