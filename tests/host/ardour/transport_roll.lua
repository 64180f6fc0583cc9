ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Roll",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Passes stereo audio on untouched; rolls the transport with recording on a few seconds after the engine starts, and stops it a fixed time after sound first arrives (or after a long wait)]]
}

-- Seconds of engine time before rolling (longer than a headless session that only saves),
-- seconds of the take after the first sound (the take's end then tells when that sound came),
-- and the longest take when no sound comes.
local roll_after = 5
local after_sound = 4
local roll_for = 90
local channels = 2
local rate = 48000
local seen, rolled, asked, stopped, heard = 0, 0, false, false, -1

function dsp_ioconfig ()
	return { { audio_in = channels, audio_out = channels } }
end

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	for c = 1, channels do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	seen = seen + n_samples
	if stopped or seen < roll_after * rate then return end
	if not Session:transport_rolling () then
		if not asked then
			asked = true
			Session:maybe_enable_record (true)
			Session:request_roll (ARDOUR.TransportRequestSource.TRS_Engine)
		end
		return
	end
	rolled = rolled + n_samples
	if heard < 0 then
		for c = 1, channels do
			if ARDOUR.DSP.compute_peak (ins[c], n_samples, 0) > 0.01 then heard = rolled end
		end
	end
	if rolled >= roll_for * rate or (heard >= 0 and rolled - heard >= after_sound * rate) then
		stopped = true
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_Engine)
	end
end
