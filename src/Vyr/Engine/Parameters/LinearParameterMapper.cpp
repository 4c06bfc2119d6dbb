/*
 * Converts between normalised values and a linear range, with the span computed once for mapping.
 */
#include "Vyr/Engine/Parameters/LinearParameterMapper.h"

namespace vyr
{
LinearParameterMapper::LinearParameterMapper(ParameterRange range) noexcept
    : ParameterMapper(range), span_(range.max - range.min)
{
}

void LinearParameterMapper::Map(const ParameterOwner*, float& value) const
{
    value = span_ * value + range_.min;
}

void LinearParameterMapper::MapBlock(const ParameterOwner*, float* values, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
        values[i] = span_ * values[i] + range_.min;
}

void LinearParameterMapper::Unmap(const ParameterOwner*, float& value) const
{
    // Inverse of Map: in a range of 20 to 120, 70 gives 50 / 100 = 0.5.
    value = (value - range_.min) / (range_.max - range_.min);
}
} // namespace vyr
