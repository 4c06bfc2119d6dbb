-- vyr.AsyncUpdater: a coalescing delayed call. Triggers while one is pending do nothing, so a burst of
-- triggers within the delay gives one call.
class "AsyncUpdater"

function AsyncUpdater:__init(callback)
  self.trigged = false
  self.callback = callback
end

function AsyncUpdater:trigger(timeToWait)
  if self.trigged then
    return
  end
  self.trigged = true
  -- Outside a script thread there is nothing to wait in: the call comes at once.
  if _Thread.current then
    wait(timeToWait)
  end
  self.callback()
  self.trigged = false
end
