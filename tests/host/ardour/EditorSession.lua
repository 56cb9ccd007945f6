-- The session of the editor check in Ardour's GUI (ArdourEditorCheck.py),
-- made by ardour7-lua on its dummy audio backend:
--
--   ardour7-lua EditorSession.lua SESSION_DIR SESSION_NAME PLUGIN TRACK [signal]
--
-- One stereo track TRACK holding the VST3 plug-in PLUGIN, saved. With
-- "signal", Ardour's own sine generator (SinGen) feeds the plug-in, so its
-- meters move whether the transport rolls or not. Prints
-- "param default VALUE TITLE" for every parameter and "session done" last;
-- any failure raises an error.
io.stdout:setvbuf ("no")

local session_dir, session_name, plugin_name, track_name, signal = arg[1], arg[2], arg[3], arg[4], arg[5]
assert (session_dir and session_name and plugin_name and track_name,
        "usage: EditorSession.lua SESSION_DIR SESSION_NAME PLUGIN TRACK")

local s = create_session (session_dir, session_name, 48000)
assert (s, "cannot create the session")
local track = s:new_audio_track (2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, true, false):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (s, plugin_name, ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "the VST3 plug-in " .. plugin_name .. " is not available (was it scanned?)")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in cannot be inserted")

if signal == "signal" then
	local generator = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
	assert (not generator:isnil (), "Ardour's sine generator SinGen is not available")
	assert (track:add_processor_by_index (generator, 0, nil, true) == 0, "the sine generator cannot be inserted")
end

local plug = plugin:to_insert ():plugin (0)
for i = 0, plug:parameter_count () - 1 do
	print (string.format ("param default %.6f %s", ARDOUR.LuaAPI.get_processor_param (plugin, i, true),
	                      plug:parameter_label (i)))
end
s:save_state ("")
close_session ()
print ("session done")
