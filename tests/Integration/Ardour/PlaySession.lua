-- ardour7-lua PlaySession.lua <folder> <name> <export folder> <export preset id> <seconds> <preset> <value>:
-- opens the session, exports its first <seconds> to <export folder>/first, saves and closes it, opens it again
-- and exports to .../second; then loads the bundle's preset of that name, tells how long the load took and
-- what the first parameter reads once it holds <value> (or after two seconds), and exports to .../preset.
local folder, name, exportFolder, exportPreset, presetName = arg[1], arg[2], arg[3], arg[4], arg[6]
local seconds, expected = tonumber(arg[5]), tonumber(arg[7])

ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")

local function Open()
  local session = assert(load_session(folder, name), "cannot open the session")
  local track
  for t in session:get_tracks():iter() do track = t end
  assert(track and track:to_track():playlist():region_list():size() == 1, "the track holds no region")
  local processor = track:nth_plugin(0)
  track = nil
  collectgarbage()
  return session, processor
end

-- References to a session's tracks and processors must go while it is open (see MakeSession.lua): the caller
-- drops its own, this collects them, then closes.
local function Close()
  collectgarbage()
  close_session()
end

local function Export(session, take)
  local export = session:simple_export()
  export:set_range(0, math.floor(seconds * session:nominal_sample_rate()))
  export:set_folder(exportFolder .. "/" .. take)
  export:set_name(take)
  assert(export:set_preset(exportPreset), "no export preset " .. exportPreset)
  assert(export:run_export(), "the export failed")
  print("exported " .. take)
end

local session = Open()
Export(session, "first")
session:save_state("", false, false, false, false, false)
Close()

local session, processor = Open()
Export(session, "second")

local plugin = processor:to_insert():plugin(0)
local preset = plugin:preset_by_label(presetName)
assert(preset and preset.valid, "no preset " .. presetName)
print("loading the preset")
io.stdout:flush()
local started = ARDOUR.LuaAPI.monotonic_time()
assert(plugin:load_preset(preset), "the preset did not load")
print(string.format("preset-load-ms %.1f", (ARDOUR.LuaAPI.monotonic_time() - started) / 1000))
-- The plug-in tells the host of the new values on its message thread's next turn.
local value = ARDOUR.LuaAPI.get_processor_param(processor, 0)
for _ = 1, 40 do
  if math.abs(value - expected) < 1e-4 then break end
  ARDOUR.LuaAPI.usleep(50000)
  value = ARDOUR.LuaAPI.get_processor_param(processor, 0)
end
print(string.format("parameter-0 %.6f", value))
Export(session, "preset")
processor, plugin, preset = nil, nil, nil
Close()
print("done")
