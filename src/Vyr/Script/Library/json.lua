-- vyr.json: JSON text for scripts (saved data, data files), over dkjson (above this adapter in the module
-- text). encode(value) gives text; decode(text) gives the value and raises on text that is not JSON.
local error, type = error, type
local json = {}

function json.encode(value)
  local text, message = dkjson.encode(value)
  if text == nil then
    error(message or "cannot encode value as JSON", 2)
  end
  return text
end

function json.decode(text)
  if type(text) ~= "string" then
    error("JSON text should be a string", 2)
  end
  local value, _, message = dkjson.decode(text)
  if message ~= nil then
    error(message, 2)
  end
  return value
end

json.null = dkjson.null

return json
