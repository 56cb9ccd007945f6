-- One session of the real-host check, run by ArdourHost.py through ardour7-lua
-- (Ardour's session interpreter, on its dummy audio backend):
--
--   ardour7-lua HostSession.lua SESSION_DIR OUT_DIR PLUGIN RATE FRAMES LEVEL [TITLE=VALUE ...]
--
-- Two stereo tracks, fed by the same impulses (scripts/host_check_impulses.lua):
--   "wet": impulses -> the VST3 plug-in PLUGIN -> capture
--   "dry": impulses -> capture
-- The plug-in's parameters named by TITLE get the normalized VALUEs; the
-- transport rolls FRAMES frames from 0; OUT_DIR gets wet.wav and dry.wav. The
-- session is saved, closed and loaded again, rolls again and OUT_DIR gets
-- wet-reloaded.wav. Every parameter is printed as "param PHASE VALUE TITLE"
-- (PHASE: default, set, reloaded). Any failure raises an error; the last line
-- printed after success is "session done".
io.stdout:setvbuf ("no")

local session_dir, out_dir, plugin_name = arg[1], arg[2], arg[3]
local rate, frames, level = tonumber (arg[4]), tonumber (arg[5]), tonumber (arg[6])
assert (session_dir and out_dir and plugin_name and rate and frames and level,
        "usage: HostSession.lua SESSION_DIR OUT_DIR PLUGIN RATE FRAMES LEVEL [TITLE=VALUE ...]")
local settings = {}
for i = 7, #arg do
	local title, value = string.match (arg[i], "^(.-)=([^=]+)$")
	assert (title and tonumber (value), "not TITLE=VALUE: " .. arg[i])
	settings[#settings + 1] = { title = title, value = tonumber (value) }
end

-- The capture processor keeps 8 seconds per channel; a margin of frames
-- rolls past the end so that the last captured block is complete.
local capacity = 8 * rate
local margin = 4096
assert (frames + margin <= capacity, "FRAMES exceeds the capture's 8 seconds")
local session_name = "host-check"

local function insert (track, processor, position, what)
	assert (not processor:isnil (), what .. " is not available")
	assert (track:add_processor_by_index (processor, position, nil, true) == 0, what .. " cannot be inserted")
	return processor
end

local function plugin_of (processor)
	return processor:to_insert ():plugin (0)
end

local function print_params (phase, processor)
	local plug = plugin_of (processor)
	for i = 0, plug:parameter_count () - 1 do
		local value = ARDOUR.LuaAPI.get_processor_param (processor, i, true)
		print (string.format ("param %s %.6f %s", phase, value, plug:parameter_label (i)))
	end
end

local function set_params (processor)
	local plug = plugin_of (processor)
	for _, setting in ipairs (settings) do
		local found = nil
		for i = 0, plug:parameter_count () - 1 do
			if plug:parameter_is_input (i) and plug:parameter_label (i) == setting.title then
				found = i
			end
		end
		assert (found, "the plug-in has no input parameter titled " .. setting.title)
		assert (ARDOUR.LuaAPI.set_processor_param (processor, found, setting.value),
		        "cannot set " .. setting.title)
	end
end

local function now ()
	return ARDOUR.LuaAPI.monotonic_time () / 1e6
end

-- Rolls the transport from 0 until FRAMES (and the margin) have passed; the
-- dummy backend runs in real time.
local function roll (s)
	s:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (200000)
	local start = now ()
	s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local deadline = start + (frames + margin) / rate + 10
	while s:transport_sample () < frames + margin do
		assert (now () < deadline, "the transport does not roll")
		ARDOUR.LuaAPI.usleep (10000)
	end
	s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	while not s:transport_stopped () do
		assert (now () < deadline + 10, "the transport does not stop")
		ARDOUR.LuaAPI.usleep (10000)
	end
	print (string.format ("rolled %.2f s", now () - start))
end

-- A 32-bit float WAV as the format asks for non-PCM data: an 18-byte "fmt "
-- chunk (format 3, extension size 0) and a "fact" chunk with the frame count.
local function write_wav (name, capture)
	local store = plugin_of (capture):to_luaproc ():shmem ():to_float (0):array ()
	local samples = {}
	for i = 1, frames do
		samples[i] = string.pack ("<ff", store[i], store[capacity + i])
	end
	local data = table.concat (samples)
	local channels, bytes_per_frame = 2, 8
	local header = "WAVE"
		.. "fmt " .. string.pack ("<I4I2I2I4I4I2I2I2", 18, 3, channels, rate, rate * bytes_per_frame, bytes_per_frame, 32, 0)
		.. "fact" .. string.pack ("<I4I4", 4, frames)
		.. "data" .. string.pack ("<I4", #data)
	local path = out_dir .. "/" .. name .. ".wav"
	local file = assert (io.open (path, "wb"))
	file:write ("RIFF", string.pack ("<I4", #header + #data), header, data)
	file:close ()
	print ("wrote " .. path)
end

local function new_stereo_track (s, name)
	return s:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front ()
end

-- First session: build, set, roll, capture, save.
local s = create_session (session_dir, session_name, rate)
assert (s, "cannot create the session")
assert (s:nominal_sample_rate () == rate, "the engine runs at another rate")
print (string.format ("engine %s at %d Hz, blocks of %d", AudioEngine:current_backend_name (),
                      s:nominal_sample_rate (), s:get_block_size ()))

local wet = new_stereo_track (s, "wet")
local dry = new_stereo_track (s, "dry")
local impulses = {
	insert (wet, ARDOUR.LuaAPI.new_luaproc (s, "Host Check Impulses"), 0, "the impulse processor"),
	insert (dry, ARDOUR.LuaAPI.new_luaproc (s, "Host Check Impulses"), 0, "the impulse processor"),
}
for _, processor in ipairs (impulses) do
	assert (ARDOUR.LuaAPI.set_processor_param (processor, 0, level), "cannot set the impulse level")
end
local plugin = insert (wet, ARDOUR.LuaAPI.new_plugin (s, plugin_name, ARDOUR.PluginType.VST3, ""), 1,
                       "the VST3 plug-in " .. plugin_name .. " (was it scanned?)")
local wet_capture = insert (wet, ARDOUR.LuaAPI.new_luaproc (s, "Host Check Capture"), 2, "the capture processor")
local dry_capture = insert (dry, ARDOUR.LuaAPI.new_luaproc (s, "Host Check Capture"), 1, "the capture processor")

local plugin_title = plugin_of (plugin):name ()
print (string.format ("plugin %s, %d in, %d out", plugin_title,
                      plugin:input_streams ():n_audio (), plugin:output_streams ():n_audio ()))
print_params ("default", plugin)
set_params (plugin)
print_params ("set", plugin)

roll (s)
write_wav ("wet", wet_capture)
write_wav ("dry", dry_capture)
s:save_state ("")
close_session ()

-- Second session: the saved one loaded again.
s = load_session (session_dir, session_name)
assert (s, "cannot load the saved session")
local wet_again = s:route_by_name ("wet")
assert (not wet_again:isnil (), "the wet track is missing after loading")
local plugin_again = wet_again:nth_plugin (1)
assert (not plugin_again:isnil () and plugin_of (plugin_again):name () == plugin_title,
        "the plug-in is missing after loading")
print_params ("reloaded", plugin_again)
roll (s)
write_wav ("wet-reloaded", wet_again:nth_plugin (2))
close_session ()
print ("session done")
