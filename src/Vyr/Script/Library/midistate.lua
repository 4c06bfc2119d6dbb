-- vyr.midistate: what the script has been told of its keys and controllers. The thread scheduler feeds
-- every incoming event to MidiState.instance before the script's handler sees it.
local NOTE_ON, NOTE_OFF, CONTROLLER = 144, 128, 176

class "MidiKeyState"

function MidiKeyState:__init()
  self:reset()
end

function MidiKeyState:reset()
  self.numNotes = 0
  self.held = false
  self.noteOnVelocity = 0
  self.noteOffVelocity = 0
  self.aftertouch = 0
  self.noteOnTime = nil
  self.noteOffTime = nil
end

function MidiKeyState:isActive()
  return self.numNotes > 0 or self.held
end

function MidiKeyState:on(t, velocity)
  self.numNotes = self.numNotes + 1
  self.noteOnVelocity = velocity
  self.aftertouch = 0
  self.noteOnTime = t
end

function MidiKeyState:off(t, velocity)
  if self.numNotes > 0 then
    self.numNotes = self.numNotes - 1
  end
  self.noteOffVelocity = velocity
  self.noteOffTime = t
end

class "MidiState"

function MidiState:__init()
  self.notes = {}
  self.cc = {}
  for i = 0, 127 do
    self.notes[i] = MidiKeyState()
    self.cc[i] = 0
  end
  -- Expression starts fully open.
  self.cc[11] = 127
  self.cc[43] = 127
  self.holding = false
  self.noteDepressed = function(note, id) end
end

function MidiState:ResetAllNotes()
  for i = 0, 127 do
    self.notes[i]:reset()
  end
end

local function isKey(note)
  return type(note) == "number" and note >= 0 and note <= 127
end

function MidiState:process(e, now)
  local kind = e.type
  if kind == NOTE_ON then
    local key = self.notes[e.note]
    if not isKey(e.note) or key == nil then
      return
    end
    if e.velocity > 0 then
      key:on(now, e.velocity)
      key.held = true
    else
      key:off(now, e.velocity)
    end
  elseif kind == NOTE_OFF then
    local key = self.notes[e.note]
    if not isKey(e.note) or key == nil then
      return
    end
    key:off(now, e.velocity)
    self.noteDepressed(e.note, e.id)
  elseif kind == CONTROLLER then
    if e.controller == 123 or e.controller == 120 then
      self:ResetAllNotes()
    end
    self.cc[e.controller] = e.value
  end
end

MidiState.instance = MidiState()
