#pragma once

// The registration steps the colour effects share: a float description with its display name, owner, unit
// and linear or logarithmic mapping, and an option list of labels from 0.

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
} // namespace tinyxml2

namespace vyr
{
class Element;

/** An older document's attribute, present and readable as a float, set as the parameter held within the
    parameter's range: the older formats did not bound them, and a value out of range would not load back to
    itself once saved (the loader bounds saved values). Answers whether it was set. */
bool LoadLegacyFloatInRange(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                            ParameterId id);
/** A value held within a float parameter's registered range (unchanged without one). */
float HeldInParameterRange(ParameterId id, float value);

/** Registers (marks registered) a float description; `logarithmic` installs one LogMapper over the range.
    A null owner leaves the owner type unset. Threads: start-up. */
ParameterId RegisterColourFloat(const char* name, const char* displayName, ParameterRange range,
                                float defaultValue, ParameterUnit unit, const char* owner,
                                bool logarithmic = false);
/** Registers an int option list of `count` labels, values 0 to count - 1. */
ParameterId RegisterColourOptions(const char* name, const char* displayName, std::int32_t defaultValue,
                                  const char* const* labels, std::int32_t count, const char* owner);
/** Registers a bool description. */
ParameterId RegisterColourBool(const char* name, const char* displayName, bool defaultValue,
                               const char* owner);
} // namespace vyr
