-- vyr.thread: cooperative script threads on the script clock (samples). Every incoming event is handled in
-- a thread of its own; a thread may wait a number of samples or for the release of the note that made it.
--
-- A runaway thread is stopped by the runtime's time budget: its count hook, which every coroutine inherits
-- from the state, fails the running coroutine once the block's budget is spent. The library installs no
-- hook of its own, so nothing can replace that check.
--
-- Threads run on pooled coroutines: a coroutine whose function has returned parks and takes the next thread,
-- so an event whose handler never waits costs no coroutine of its own, and one that waits keeps its
-- coroutine only while it waits. A coroutine that failed is dead and is dropped.
require "vyr.midistate"

local create, resume, yield = coroutine.create, coroutine.resume, coroutine.yield
local getinfo = debug.getinfo
local type, error, next, select, unpack, setmetatable = type, error, next, select, unpack, setmetatable
local remove, sort = table.remove, table.sort
local floor = math.floor
local manager = __LuaManager
local nextVoiceId = __nextVoiceId

local NOTE_ON, NOTE_OFF, CONTROLLER = 144, 128, 176

-- Waiting threads, earliest wakeup first and equal wakeups in queueing order, in two parts: a binary heap,
-- and a first-in-first-out run of threads that share one wakeup (the clock when they were queued: the
-- threads of incoming events and spawned ones). A note's event thread then costs no pass through a heap of
-- the hundreds of threads that wait for their notes to end.
local pending = {}
local pendingCount = 0
local due = {}
local dueFirst, dueLast = 1, 0
local queueCount = 0
-- The waiting threads whose creator is a note-on, as a set: a note-off looks for its thread among these
-- rather than among every waiting thread.
local pendingNotes = {}
-- Finished threads of note-ons not released yet.
local finishedNotes = {}
-- Threads waiting for their note's release.
local releaseList = {}
-- input -> channel -> note -> voice ids given to note-ons that came without one, oldest first.
local idAllocation = {}
local filterRegistered, filterNonRegistered, filterDataEntry = true, true, true

local getTime, setTime = manager.getTime, manager.setTime

local function now()
  return getTime(manager)
end

local function isNoteOn(e)
  return type(e) == "table" and e.type == NOTE_ON
end

-- A shallow copy made in one step, its table sized for the fields at once.
local copy = __copyTable

local function earlier(a, b)
  return a.wakeup < b.wakeup or (a.wakeup == b.wakeup and a.queueOrder < b.queueOrder)
end

-- dueNow: the thread's wakeup is the clock, so it may join the run of threads due at one time.
local function queue(thread, dueNow)
  queueCount = queueCount + 1
  local order = queueCount
  thread.queueOrder = order
  if isNoteOn(thread.creator) then
    pendingNotes[thread] = true
  end
  local wakeup = thread.wakeup
  if dueNow and (dueLast < dueFirst or due[dueLast].wakeup == wakeup) then
    dueLast = dueLast + 1
    due[dueLast] = thread
    return
  end
  local i = pendingCount + 1
  pendingCount = i
  while i > 1 do
    local parent = floor(i / 2)
    local other = pending[parent]
    local otherWakeup = other.wakeup
    if wakeup > otherWakeup or (wakeup == otherWakeup and order > other.queueOrder) then
      break
    end
    pending[i] = other
    i = parent
  end
  pending[i] = thread
end

local function heapTop()
  local top = pending[1]
  local last = pending[pendingCount]
  pending[pendingCount] = nil
  local count = pendingCount - 1
  pendingCount = count
  if count > 0 then
    local wakeup, order = last.wakeup, last.queueOrder
    local i = 1
    while true do
      local child = 2 * i
      if child > count then
        break
      end
      local a = pending[child]
      if child < count then
        local b = pending[child + 1]
        if b.wakeup < a.wakeup or (b.wakeup == a.wakeup and b.queueOrder < a.queueOrder) then
          child = child + 1
          a = b
        end
      end
      local childWakeup = a.wakeup
      if childWakeup > wakeup or (childWakeup == wakeup and a.queueOrder > order) then
        break
      end
      pending[i] = a
      i = child
    end
    pending[i] = last
  end
  return top
end

-- The earliest waiting thread, or nil.
local function earliest()
  local first = dueLast >= dueFirst and due[dueFirst] or nil
  if pendingCount > 0 and (first == nil or earlier(pending[1], first)) then
    return pending[1]
  end
  return first
end

local function takeEarliest()
  local top
  if dueLast >= dueFirst and (pendingCount == 0 or earlier(due[dueFirst], pending[1])) then
    top = due[dueFirst]
    due[dueFirst] = nil
    if dueFirst == dueLast then
      dueFirst, dueLast = 1, 0
    else
      dueFirst = dueFirst + 1
    end
  else
    top = heapTop()
  end
  top.queueOrder = 0
  pendingNotes[top] = nil
  return top
end

