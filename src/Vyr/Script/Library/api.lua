-- vyr.api: the functions script authors call. Durations are milliseconds here and samples in the runtime;
-- checks fail at the script line that called (assert levels 2 and 3).
require "vyr.utils"
require "vyr.thread"
require "vyr.midistate"
require "vyr.wrapper"
local json = require "vyr.json"

local type, error, next, pow, min, max = type, error, next, math.pow, math.min, math.max
local manager = __LuaManager
local nextVoiceId = __nextVoiceId
local run_ = _run
local after = _Thread.after

local NOTE_ON, NOTE_OFF = 144, 128

-- Voice id -> copy of the note-on that started it (without its id); goes with the script's last hold on
-- the id.
local activeNotes = setmetatable({}, {__mode = "k"})

local copy = __copyTable

local function removeLayer(id, layer)
  local record = activeNotes[id]
  if record == nil then
    return
  end
  if type(record.layer) == "table" then
    if layer == 0 then
      activeNotes[id] = nil
      return
    end
    local layers = record.layer
    for i = 1, #layers do
      if layers[i] == layer then
        table.remove(layers, i)
        break
      end
    end
    if #layers == 0 then
      activeNotes[id] = nil
    end
  else
    activeNotes[id] = nil
  end
end

-- ---- Events ----------------------------------------------------------------------------------------------

function postEvent(e, delta)
  assert(type(e) == "table", "event should be a table", 2)
  local channel, input = e.channel, e.input
  assert(channel == nil or (type(channel) == "number" and channel >= 0 and channel <= 16),
         "channel should be in the range [0;16]", 2)
  assert(input == nil or (type(input) == "number" and input >= 0 and input <= 4),
         "input should be in the range [0;4]", 2)
  local samples = ms2samples(delta or 0)
  local kind = e.type
  if kind == NOTE_ON then
    if type(e.layer) == "table" then
      e.layer = copy(e.layer)
    end
    if e.id == nil then
      e.id = nextVoiceId()
    end
    local record = copy(e)
    record.id = nil
    if type(record.layer) == "table" then
      record.layer = copy(record.layer)
    end
    activeNotes[e.id] = record
  elseif kind == NOTE_OFF and e.id ~= nil then
    local layer = e.layer
    if type(layer) == "number" then
      removeLayer(e.id, layer)
    elseif type(layer) == "table" then
      for i = 1, #layer do
        removeLayer(e.id, layer[i])
      end
    elseif layer == nil then
      activeNotes[e.id] = nil
    end
  end
  local layer = e.layer
  if type(layer) == "table" then
    for i = 1, #layer do
      local one = copy(e)
      one.layer = layer[i]
      manager:postEvent(one, samples)
    end
  elseif layer == nil or type(layer) == "number" then
    manager:postEvent(e, samples)
  else
    error("layer should be a table or a number", 2)
  end
  return e.id
end

function releaseVoice(voiceId)
  local record = activeNotes[voiceId]
  if record == nil then
    return false
  end
  activeNotes[voiceId] = nil
  local off = copy(record)
  off.type = NOTE_OFF
  off.id = voiceId
  postEvent(off)
  return true
end

function playNote(note, velocity, duration, layer, channel, input, vol, pan, tune, slice, oscIndex)
  if type(note) == "table" then
    local t = note
    local function field(name, index)
      local value = t[name]
      if value == nil then
        value = t[index]
      end
      return value
    end
    note, velocity, duration = field("note", 1), field("velocity", 2), field("duration", 3)
    layer, channel, input = field("layer", 4), field("channel", 5), field("input", 6)
    vol, pan, tune = field("vol", 7), field("pan", 8), field("tune", 9)
    slice, oscIndex = field("slice", 10), field("oscIndex", 11)
  end
  -- The fields usually given first, so the table is made the size they need; the rare ones join it.
  local e = {type = NOTE_ON, id = nextVoiceId(), note = note or 0, velocity = velocity or 100, vol = vol or 1,
             pan = pan or 0, tune = tune or 0}
  if layer ~= nil then e.layer = layer end
  if channel ~= nil then e.channel = channel end
  if input ~= nil then e.input = input end
  if slice ~= nil then e.slice = slice end
  if oscIndex ~= nil then e.oscIndex = oscIndex end
  duration = duration or -1
  local id = postEvent(e)
  if duration > 0 then
    -- The table is ours alone once posted: it becomes the note-off, posted by a thread due after duration.
    e.type = NOTE_OFF
    after(ms2samples(duration), postEvent, e)
  elseif duration < 0 then
    local thread = _Thread.current
    if not thread then
      error("playNote without a duration needs a script thread", 2)
    end
    if thread.creator == nil then
      releaseVoice(id)
    else
      thread:addNoteId(id)
    end
  end
  return id
end

local function post(e)
  return postEvent(e)
end

