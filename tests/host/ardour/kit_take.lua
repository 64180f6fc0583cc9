ardour {
	["type"]    = "dsp",
	name        = "Thimble Test Take",
	category    = "Utility",
	license     = "MIT",
	author      = "Thimble Groove tests",
	description = [[Passes stereo audio on untouched; stops the take a fixed time of recording after sound first arrives (or after a long take without any)]]
}

-- Seconds of the take after the first sound (the first sounds may be notes the page played
-- late, before the kit reached the plug-in), and the longest take when no sound comes. Both
-- count samples recorded, not time on the clock: a machine too busy to keep up with the
-- engine makes the take slower, never shorter, and a roll the host did not record (the note
-- script stops those and starts again) counts for nothing.
local after_sound = 21
local roll_for = 150
local channels = 2
local rate = 48000
local rolled, heard, stopped = 0, -1, false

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
	if stopped then return end
	if not (Session:transport_rolling () and Session:actively_recording ()) then
		-- A take the host cut short is not this one: the note script starts another.
		rolled, heard = 0, -1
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
