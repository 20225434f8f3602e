-- Loads a session and exports samples [0, length) of its master to a WAV file.
-- Arguments (plain words): folder, name, length in samples, export preset UUID,
-- output folder, output name (without ".wav").
local folder, name, length, preset, outFolder, outName = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5], arg[6]
assert (folder and name and length and preset and outFolder and outName,
        "expected: folder name length preset out-folder out-name")

local function fail (text)
	print ("EXPORT FAILED: " .. text)
	os.exit (3)
end

if not load_session (folder, name) then fail ("cannot load the session") end

-- A plug-in Ardour could not load is replaced by a stub that passes audio through.
local unknown = Session:unknown_processors ()
if not unknown:empty () then
	for n in unknown:iter () do print ("unknown processor: " .. n) end
	fail ("plug-ins missing")
end

local plugins = 0
for route in Session:get_tracks ():iter () do
	local i = 0
	while not route:nth_plugin (i):isnil () do
		plugins = plugins + 1
		i = i + 1
	end
end
print ("PLUGINS " .. plugins)

local export = Session:simple_export ()
if not export:set_preset (preset) then fail ("no export preset " .. preset) end
export:set_folder (outFolder)
export:set_name (outName)
export:set_range (0, length)
if not export:check_outputs () then fail ("nothing to export") end
if not export:run_export () then fail ("the export did not finish") end
close_session ()
print ("EXPORTED " .. outFolder .. "/" .. outName .. ".wav")
