-- vyr.wrapper: the functions the runtime calls, routed to the handlers script authors write. A handler a
-- script leaves out passes its events through unchanged.
require "vyr.thread"
local json = require "vyr.json"
local type, error = type, error

onInit = nil
onEvent = nil
onNote = nil
onRelease = nil
onController = nil
onProgramChange = nil
onPitchBend = nil
onAfterTouch = nil
onPolyAfterTouch = nil
onLoad = nil
onSave = nil
onAsync = nil
onTransport = nil

local handlers = {
  [144] = function(e) if onNote then onNote(e) else postEvent(e) end end,
  [128] = function(e) if onRelease then onRelease(e) else postEvent(e) end end,
  [176] = function(e) if onController then onController(e) else postEvent(e) end end,
  [224] = function(e) if onPitchBend then onPitchBend(e) else postEvent(e) end end,
  [192] = function(e) if onProgramChange then onProgramChange(e) else postEvent(e) end end,
  [160] = function(e) if onPolyAfterTouch then onPolyAfterTouch(e) else postEvent(e) end end,
  [208] = function(e) if onAfterTouch then onAfterTouch(e) else postEvent(e) end end,
}

-- Completion functions by command id.
local callbacks = {}

function _processEvent(e)
  _Thread.processEvent(e)
end

function _processUntil(endTime)
  _Thread.processUntil(endTime)
end

function _onEvent(e)
  if onEvent then
    onEvent(e)
    return
  end
  local handler = handlers[e.type]
  if handler then
    handler(e)
  else
    postEvent(e)
  end
end

function _onInit()
  if onInit then
    onInit()
  end
end

function _onLoad(text)
  if onLoad then
    onLoad(json.decode(text))
  end
end

function _onSave()
  if onSave then
    local value = onSave()
    local kind = type(value)
    if kind == "table" or kind == "string" or kind == "number" or kind == "boolean" then
      return json.encode(value)
    end
  end
  return nil
end

function _onTransport(playing)
  if onTransport then
    _run(onTransport, playing)
  end
end

function __registerAsyncCallback(cmd, callback)
  if cmd == nil then
    error("null command", 3)
  end
  if type(callback) == "function" then
    callbacks[cmd.id] = callback
  end
end

function _onAsync(cmd)
  local callback = callbacks[cmd.id]
  if callback then
    _spawn(callback, cmd)
  end
  callbacks[cmd.id] = nil
end

function wait(ms)
  _wait(ms2samples(ms))
end

function waitForRelease()
  _waitForRelease()
end