-- The waiting threads from the latest wakeup to the earliest, the order the note-off searches keep.
local function pendingLatestFirst()
  local list = {}
  for i = 1, pendingCount do
    list[i] = pending[i]
  end
  for i = dueFirst, dueLast do
    list[#list + 1] = due[i]
  end
  sort(list, function(a, b) return earlier(b, a) end)
  return list
end

-- What a thread without voices to release holds as its noteids; never written.
local noNoteIds = {}
-- What a parked coroutine yields when its thread's function has returned.
local finishedMark = {}
-- Parked coroutines, and how many are kept at most.
local idle = {}
local idleCount = 0
local IDLE_LIMIT = 64

-- The body of every pooled coroutine: runs its thread's function, then parks until given the next thread.
local function worker(thread)
  while true do
    thread.fun(thread.arg)
    thread = yield(finishedMark)
  end
end

-- Thread functions for other than one argument: the function and its packed arguments.
local function callPacked(packed)
  packed.fun(unpack(packed, 1, packed.n))
end

local function callAlone(fun)
  fun()
end

class "_Thread"
_Thread.current = false

-- A thread calling fun(arg). Eight fields, so its table takes the smallest hash part that holds them. co is
-- false before the first step, the coroutine while it runs or waits, and true once the function returned;
-- queueOrder is 0 while it is not queued.
local function makeThread(fun, arg, creator)
  if isNoteOn(creator) then
    creator = copy(creator)
  end
  local t = now()
  return setmetatable({creator = creator, birth = t, wakeup = t, noteids = noNoteIds, fun = fun, arg = arg,
                       co = false, queueOrder = 0}, _Thread)
end

function _Thread:__init(fun, creator)
  local made = makeThread(callAlone, fun, creator)
  for key, value in next, made do
    self[key] = value
  end
end

function _Thread:resume()
  _Thread.current = self
  local co = self.co
  if co == true then
    error("cannot resume dead coroutine", 0)
  end
  if not co then
    if idleCount > 0 then
      co = idle[idleCount]
      idle[idleCount] = nil
      idleCount = idleCount - 1
    else
      co = create(worker)
    end
    self.co = co
  end
  local ok, message = resume(co, self)
  if not ok then
    if type(message) == "string" and not message:find(":%d") then
      local info = getinfo(co, 1, "Sl")
      if info ~= nil and info.currentline ~= nil and info.currentline >= 0 then
        message = info.short_src .. ":" .. info.currentline .. " " .. message
      end
    end
    error(message, 0)
  end
  if message == finishedMark then
    self.co = true
    self.fun, self.arg = nil, nil
    if idleCount < IDLE_LIMIT then
      idleCount = idleCount + 1
      idle[idleCount] = co
    end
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

function _Thread:addNoteId(id)
  local ids = self.noteids
  if ids == noNoteIds then
    ids = {}
    self.noteids = ids
  end
  ids[#ids + 1] = id
end

function _Thread:releasePendingVoices()
  local ids = self.noteids
  if ids == noNoteIds then
    return
  end
  self.noteids = noNoteIds
  for i = 1, #ids do
    releaseVoice(ids[i])
  end
end

function _Thread:setCreator(e)
  self.creator = e
  if self.queueOrder ~= 0 then
    pendingNotes[self] = isNoteOn(e) or nil
  end
  if e == nil or (type(e) == "table" and #e > 0) then
    self:releasePendingVoices()
  end
end

function _Thread:isNoteHeld()
  return isNoteOn(self.creator)
end

function _Thread.processUntil(endTime)
  while true do
    local first = earliest()
    if first == nil or not (first.wakeup < endTime) then
      break
    end
    local thread = takeEarliest()
    if thread.wakeup > now() then
      setTime(manager, thread.wakeup)
    end
    thread:resume()
    if thread.co == true and isNoteOn(thread.creator) then
      finishedNotes[#finishedNotes + 1] = thread
    end
  end
end

local function newThread(fun, ...)
  local count = select("#", ...)
  local creator = _Thread.current or nil
  if count == 1 then
    return makeThread(fun, (...), creator)
  elseif count == 0 then
    return makeThread(callAlone, fun, creator)
  end
  local packed = {...}
  packed.fun, packed.n = fun, count
  return makeThread(callPacked, packed, creator)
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
  queue(thread, true)
  return thread
end

-- fun(arg) in a new thread due in the given number of samples (at least 1), as a thread that waits that
-- long before its first step; its coroutine is taken only when it runs.
function _Thread.after(samples, fun, arg)
  local thread = makeThread(fun, arg, _Thread.current or nil)
  if not (samples > 1) then
    samples = 1
  end
  thread.wakeup = now() + samples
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

local function handleEvent(e)
  MidiState.instance:process(e, now())
  _onEvent(e)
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
  queue(makeThread(handleEvent, e, e), true)
end

local function matches(thread, note, id)
  local creator = thread.creator
  return isNoteOn(creator) and creator.note == note and creator.id == id
end

-- A note-off releases the first thread bound to its note-on: one that still runs is unbound, a finished
-- one forgotten, and one waiting for the release resumes at once, before the note-off's own handler.
MidiState.instance.noteDepressed = function(note, id)
  assert(id ~= nil)
  -- The bound waiting thread that wakes up last, as the list of waiting threads kept in wakeup order gave it.
  local found
  for thread in next, pendingNotes do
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
