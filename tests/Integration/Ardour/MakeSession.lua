-- ardour7-lua MakeSession.lua <folder> <name> <preset>: a new session with one MIDI track whose instrument is
-- the bundle (as the scanner's cache names it), the bundle's preset of that name loaded, saved and closed.
local folder, name, presetName = arg[1], arg[2], arg[3]

-- Release builds list the Dummy backend only when asked to.
ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
local session = assert(create_session(folder, name, 48000), "cannot create the session")

local instrument
for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.type == ARDOUR.PluginType.VST3 and info.name == "Tessorin" then instrument = info end
end
assert(instrument, "the plug-in cache names no Tessorin")

-- Its MIDI input stays unconnected: the region alone plays.
local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, instrument, nil, nil, 1, "Tessorin",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false)
local plugin = tracks:front():nth_plugin(0):to_insert():plugin(0)
local preset = plugin:preset_by_label(presetName)
assert(preset and preset.valid, "no preset " .. presetName)
print("loading the preset")
io.stdout:flush()
assert(plugin:load_preset(preset), "the preset did not load")

session:save_state("", false, false, false, false, false)
-- The track list and the plug-in go while their session is open: collected after close_session, as the Lua
-- state closes, they tear down tracks whose ports are gone (memory already freed, then a fault or a corrupted
-- heap).
tracks, plugin, preset, instrument = nil, nil, nil, nil
collectgarbage()
close_session()
print("made " .. folder)
