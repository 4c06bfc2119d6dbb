#pragma once

// The rotary speakers register their parameters from tables of rows: one description per row, in the
// table's order (the order fixes the ids).

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"

#include <cstdint>

namespace vyr
{
enum class RotaryParameterKind
{
    Float,
    Int,
    Bool
};

struct RotaryParameterRow
{
    const char* name;
    const char* displayName;
    RotaryParameterKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    ParameterUnit unit;
    /** An int's labels (labelCount of them; past the last the text is empty), or null. */
    const char* const* labels;
    std::int32_t labelCount;
    /** An int shown as a menu; a float on a logarithmic mapper with logOffset. */
    bool special;
    float logOffset = 0.0f;
    /** Shown as "%1 m" with two decimals. */
    bool metres = false;
};

/** Adds the row's description to the registry under the owner type. Threads: start-up. */
ParameterId RegisterRotaryParameter(const RotaryParameterRow& row, const char* ownerType);
} // namespace vyr
