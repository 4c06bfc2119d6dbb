/*
 * Builds an enumerated integer parameter from a list of labels and turns a value back into its
 * label; the position in the list is the stored value in both directions.
 */
#include "Vyr/Effects/Filters/FilterModes.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

namespace vyr
{
ParameterId RegisterFilterMode(const char* ownerType, std::span<const char* const> labels,
                               String (*toText)(ParameterOwner*, const std::int32_t&))
{
    ParameterDescription<std::int32_t> mode(
        "Mode", 0, IntParameterRange{0, static_cast<std::int32_t>(labels.size()) - 1});
    mode.ownerType = ownerType;
    // Each label's position becomes its value, so reordering or inserting labels changes what a
    // stored number means.
    for (std::size_t i = 0; i < labels.size(); ++i)
        mode.entries.push_back({static_cast<std::int32_t>(i), String(labels[i])});
    mode.setupEnum();
    mode.valueToText = toText;
    return ParameterRegistry::Instance().Register(mode);
}

String FilterModeLabel(std::span<const char* const> labels, std::int32_t value)
{
    if (value < 0 || static_cast<std::size_t>(value) >= labels.size())
        return String("");
    return String(labels[static_cast<std::size_t>(value)]);
}
} // namespace vyr
