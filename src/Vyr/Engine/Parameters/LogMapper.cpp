/*
 * Maps normalised values so that equal steps multiply the offset value by equal factors, using
 * logarithms computed once in the constructor. Both range ends plus the offset must be above 0.
 */
#include "Vyr/Engine/Parameters/LogMapper.h"

#include <cmath>

namespace vyr
{
LogMapper::LogMapper(ParameterRange range, float offset) noexcept
    : ParameterMapper(range),
      logMin_(std::log(static_cast<double>(range.min) + offset)),
      logMax_(std::log(static_cast<double>(range.max) + offset)),
      logSpan_(logMax_ - logMin_),
      offset_(offset)
{
}

void LogMapper::Map(const ParameterOwner*, float& value) const
{
    // With 20 to 20000 and offset 0, 0.5 gives about 632.5.
    value = static_cast<float>(std::exp(static_cast<double>(value) * logSpan_ + logMin_)) - static_cast<float>(offset_);
}

void LogMapper::Unmap(const ParameterOwner*, float& value) const
{
    value = static_cast<float>((std::log(static_cast<double>(value) + offset_) - logMin_) / logSpan_);
}
} // namespace vyr
