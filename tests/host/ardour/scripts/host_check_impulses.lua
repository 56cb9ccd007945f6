ardour {
	["type"]    = "dsp",
	name        = "Host Check Impulses",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "ZDR-330 tests",
	description = [[Drops its input. While the transport rolls it plays one impulse of 'Level' at each whole second of the transport position (samples 0, rate, 2 x rate, ...) on every channel; silence otherwise.]]
}

-- The impulse period in samples: one second at the engine's rate.
local period = 48000

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Level", min = 0, max = 1, default = 0.5 } }
end

function dsp_init (rate)
	period = rate
end

function dsp_run (ins, outs, n_samples)
	local level = CtrlPorts:array ()[1]
	-- Offset in this cycle of the next impulse position (none while stopped).
	local at = n_samples
	if Session:transport_rolling () then
		local pos = Session:transport_sample ()
		at = (period - pos % period) % period
	end
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0, n_samples)
		if at < n_samples then
			outs[c]:array ()[at + 1] = level
		end
	end
end
