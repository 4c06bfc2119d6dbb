/*
 * Shared helpers for the colour effects: some bring values from older documents into a parameter's
 * range, the others build and register parameter descriptions. The loading helpers look the range
 * up in the registry by id, so a parameter has to be registered before its values can be bounded.
 */
#include "Vyr/Effects/Colour/ColourParameters.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/XmlAttributes.h"

namespace vyr
{
// An id without a float description, or one without a range, gives the value back unchanged. With
// a range of -1 to 1, 1.5 becomes 1.
float HeldInParameterRange(ParameterId id, float value)
{
    const auto* description = ParameterRegistry::Instance().FindFloat(id);
    if (description == nullptr || !description->HasRange())
        return value;
    return HeldInRange(value, description->min, description->max);
}

// Returns false, with the parameter untouched, when the attribute yields no value.
bool LoadLegacyFloatInRange(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                            ParameterId id)
{
    const std::optional<float> value = XmlGetOptionalFloat(node, attribute);
    if (!value)
        return false;
    element.SetParameter(id, HeldInParameterRange(id, *value));
    return true;
}

ParameterId RegisterColourFloat(const char* name, const char* displayName, ParameterRange range,
                                float defaultValue, ParameterUnit unit, const char* owner, bool logarithmic)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    // Null for the display name or the owner keeps what the description was constructed with.
    if (displayName != nullptr)
        description.displayName = displayName;
    if (owner != nullptr)
        description.ownerType = owner;
    if (logarithmic)
        description.SetLogMapper(range);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterColourOptions(const char* name, const char* displayName, std::int32_t defaultValue,
                                  const char* const* labels, std::int32_t count, const char* owner)
{
    // The values are label indices, so three labels give the range 0 to 2. The count has to match
    // the labels, and the default has to be one of their indices.
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{0, count - 1});
    if (displayName != nullptr)
        description.displayName = displayName;
    if (owner != nullptr)
        description.ownerType = owner;
    MakeEnumEntries(description, labels, count);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterColourBool(const char* name, const char* displayName, bool defaultValue,
                               const char* owner)
{
    ParameterDescription<bool> description(name, defaultValue);
    if (displayName != nullptr)
        description.displayName = displayName;
    if (owner != nullptr)
        description.ownerType = owner;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace vyr
