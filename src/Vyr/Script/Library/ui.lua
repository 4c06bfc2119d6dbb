-- vyr.ui: the script's interface on its main panel: widget constructors (only while the main chunk runs),
-- grid placement, size, background, key colours and the performance-view switch.
local type, error, pairs, ipairs, tostring, rawget = type, error, pairs, ipairs, tostring, rawget
local manager = __LuaManager
local mainPanel = __mainPanel

local StandardWidth = 720
local Margin = 5
local NumColumns = 6
local ColWidth = StandardWidth / NumColumns
local InnerColWidth = ColWidth - 2 * Margin
local RowHeight = 20

local canCreateWidgets = true
local __allParamNames__ = {}
local warnOrAssert
if (__SCRIPT_API_VERSION__ or 0) < 11 then
  warnOrAssert = warning
else
  warnOrAssert = assert
end
local kNamePattern = "^[%a:_][%w_:.]*$"

local widgets = {
  Button = {native = "_PushButton", count = 1},
  OnOffButton = {native = "_OnOffButton", count = 2, parameter = true},
  Knob = {native = "_FloatKnob", integer = "_IntKnob", count = 4, integerAt = 5, parameter = true},
  Slider = {native = "_FloatSlider", integer = "_IntSlider", count = 5, integerAt = 5, parameter = true},
  NumBox = {native = "_FloatSpinner", integer = "_IntSpinner", count = 4, integerAt = 5, parameter = true},
  Menu = {native = "_Menu", count = 3, parameter = true},
  MultiStateButton = {native = "_MultiStateButton", count = 3, parameter = true},
  Label = {native = "_Label", count = 1},
  Image = {native = "_Image", count = 1},
  SVG = {native = "_SVG", count = 1},
  XY = {native = "_XY", count = 3},
  AudioMeter = {native = "_AudioMeter", count = 5},
  Viewport = {native = "_Viewport", count = 1, container = true},
  WaveView = {native = "_WaveView", count = 1, container = true},
  Panel = {native = "_Panel", count = 1, container = true},
  Table = {native = "_FloatTable", integer = "_IntTable", count = 5, integerAt = 6, nameCheckOnly = true},
  FileSelector = {native = "_FileSelector", count = 1},
  DnDArea = {native = "_DnDArea", count = 1},
}

local panelMethods = {"Button", "OnOffButton", "Knob", "Slider", "NumBox", "Menu", "Image", "Label", "Panel",
                      "Viewport", "WaveView", "Table", "XY", "DnDArea", "AudioMeter", "FileSelector",
                      "MultiStateButton"}

local function positional(kind, first, ...)
  if type(first) == "table" then
    local options = first
    local args = {}
    for i = 1, #options do
      args[i] = options[i]
    end
    if (kind == "Menu" or kind == "MultiStateButton") and args[2] == nil then
      args[2] = {"--"}
    end
    return args, options
  end
  return {first, ...}, nil
end

-- The native arguments after the defaults of the public constructor.
local function nativeArguments(kind, args)
  if kind == "OnOffButton" then
    return {args[1], args[2]}
  elseif kind == "Menu" or kind == "MultiStateButton" then
    return {args[1], args[2] or {}, args[3] or 1}
  elseif kind == "Slider" then
    local vertical = args[6]
    if vertical == nil then vertical = false end
    return {args[1], args[2], args[3], args[4], vertical}
  elseif kind == "XY" then
    return {"XY_" .. tostring(args[1]) .. "_" .. tostring(args[2]), args[1], args[2]}
  elseif kind == "AudioMeter" then
    local vertical, bus, useOutput = args[3], args[4], args[5]
    if vertical == nil then vertical = true end
    if useOutput == nil then useOutput = true end
    return {args[1], args[2], vertical, bus or 0, useOutput}
  elseif kind == "Panel" or kind == "Viewport" or kind == "WaveView" then
    return {args[1] or ""}
  end
  return args
end

local addFactoryMethods

-- Makes a widget of that kind in the container; `level` is the stack level of the script line that called.
local function create(kind, container, level, ...)
  if not canCreateWidgets then
    error("Widget creation outside the main script chunk is not allowed.", level + 1)
  end
  local spec = widgets[kind]
  local args, options = positional(kind, ...)
  local name = args[1]
  if spec.parameter or spec.nameCheckOnly then
    warnOrAssert(type(name) == "string" and name:find(kNamePattern) ~= nil,
                 "'" .. tostring(name) .. "' is not a valid parameter name", level + 1)
    if spec.parameter then
      if __allParamNames__[name] then
        error("parameter name already in use", level + 1)
      end
      __allParamNames__[name] = true
    end
  end
  if kind == "OnOffButton" then
    if args[2] == nil then
      args[2] = false
    elseif type(args[2]) ~= "boolean" then
      error("no default value provided", level + 1)
    end
  end
  local native = spec.native
  if spec.integer and args[spec.integerAt] then
    native = spec.integer
  end
  local constructor = rawget(_G, native)
  if constructor == nil then
    error(kind .. " widgets are not available yet", level + 1)
  end
  local nativeArgs = nativeArguments(kind, args)
  local widget = constructor(unpack(nativeArgs, 1, spec.count))
  if kind == "Image" then
    widget.image = args[1]
  elseif kind == "SVG" then
    widget.svg = args[1]
  elseif kind == "XY" then
    widget.param1 = args[1]
    widget.param2 = args[2]
  end
  container:__add(widget)
  if spec.container then
    addFactoryMethods(widget)
  end
  if options ~= nil then
    for key, value in pairs(options) do
      if type(key) == "string" then
        widget[key] = value
      end
    end
  end
  return widget
end

addFactoryMethods = function(container)
  for _, kind in ipairs(panelMethods) do
    -- Not tail calls: the errors name the script line two levels up.
    container[kind] = function(self, ...)
      local widget = create(kind, self, 2, ...)
      return widget
    end
  end
end

for kind in pairs(widgets) do
  _G[kind] = function(...)
    local widget = create(kind, mainPanel, 2, ...)
    return widget
  end
end

function _disableWidgetCreation()
  canCreateWidgets = false
end

function setKeyColour(note, colour)
  manager:setKeyColour(note, colour)
end

function resetKeyColour(note)
  manager:resetKeyColour(note)
end

function setHeight(h)
  mainPanel.height = h
end

function setSize(w, h)
  mainPanel.size = {w, h}
end

function moveControl(widget, xcol, yrow)
  assert(widget ~= nil, "widget is nil", 2)
  assert(xcol > 0, "xcol should be greater than 0", 2)
  assert(yrow > 0, "yrow should be greater than 0", 2)
  widget.pos = {Margin + (xcol - 1) * ColWidth, Margin + (yrow - 1) * (RowHeight + Margin)}
end

function setBackground(path)
  mainPanel.backgroundImage = path
end

function setBackgroundColour(colour)
  mainPanel.backgroundColour = colour
end

function makePerformanceView()
  manager:setHasProgramUI(true)
end

if mainPanel ~= nil then
  addFactoryMethods(mainPanel)
  mainPanel.backgroundColour = "00000000"
end
