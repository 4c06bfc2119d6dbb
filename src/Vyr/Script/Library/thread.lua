-- vyr.thread: cooperative script threads on the script clock (samples). Every incoming event is handled in
-- a thread of its own; a thread may wait a number of samples or for the release of the note that made it.
--
-- A runaway thread is stopped by the runtime's time budget: its count hook, which every coroutine inherits
-- from the state, fails the running coroutine once the block's budget is spent. The library installs no
-- hook of its own, so nothing can replace that check.
require "vyr.midistate"

local create, status, resume, yield = coroutine.create, coroutine.status, coroutine.resume, coroutine.yield
local getinfo = debug.getinfo
local type, error, next, select, unpack = type, error, next, select, unpack
local remove, sort = table.remove, table.sort
local floor = math.floor
local manager = __LuaManager
local nextVoiceId = __nextVoiceId

local NOTE_ON, NOTE_OFF, CONTROLLER = 144, 128, 176

-- Waiting threads: a binary heap, the earliest wakeup on top; equal wakeups run in queueing order. A
-- sorted list would cost a pass over hundreds of threads for each note that plays for a while.
local pending = {}
local queueCount = 0
-- Finished threads of note-ons not released yet.
local finishedNotes = {}
-- Threads waiting for their note's release.
local releaseList = {}
-- input -> channel -> note -> voice ids given to note-ons that came without one, oldest first.
local idAllocation = {}
local filterRegistered, filterNonRegistered, filterDataEntry = true, true, true

local function now()
  return manager:getTime()
end

local function isNoteOn(e)
  return type(e) == "table" and e.type == NOTE_ON
end

local function copy(t)
  local c = {}
  for key, value in next, t do
    c[key] = value
  end
  return c
end

local function earlier(a, b)
  return a.wakeup < b.wakeup or (a.wakeup == b.wakeup and a.queueOrder < b.queueOrder)
end

local function queue(thread)
  queueCount = queueCount + 1
  thread.queueOrder = queueCount
  local i = #pending + 1
  pending[i] = thread
  while i > 1 do
    local parent = floor(i / 2)
    if not earlier(thread, pending[parent]) then
      break
    end
    pending[i] = pending[parent]
    i = parent
  end
  pending[i] = thread
end

local function takeEarliest()
  local top = pending[1]
  local last = remove(pending)
  local count = #pending
  if count > 0 then
    local i = 1
    while true do
      local child = 2 * i
      if child > count then
        break
      end
      if child < count and earlier(pending[child + 1], pending[child]) then
        child = child + 1
      end
      if not earlier(pending[child], last) then
        break
      end
      pending[i] = pending[child]
      i = child
    end
    pending[i] = last
  end
  return top
end

-- The waiting threads from the latest wakeup to the earliest, the order the note-off searches keep.
local function pendingLatestFirst()
  local list = {}
  for i = 1, #pending do
    list[i] = pending[i]
  end
  sort(list, function(a, b) return earlier(b, a) end)
  return list
end

class "_Thread"
_Thread.current = false

function _Thread:__init(fun, creator)
  if isNoteOn(creator) then
    creator = copy(creator)
  end
  self.creator = creator
  self.birth = now()
  self.wakeup = self.birth
  self.noteids = {}
  self.co = create(fun)
end

function _Thread:resume()
  _Thread.current = self
  local ok, message = resume(self.co)
  if not ok then
    if type(message) == "string" and not message:find(":%d") then
      local info = getinfo(self.co, 1, "Sl")
      if info ~= nil and info.currentline ~= nil and info.currentline >= 0 then
        message = info.short_src .. ":" .. info.currentline .. " " .. message
      end
    end
    error(message, 0)
  end
  _Thread.current = false
end

function _Thread:wait(samples)
  samples = samples or 1
  if not (samples > 1) then
    samples = 1
  end
  self.wakeup = now() + samples
  queue(self)
  yield()
end

