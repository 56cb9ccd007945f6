ardour {
	["type"]    = "dsp",
	name        = "Host Check Capture",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "ZDR-330 tests",
	description = [[Passes its input through. While the transport rolls it keeps a copy of each channel, stored at its transport position, in shared memory: channel c (0 or 1) at c x capacity, with a capacity of 8 seconds at the engine's rate. HostSession.lua reads it from there.]]
}

-- Frames kept per channel; HostSession.lua uses the same rule.
local capacity = 0

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	capacity = 8 * rate
	self:shmem ():allocate (2 * capacity)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, 2 do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	if not Session:transport_rolling () then
		return
	end
	local pos = Session:transport_sample ()
	local n = math.min (n_samples, capacity - pos)
	if pos < 0 or n <= 0 then
		return
	end
	local store = self:shmem ()
	for c = 1, 2 do
		ARDOUR.DSP.copy_vector (store:to_float ((c - 1) * capacity + pos), outs[c], n)
	end
end
