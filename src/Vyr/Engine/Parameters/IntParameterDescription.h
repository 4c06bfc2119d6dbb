#pragma once

#include "Vyr/Engine/Parameters/ParameterDescriptionCommon.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace vyr
{
class ParameterModulationType;

/** One option of an int option list. */
struct ParameterEntry
{
    int32_t value = 0;
    String name;
};

/** An int parameter: range, display unit, and optionally a list of named options. */
template <>
class ParameterDescription<int32_t> : public ParameterDescriptionCommon<int32_t>
{
public:
    ParameterDescription(const String& parameterName, int32_t defaultParameterValue, IntParameterRange range,
                         ParameterUnit displayUnit = ParameterUnit::Generic, bool readOnly = false,
                         bool elementHeld = false);
    /** Without a range (min 1, max 0). */
    ParameterDescription(const String& parameterName, int32_t defaultParameterValue,
                         ParameterUnit displayUnit = ParameterUnit::Generic, bool readOnly = false,
                         bool elementHeld = false);

    String ValueToText(ParameterOwner* element, const int32_t& value) const override;
    bool TextToValue(ParameterOwner* element, const String& text, int32_t& value) const override;

    /** TextToValue for text a user typed: a parsed value outside a bounded description's range is clamped
        into it. */
    bool TextToClampedValue(ParameterOwner* element, const String& text, int32_t& value) const;

    /** Makes the filled entries an option list: the range becomes the smallest to the largest entry value,
        the widget an option list, and the formatter and parser those of the options (each with its own
        copy of the names). Without entries nothing changes. Returns the description, so that a registration
        can pass it straight on. Threads: while the description is being built. */
    ParameterDescription& setupEnum();

    IntParameterRange GetRange() const noexcept { return IntParameterRange{min, max}; }
    bool HasRange() const noexcept { return min <= max; }

    /** min greater than max: no range. */
    int32_t min;
    int32_t max;
    int32_t step = 1;
    ParameterUnit unit;
    std::shared_ptr<ParameterModulationType> modulationType;
    /** 1 when values pushed into the modulation holder multiply the value, 0 when they add. */
    int32_t multiplicative = 0;
    /** The options, in order (consecutive values from min for option lists). */
    std::vector<ParameterEntry> entries;
};

/** Replaces the description's options by (0, labels[0]) ... (count - 1, labels[count - 1]) and makes them an
    option list (setupEnum). Threads: while the description is being built. */
ParameterDescription<int32_t>& MakeEnumEntries(ParameterDescription<int32_t>& description, const char* const* labels,
                                               int32_t count);

/** An option list of the labels, values 0 to count - 1, with a display name (none: the name shows).
    Threads: start-up registration. */
ParameterDescription<int32_t> MakeOptionListDescription(const char* name, const char* displayName,
                                                        int32_t defaultValue,
                                                        std::initializer_list<const char*> labels);
} // namespace vyr