function _Thread:waitForRelease()
  if isNoteOn(self.creator) then
    releaseList[#releaseList + 1] = self
    yield()
  end
end

function _Thread:relativeTime()
  return now() - self.birth
end

function _Thread:releasePendingVoices()
  local ids = self.noteids
  self.noteids = {}
  for i = 1, #ids do
    releaseVoice(ids[i])
  end
end

function _Thread:setCreator(e)
  self.creator = e
  if e == nil or (type(e) == "table" and #e > 0) then
    self:releasePendingVoices()
  end
end

function _Thread:isNoteHeld()
  return isNoteOn(self.creator)
end

function _Thread.processUntil(endTime)
  while #pending > 0 and pending[1].wakeup < endTime do
    local thread = takeEarliest()
    if thread.wakeup > now() then
      manager:setTime(thread.wakeup)
    end
    thread:resume()
    if isNoteOn(thread.creator) and status(thread.co) == "dead" then
      finishedNotes[#finishedNotes + 1] = thread
    end
  end
end

local function newThread(fun, ...)
  local arguments, count = {...}, select("#", ...)
  local creator = _Thread.current or nil
  return _Thread(function() fun(unpack(arguments, 1, count)) end, creator)
end

function _run(fun, ...)
  local current = _Thread.current
  local thread = newThread(fun, ...)
  thread:resume()
  _Thread.current = current
  return thread
end

function _spawn(fun, ...)
  local thread = newThread(fun, ...)
  queue(thread)
  return thread
end

function _wait(samples)
  local thread = _Thread.current
  if thread then
    thread:wait(samples)
  end
end

function _waitForRelease()
  local thread = _Thread.current
  if thread then
    thread:waitForRelease()
  end
end

local function idsOf(e, make)
  local input, channel = e.input or -1, e.channel or -1
  local byInput = idAllocation[input]
  if byInput == nil then
    if not make then return nil end
    byInput = {}
    idAllocation[input] = byInput
  end
  local byChannel = byInput[channel]
  if byChannel == nil then
    if not make then return nil end
    byChannel = {}
    byInput[channel] = byChannel
  end
  local ids = byChannel[e.note]
  if ids == nil then
    if not make then return nil end
    ids = {}
    byChannel[e.note] = ids
  end
  return ids
end

local function allNotesOff()
  for _, list in ipairs({pendingLatestFirst(), finishedNotes, releaseList}) do
    local snapshot = copy(list)
    for i = 1, #snapshot do
      local creator = snapshot[i].creator
      if isNoteOn(creator) then
        local off = copy(creator)
        off.type = NOTE_OFF
        _Thread.processEvent(off)
      end
    end
  end
  -- Two steps later: after the note-offs and the controller itself have been handled.
  _spawn(function() _spawn(function() MidiState.instance:ResetAllNotes() end) end)
end

local function isFiltered(controller)
  return (filterDataEntry and (controller == 6 or controller == 38)) or
         (filterNonRegistered and (controller == 98 or controller == 99)) or
         (filterRegistered and (controller == 100 or controller == 101))
end

function _Thread.processEvent(e)
  local kind = e.type
  if kind == NOTE_ON and e.id == nil then
    e.id = nextVoiceId()
    local ids = idsOf(e, true)
    ids[#ids + 1] = e.id
  elseif kind == NOTE_OFF and e.id == nil then
    local ids = idsOf(e, false)
    if ids ~= nil and #ids > 0 then
      e.id = remove(ids, 1)
    else
      e.id = nextVoiceId()
    end
  elseif kind == CONTROLLER and e.controller == 123 then
    idAllocation = {}
  end
  if kind == CONTROLLER then
    if e.controller == 123 or e.controller == 120 then
      allNotesOff()
    end
    if isFiltered(e.controller) then
      return
    end
  end
  queue(_Thread(function()
    MidiState.instance:process(e, now())
    _onEvent(e)
  end, e))
end

local function matches(thread, note, id)
  local creator = thread.creator
  return isNoteOn(creator) and creator.note == note and creator.id == id
end

-- A note-off releases the first thread bound to its note-on: one that still runs is unbound, a finished
-- one forgotten, and one waiting for the release resumes at once, before the note-off's own handler.
MidiState.instance.noteDepressed = function(note, id)
  assert(id ~= nil)
  -- The bound thread that wakes up last, as the list of waiting threads kept in wakeup order gave it.
  local found
  for i = 1, #pending do
    local thread = pending[i]
    if matches(thread, note, id) and (found == nil or earlier(found, thread)) then
      found = thread
    end
  end
  if found ~= nil then
    found:setCreator(nil)
    return
  end
  for i = 1, #finishedNotes do
    local thread = finishedNotes[i]
    if matches(thread, note, id) then
      thread:setCreator(nil)
      remove(finishedNotes, i)
      return
    end
  end
  for i = 1, #releaseList do
    local thread = releaseList[i]
    if matches(thread, note, id) then
      thread:setCreator(nil)
      thread.wakeup = now()
      remove(releaseList, i)
      local current = _Thread.current
      thread:resume()
      _Thread.current = current
      return
    end
  end
end

function enable_rpn_as_cc(value)
  filterRegistered = value ~= true
end

function enable_nrpn_as_cc(value)
  filterNonRegistered = value ~= true
end

function enable_data_entry_as_cc(value)
  filterDataEntry = value ~= true
end