function controlChange(cc, val, ch, inp)
  post({type = 176, controller = cc, value = val, channel = ch, input = inp})
end

function programChange(val, ch, inp)
  post({type = 192, program = val, channel = ch, input = inp})
end

function pitchBend(b, ch, inp)
  post({type = 224, bend = b, channel = ch, input = inp})
end

function afterTouch(v, ch, inp)
  post({type = 208, value = v, channel = ch, input = inp})
end

function polyAfterTouch(v, n, ch, inp)
  post({type = 160, value = v, note = n, channel = ch, input = inp})
end

-- ---- Voice control ---------------------------------------------------------------------------------------

local function setVoiceParameter(paramId, voiceId, value, relative, immediate)
  assert(type(paramId) == "number", "paramId should be an integer", 3)
  assert(type(voiceId) == "userdata", "bad voiceId", 3)
  assert(type(value) == "number", "value should be a number", 3)
  manager:setVoiceParameter(paramId, voiceId, value, relative or false, immediate or false)
end

function changeTune(voiceId, shift, relative, immediate)
  if type(shift) == "number" then
    shift = max(-96, min(96, shift))
  end
  setVoiceParameter(vyr.Oscillator.Pitch, voiceId, shift, relative, immediate)
end

function changePan(voiceId, pan, relative, immediate)
  setVoiceParameter(vyr.Keygroup.Pan, voiceId, pan, relative, immediate)
end

function changeVolume(voiceId, gain, relative, immediate)
  setVoiceParameter(vyr.Keygroup.Gain, voiceId, gain, relative, immediate)
end

function changeVolumedB(voiceId, dBGain, relative, immediate)
  local gain = dBGain
  if type(dBGain) == "number" then
    gain = pow(10, dBGain / 20)
  end
  setVoiceParameter(vyr.Keygroup.Gain, voiceId, gain, relative, immediate)
end

function setSampleOffset(voiceId, value)
  local samplePlayer = vyr.SamplePlayer
  setVoiceParameter(samplePlayer and samplePlayer.SampleStartMillisecond, voiceId, value, false, true)
end

local function noteOf(voiceId)
  local record = activeNotes[voiceId]
  if record == nil then
    return -1, -1
  end
  return record.note or -1, record.velocity or -1
end

local function checkFade(voiceId, layer)
  assert(type(voiceId) == "userdata", "bad voiceId", 3)
  assert(type(layer) == "number", "layer should be a number", 3)
end

function fadeout(voiceId, duration, killVoice, reset, layer)
  layer = layer or 0
  checkFade(voiceId, layer)
  local note, velocity = noteOf(voiceId)
  manager:fadeOut(voiceId, duration, killVoice or false, reset or false, layer, note, velocity)
  if killVoice == true then
    removeLayer(voiceId, layer)
  end
end

function fadein(voiceId, duration, reset, layer)
  layer = layer or 0
  checkFade(voiceId, layer)
  local note, velocity = noteOf(voiceId)
  manager:fadeIn(voiceId, duration, reset or false, layer, note, velocity)
end

function fade(voiceId, targetValue, duration, layer)
  layer = layer or 0
  checkFade(voiceId, layer)
  local note, velocity = noteOf(voiceId)
  manager:fade(voiceId, targetValue, duration or 0, layer, note, velocity)
end

function fade2(voiceId, startValue, targetValue, duration, layer)
  layer = layer or 0
  checkFade(voiceId, layer)
  local note, velocity = noteOf(voiceId)
  manager:fade2(voiceId, startValue, targetValue, duration or 0, layer, note, velocity)
end

local function checkModulation(id, targetValue, rampTime, voiceId)
  assert(type(id) == "number", "paramId should be an integer", 3)
  assert(type(targetValue) == "number", "targetValue should be a number", 3)
  assert(rampTime == nil or (type(rampTime) == "number" and rampTime >= 0), "rampTime should be a number >= 0", 3)
  assert(voiceId == nil or type(voiceId) == "userdata", "bad voiceId", 3)
end

function sendScriptModulation(id, targetValue, rampTime, voiceId)
  checkModulation(id, targetValue, rampTime, voiceId)
  manager:sendScriptModulation(id, targetValue, rampTime or 20, voiceId)
end

function sendScriptModulation2(id, startValue, targetValue, rampTime, voiceId)
  assert(type(startValue) == "number", "startValue should be a number", 2)
  checkModulation(id, targetValue, rampTime, voiceId)
  manager:sendScriptModulation2(id, startValue, targetValue, rampTime or 20, voiceId)
end

-- ---- Context ---------------------------------------------------------------------------------------------

function getBarDuration()
  return manager:getBarDuration() * 1000
end

function getBeatDuration()
  return manager:getBeatDuration() * 1000
end

function getSamplingRate()
  return manager:getSamplingRate()
end

function getTempo()
  return manager:getTempo()
end

