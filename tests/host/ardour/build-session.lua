-- Makes a session with one stereo track holding one plug-in and saves it.
-- Arguments (plain words): folder, name, sample rate, tempo, plug-in kind (lv2 or vst3),
-- plug-in URI or class UID.
local folder, name, rate, bpm, kind, id = arg[1], arg[2], tonumber (arg[3]), tonumber (arg[4]), arg[5], arg[6]
assert (folder and name and rate and bpm and kind and id, "expected: folder name rate bpm kind id")

local function fail (text)
	print ("BUILD FAILED: " .. text)
	os.exit (3)
end

if not create_session (folder, name, rate) then fail ("cannot create the session") end
if Session:nominal_sample_rate () ~= rate then fail ("the session runs at " .. Session:nominal_sample_rate ()) end

-- One tempo and 4/4 from the first bar.
local map = Temporal.TempoMap.fetch_writable ()
map:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
map:set_meter (Temporal.Meter (4, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (map)

-- Regions play from their first sample at full level.
Session:cfg ():set_use_region_fades (false)

local tracks = Session:new_audio_track (2, 2, nil, 1, "Click", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
if tracks:size () ~= 1 then fail ("no track") end
local track = tracks:front ()

local ptype = kind == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local plugin = ARDOUR.LuaAPI.new_plugin (Session, id, ptype, "")
if plugin:isnil () then fail ("plug-in " .. id .. " not found") end
if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("cannot insert the plug-in") end

-- Auto-connection happens later, on its own thread: connect the track to the master
-- by hand and wait until the engine has run with it.
local out = track:output ()
local master = Session:master_out ():input ()
out:disconnect_all (nil)
for c = 0, 1 do
	out:audio (c):connect (master:audio (c):name ())
end
ARDOUR.LuaAPI.wait_for_process_callback (2, 5000)
for c = 0, 1 do
	if not out:audio (c):connected_to (master:audio (c):name ()) then fail ("track output " .. c .. " not connected") end
end

if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save") end
close_session ()
print ("BUILT " .. folder .. "/" .. name .. ".ardour")
