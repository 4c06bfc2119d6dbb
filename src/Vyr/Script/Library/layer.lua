-- vyr.layer: layer numbers from layer names.

-- The number (1-based, in the order of Program.layers) of the first layer shown under that name; nil when
-- none is or there is no program.
function findLayer(name)
  local program = rawget(_G, "Program")
  if program == nil then
    return nil
  end
  for i, layer in ipairs(program.layers) do
    if layer.displayName == name then
      return i
    end
  end
  return nil
end
