-- vyr.class_compat: a plain-Lua class system. require("vyr.class_compat")("Point") makes the global Point: a
-- callable constructor table whose fields are the class's methods. No inheritance: a second argument is
-- ignored.

-- Scripts written for a runtime with a foreign-function module ask for it; here there is none.
pcall(require, "ffi")

return function(name)
  local class = {}
  class.__typename = name
  class.__index = class
  class.__factory = function()
    return setmetatable({}, class)
  end
  class.__init = function()
  end
  class.new = function(...)
    local instance = class.__factory()
    instance:__init(...)
    return instance
  end
  -- Reads and writes go to the class table, getmetatable answers it (so the constructor's metatable cannot be
  -- replaced), and calling the constructor is new.
  local constructor = setmetatable({}, {
    __index = class,
    __newindex = class,
    __metatable = class,
    __call = function(_, ...)
      return class.new(...)
    end,
  })
  rawset(_G, name, constructor)
end
