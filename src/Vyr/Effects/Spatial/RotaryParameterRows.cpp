/*
 * Turns one row of a parameter table into a typed description and adds it to the shared
 * ParameterRegistry, returning the id that Add gives. The row's kind picks one of three paths;
 * bool and int return early, and what remains is treated as a float. Display name and owner type
 * are set on each path, while the row's other fields are read only where the kind uses them.
 */
#include "Vyr/Effects/Spatial/RotaryParameterRows.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/ParameterTextHelpers.h"

namespace vyr
{
ParameterId RegisterRotaryParameter(const RotaryParameterRow& row, const char* ownerType)
{
    auto& registry = ParameterRegistry::Instance();
    if (row.kind == RotaryParameterKind::Bool)
    {
        ParameterDescription<bool> description(row.name, row.defaultValue != 0.0f);
        description.displayName = row.displayName;
        description.ownerType = ownerType;
        return registry.Add(description);
    }
    if (row.kind == RotaryParameterKind::Int)
    {
        // Rows hold their numbers as floats, so the casts drop any fraction: 2.9 would register as
        // 2.
        ParameterDescription<std::int32_t> description(
            row.name, static_cast<std::int32_t>(row.defaultValue),
            IntParameterRange{static_cast<std::int32_t>(row.minimum),
                              static_cast<std::int32_t>(row.maximum)});
        description.displayName = row.displayName;
        description.ownerType = ownerType;
        if (row.labels != nullptr)
        {
            const char* const* labels = row.labels;
            const std::int32_t count = row.labelCount;
            // The lambda keeps the label pointer and count, not the row, so the label array must
            // outlive the registered description. With 3 labels, values 0 to 2 give text, and -1
            // or 3 gives an empty string.
            description.valueToText = [labels, count](ParameterOwner*, const std::int32_t& value)
            { return value >= 0 && value < count ? String(labels[value]) : String(""); };
        }
        if (row.special)
            description.widgetKind = ParameterWidget::OptionList;
        return registry.Add(description);
    }
    ParameterDescription<float> description(row.name, ParameterRange{row.minimum, row.maximum}, row.unit,
                                            nullptr, row.defaultValue);
    description.displayName = row.displayName;
    description.ownerType = ownerType;
    if (row.special)
        description.SetLogMapper({row.minimum, row.maximum}, row.logOffset);
    if (row.metres)
        description.valueToText = [](ParameterOwner*, const float& value)
        { return ParameterText::Format("%1 m", value, 2); };
    return registry.Add(description);
}
} // namespace vyr
