-- vyr.ui: the script's interface on its main panel: widget constructors (only while the main chunk runs),
-- grid placement, size, background, key colours and the performance-view switch.
local type, error, pairs, tostring = type, error, pairs, tostring
local manager = __LuaManager
local mainPanel = __mainPanel

local creationAllowed = true
local usedNames = {}
local kNamePattern = "^[%a:_][%w_:.]*$"
local kMargin, kColumnWidth, kRowHeight = 5, 120, 20

-- Constructor name -> native constructors (the integer variant second), and whether it makes a parameter.
local widgets = {
  Button = {native = "_PushButton"},
  OnOffButton = {native = "_OnOffButton", parameter = true},
  Knob = {native = "_FloatKnob", integer = "_IntKnob", parameter = true},
  Slider = {native = "_FloatSlider", integer = "_IntSlider", parameter = true},
  NumBox = {native = "_FloatSpinner", integer = "_IntSpinner", parameter = true},
  Menu = {native = "_Menu", parameter = true},
  MultiStateButton = {native = "_MultiStateButton", parameter = true},
  Label = {native = "_Label"},
  Image = {native = "_Image"},
  SVG = {native = "_SVG"},
  XY = {native = "_XY"},
  AudioMeter = {native = "_AudioMeter"},
  Viewport = {native = "_Viewport"},
  WaveView = {native = "_WaveView"},
  Panel = {native = "_Panel"},
  Table = {native = "_FloatTable", integer = "_IntTable", nameCheckOnly = true},
  FileSelector = {native = "_FileSelector"},
  DnDArea = {native = "_DnDArea"},
}

local panelMethods = {"Button", "OnOffButton", "Knob", "Slider", "NumBox", "Menu", "Image", "Label", "Panel",
                      "Viewport", "WaveView", "Table", "XY", "DnDArea", "AudioMeter", "FileSelector",
                      "MultiStateButton"}

local function checkName(name, level)
  if type(name) == "string" and name:find(kNamePattern) then
    return true
  end
  local message = "'" .. tostring(name) .. "' is not a valid parameter name"
  if (__SCRIPT_API_VERSION__ or 0) >= 11 then
    error(message, level + 1)
  end
  warning(false, message, level + 1)
  return true
end

local function arguments(kind, first, ...)
  if type(first) == "table" then
    local options = first
    local positional = {}
    for i = 1, #options do
      positional[i] = options[i]
    end
    if (kind == "Menu" or kind == "MultiStateButton") and positional[2] == nil then
      positional[2] = {"--"}
    end
    return positional, options
  end
  return {first, ...}, nil
end

-- Makes a widget of that kind on the panel; `level` is the stack level of the script line that called.
local function create(kind, panel, level, ...)
  if not creationAllowed then
    error("Widget creation outside the main script chunk is not allowed.", level + 1)
  end
  local spec = widgets[kind]
  local args, options = arguments(kind, ...)
  local name = args[1]
  if kind == "OnOffButton" then
    if args[2] == nil then
      args[2] = false
    elseif type(args[2]) ~= "boolean" then
      error("no default value provided", level + 1)
    end
  elseif kind == "Menu" or kind == "MultiStateButton" then
    args[2] = args[2] or {}
    args[3] = args[3] or 1
  end
  if spec.parameter or spec.nameCheckOnly then
    checkName(name, level + 1)
    if spec.parameter then
      if usedNames[name] then
        error("parameter name already in use", level + 1)
      end
    end
  end
  local native = spec.native
  if spec.integer and ((kind == "Table" and args[6]) or (kind ~= "Table" and args[5])) then
    native = spec.integer
  end
  local constructor = rawget(_G, native)
  if constructor == nil then
    error(kind .. " widgets are not available yet", level + 1)
  end
  if spec.parameter then
    usedNames[name] = true
  end
  local widget = constructor(unpack(args, 1, 6))
  panel:__add(widget)
  if options ~= nil then
    for key, value in pairs(options) do
      if type(key) == "string" then
        widget[key] = value
      end
    end
  end
  return widget
end

local function addPanelMethods(panel)
  for _, kind in ipairs(panelMethods) do
    panel[kind] = function(self, ...) return create(kind, self, 2, ...) end
  end
end

for kind in pairs(widgets) do
  _G[kind] = function(...) return create(kind, mainPanel, 2, ...) end
end

function _disableWidgetCreation()
  creationAllowed = false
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
  assert(type(xcol) == "number" and xcol > 0, "xcol should be greater than 0", 2)
  assert(type(yrow) == "number" and yrow > 0, "yrow should be greater than 0", 2)
  widget.pos = {kMargin + (xcol - 1) * kColumnWidth, kMargin + (yrow - 1) * (kRowHeight + kMargin)}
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
  addPanelMethods(mainPanel)
  mainPanel.backgroundColour = "00000000"
end