function getTimeSignature()
  return manager:getTimeSignature()
end

function getBeatTime()
  return manager:getBeatTime()
end

function getRunningBeatTime()
  return manager:getRunningBeatTime()
end

function getTime()
  return samples2ms(manager:getTime())
end

local function checkKey(value, name)
  assert(type(value) == "number", name .. " expects an integer argument", 3)
  assert(value >= 0 and value <= 127, (name == "getCC" and "expect cc" or "expect note") .. " in range 0,127", 3)
end

function getCC(cc)
  checkKey(cc, "getCC")
  return MidiState.instance.cc[cc]
end

function getNoteDuration(note)
  checkKey(note, "getNoteDuration")
  local key = MidiState.instance.notes[note]
  if key == nil or key.noteOnTime == nil then
    return 0
  end
  return samples2ms(manager:getTime() - key.noteOnTime)
end

function isKeyDown(note)
  checkKey(note, "isKeyDown")
  local key = MidiState.instance.notes[note]
  return key ~= nil and key.numNotes > 0
end

function isOctaveKeyDown(note)
  assert(type(note) == "number", "isOctaveKeyDown expects an integer argument", 2)
  local notes = MidiState.instance.notes
  for key = note % 12, 127, 12 do
    local state = notes[key]
    if state ~= nil and state.numNotes > 0 then
      return true
    end
  end
  return false
end

function isNoteHeld()
  local thread = _Thread.current
  if thread then
    return thread:isNoteHeld()
  end
  return false
end

-- ---- Time ------------------------------------------------------------------------------------------------

function spawn(fun, ...)
  return _spawn(fun, ...)
end

-- The library's own _run: a script that redefines _run does not change run.
function run(fun, ...)
  return run_(fun, ...)
end

-- ---- Asynchronous operations -----------------------------------------------------------------------------
-- Each queues a native command and registers the completion function, which later runs in a thread of its
-- own with the argument shown.

local function registered(cmd, callback)
  __registerAsyncCallback(cmd, callback)
  return cmd
end

local function checkPath(path)
  assert(type(path) == "string", "path should be a string", 3)
end

function browseForFile(mode, title, initialFileOrDirectory, filePatterns, callback)
  mode = mode or "open"
  return registered(_browseForFile(mode, title or mode, initialFileOrDirectory or "", filePatterns or ""),
                    callback)
end

function loadSample(oscillator, path, callback)
  return registered(oscillator:loadSample(path), callback)
end

function setPlaybackOptions(oscillator, start, end_, loopType, loopStart, loopEnd, playForward, callback)
  return registered(oscillator:setPlaybackOptions(start, end_, loopType, loopStart, loopEnd, playForward),
                    callback)
end

function loadState(path, callback)
  checkPath(path)
  return registered(_loadState(path), callback)
end

function saveState(path, callback)
  checkPath(path)
  return registered(_saveState(path), callback)
end

function loadData(path, callback)
  checkPath(path)
  local cmd = _loadData(path)
  if type(callback) == "function" then
    __registerAsyncCallback(cmd, function(done)
      if type(done.data) == "string" then
        callback(json.decode(done.data))
      end
    end)
  end
  return cmd
end

function loadTextData(path, callback)
  checkPath(path)
  local cmd = _loadData(path)
  if type(callback) == "function" then
    __registerAsyncCallback(cmd, function(done)
      if type(done.data) == "string" then
        callback(done.data)
      end
    end)
  end
  return cmd
end

function saveTextData(data, path, callback)
  checkPath(path)
  assert(type(data) == "string", "data should be a string", 2)
  return registered(_saveData(data, path), callback)
end

function saveData(data, path, callback)
  checkPath(path)
  local kind = type(data)
  if not (kind == "table" or kind == "string" or kind == "number" or kind == "boolean") then
    return nil
  end
  return registered(_saveData(json.encode(data), path), callback)
end

function loadMidi(path, callback)
  return registered(_loadMidi(path), callback)
end

function createMidiFile(maxNumTracks, maxNumEvents, callback)
  assert(type(maxNumTracks) == "number", "maxNumTracks should be a number", 3)
  assert(type(maxNumEvents) == "number", "maxNumEvents should be a number", 3)
  assert(type(callback) == "function", "callback should be a function", 3)
  assert(maxNumTracks > 0, "maxNumTracks should be > 0", 3)
  assert(maxNumEvents > 0, "maxNumEvents should be > 0", 3)
  return registered(_createMidiFile(maxNumTracks, maxNumEvents), callback)
end

function saveMidi(midifile, path, callback)
  return registered(_saveMidi(midifile, path), callback)
end

function loadImpulse(reverb, path, callback)
  return registered(reverb:loadImpulse(path), callback)
end

function purge(target, callback)
  return registered(_purge(target, true), callback)
end

function unpurge(target, callback)
  return registered(_purge(target, false), callback)
end
