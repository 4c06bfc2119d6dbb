-- vyr.utils: print and assert as scripts expect them, table helpers, warnings, and pairs/ipairs/table.maxn
-- that also walk the engine's collection objects (userdata with __pairs/__ipairs members).
local getinfo = debug.getinfo
local luaPairs, luaIpairs, luaMaxn = pairs, ipairs, table.maxn
local type, tostring, select, error, rawget, pcall = type, tostring, select, error, rawget, pcall
local concat, format = table.concat, string.format
local manager = __LuaManager

function table.tostring(t)
  local parts = {}
  for key, value in luaPairs(t) do
    parts[#parts + 1] = tostring(key) .. "=" .. tostring(value) .. " "
  end
  return concat(parts)
end

function table.copy(t)
  local copy = {}
  for key, value in luaPairs(t) do
    copy[key] = value
  end
  return copy
end

local function describe(value)
  local kind = type(value)
  if kind == "nil" then
    return "nil"
  elseif kind == "boolean" then
    return value and "true" or "false"
  elseif kind == "table" then
    if type(rawget(value, "type")) == "number" then
      return table.tostring(value)
    end
    return tostring(value)
  elseif kind == "userdata" then
    return tostring(value)
  elseif kind == "number" or kind == "string" then
    return value .. ""
  end
  return kind
end

function print(...)
  local parts = {}
  for i = 1, select("#", ...) do
    parts[#parts + 1] = describe((select(i, ...))) .. " "
  end
  parts[#parts + 1] = "\n"
  manager:println(concat(parts))
end

function table.print(t)
  if type(t) == "table" then
    print("{", table.tostring(t), "}")
  end
end

function print_table(t, printer, indent)
  printer = printer or print
  indent = indent or ""
  for key, value in luaPairs(t) do
    if type(value) == "table" then
      printer(indent .. tostring(key) .. ": table; ")
      print_table(value, printer, indent .. "  ")
    else
      local kind = type(value)
      local shown
      if kind == "boolean" then
        shown = value and "true" or "false"
      elseif kind == "number" or kind == "string" then
        shown = value
      else
        shown = kind
      end
      printer(indent .. tostring(key) .. ":" .. shown .. "  ")
    end
  end
end

function reverseMapping(t)
  local reversed = {}
  for key, value in luaPairs(t) do
    reversed[value] = key
  end
  return reversed
end

function assert(condition, message, level)
  if not condition then
    error(message or "error", (level or 1) + 1)
  end
end

function warning(condition, message, level)
  if condition then
    return
  end
  local prefix = "warning:"
  local info = getinfo((level or 1) + 1, "Sl")
  if info ~= nil and info.what ~= "C" and info.currentline ~= nil and info.currentline >= 0 then
    prefix = format("warning: [%s]:%d", info.short_src, info.currentline)
  end
  print(prefix, message)
end

local function member(object, name)
  local ok, value = pcall(function() return object[name] end)
  if ok then
    return value
  end
  return nil
end

function pairs(t)
  if type(t) == "table" then
    return luaPairs(t)
  elseif type(t) == "userdata" then
    local iterate = member(t, "__pairs")
    if iterate ~= nil then
      return iterate, t, 0
    end
  end
end

function ipairs(t)
  if type(t) == "table" then
    return luaIpairs(t)
  elseif type(t) == "userdata" then
    local iterate = member(t, "__ipairs")
    if iterate ~= nil then
      return iterate, t, 0
    end
  end
end

function table.maxn(t)
  if type(t) == "userdata" then
    return #t
  end
  return luaMaxn(t)
end
