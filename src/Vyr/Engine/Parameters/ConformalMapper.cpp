#include "Vyr/Engine/Parameters/ConformalMapper.h"

#include <cmath>

namespace vyr
{
namespace
{
float ConformalP(ParameterRange range, float c) noexcept
{
    return (range.max - c) / (range.min + range.max - 2.0f * c);
}

float ConformalQ(ParameterRange range, float c) noexcept
{
    return (c - range.min) * (range.max - range.min) / (range.min + range.max - 2.0f * c);
}
} // namespace

ConformalMapper::ConformalMapper(ParameterRange range, float midpoint) noexcept
    : ParameterMapper(range), p_(ConformalP(range, midpoint)), q_(ConformalQ(range, midpoint))
{
}

void ConformalMapper::Map(const ParameterOwner*, float& value) const
{
    const double x = static_cast<float>(static_cast<double>(value) / p_);
    float mapped = static_cast<float>(x * q_ / (1.0 - x)) + range_.min;
    if (std::isnan(mapped) || mapped < range_.min)
        mapped = range_.min;
    else if (mapped > range_.max)
        mapped = range_.max;
    value = mapped;
}

void ConformalMapper::Unmap(const ParameterOwner*, float& value) const
{
    const float d = value - range_.min;
    float position = static_cast<float>(p_ * d / (d + q_));
    if (std::isnan(position) || position < 0.0f)
        position = 0.0f;
    else if (position > 1.0f)
        position = 1.0f;
    value = position;
}
} // namespace vyr
