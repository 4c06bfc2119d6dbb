-- vyr.Fretboard: the six strings of a fretted instrument. Decides on which string a note sounds, keeps which
-- string plays which note, takes strings over when all are busy, and calls the release callback with a
-- string's number whenever its note must stop. String 1 is the lowest, string 6 the highest.
class "Fretboard"

local function noRelease()
end

-- A shallow copy of an event table's fields.
local function copyEvent(e)
  local c = {}
  for key, value in pairs(e) do
    c[key] = value
  end
  return c
end

function Fretboard:__init(openStringNotes, numFrets, releaseStringFunction)
  self.releaseStringFunction = releaseStringFunction or noRelease
  self.fretboard = {}
  for i, note in ipairs(openStringNotes) do
    self.fretboard[i] = {on = false, fret = nil, noteFrom = note, noteTo = note + numFrets, event = nil}
  end
end

function Fretboard.new(openStringNotes, numFrets, releaseStringFunction)
  print("Fretboard.new is deprectated")
  return Fretboard(openStringNotes, numFrets, releaseStringFunction)
end

-- The lowest and highest fret the hand holds; an open string's 0 gives way to the next fretted string.
function Fretboard:handPosition()
  local lo, hi
  for i = 1, 6 do
    local fret = self.fretboard[i].fret
    if fret then
      if lo == nil or lo == 0 then
        lo = fret
      else
        lo = math.min(lo, fret)
      end
      if hi == nil or hi == 0 then
        hi = fret
      else
        hi = math.max(hi, fret)
      end
    end
  end
  return lo, hi
end

-- Whether string s can play the note with the hand at lo..hi (no bounds: any fret).
local function canPlay(s, note, lo, hi)
  if note < s.noteFrom or note > s.noteTo then
    return false
  end
  local fret = note - s.noteFrom
  if lo == nil or hi == nil then
    return true
  elseif fret >= lo then
    return fret - lo < 5
  elseif fret <= hi then
    return hi - fret < 5
  end
  return false
end

local function clear(s)
  s.fret = nil
  s.event = nil
  s.on = false
end

function Fretboard:findFreeStringForNote(e, notRecursive)
  local strings = self.fretboard
  local note = e.note
  if note < strings[1].noteFrom or note > strings[6].noteTo then
    return nil
  end
  local lo, hi = self:handPosition()
  if not notRecursive then
    lo = lo or 0
    hi = hi or lo
  end
  for pass = 1, 2 do
    local stealing = pass == 2
    for i = 6, 1, -1 do
      local s = strings[i]
      if (stealing or not s.on) and canPlay(s, note, lo, hi) then
        if stealing and s.on and s.event and s.event.note ~= note then
          self.releaseStringFunction(i)
          clear(s)
        end
        s.fret = note - s.noteFrom
        s.event = copyEvent(e)
        s.on = true
        return i
      end
    end
  end
  if notRecursive then
    return nil
  end
  self:releaseAllNotes()
  return self:findFreeStringForNote(e, true)
end

function Fretboard:findFreeString(e, canSteal)
  local lo, hi = self:handPosition()
  local candidates = {}
  for i = 1, 6 do
    local s = self.fretboard[i]
    if (canSteal or not s.on) and canPlay(s, e.note, lo, hi) then
      candidates[#candidates + 1] = {i, e.note - s.noteFrom}
    end
  end
  if #candidates == 0 then
    return nil
  end
  -- The middle candidate; of two middle ones, the lower string.
  return candidates[math.floor(1 + (#candidates - 1) * 0.5)]
end

function Fretboard:release(e)
  for i = 1, 6 do
    local s = self.fretboard[i]
    if s.on and s.event and s.event.note == e.note then
      self.releaseStringFunction(i)
      clear(s)
    end
  end
end

function Fretboard:releaseAllNotes()
  for i = 1, 6 do
    local s = self.fretboard[i]
    if s.on then
      self.releaseStringFunction(i)
      clear(s)
    end
  end
end
