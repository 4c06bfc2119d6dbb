-- vyr.RandomCycle: random values 1 to length without immediate repeats. Each cycle draws every value once
-- (the first cycle after a reset holds only 1); a new cycle leaves out the value drawn last.
class "RandomCycle"

function RandomCycle:__init(length)
  self.length = length or 1
  self:reset()
end

function RandomCycle:reset()
  self.last = nil
  self.urn = {1}
end

function RandomCycle:gen()
  local urn = self.urn
  if #urn == 0 then
    for value = 1, self.length do
      if value ~= self.last then
        urn[#urn + 1] = value
      end
    end
  end
  local value = table.remove(urn, math.random(1, #urn))
  self.last = value
  return value
end
