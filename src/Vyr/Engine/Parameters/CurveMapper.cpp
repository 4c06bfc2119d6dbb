#include "Vyr/Engine/Parameters/CurveMapper.h"

#include <cmath>

namespace vyr
{
CurveMapper::CurveMapper(ParameterRange range, float curve) noexcept
    : ParameterMapper(range), symmetric_(range.min == -range.max)
{
    const float logHalfShape = std::log(0.5f - 0.5f * curve);
    exponent_ = -1.442695f * logHalfShape;
    inverseExponent_ = -0.6931472f / logHalfShape;
}

CurveMapper::CurveMapper(ParameterRange range, CurvePoint point) noexcept
    : ParameterMapper(range), symmetric_(range.min == -range.max)
{
    exponent_ = std::log((point.y - range.min) / (range.max - range.min)) / std::log(point.x);
    inverseExponent_ = 1.0f / exponent_;
}

void CurveMapper::Map(const ParameterOwner*, float& value) const
{
    if (!symmetric_)
    {
        value = range_.min + (range_.max - range_.min) * std::pow(value, exponent_);
        return;
    }
    const float bipolar = 2.0f * value - 1.0f;
    value = bipolar >= 0.0f ? std::pow(bipolar, exponent_) * range_.max : std::pow(-bipolar, exponent_) * range_.min;
}

void CurveMapper::Unmap(const ParameterOwner*, float& value) const
{
    if (!symmetric_)
    {
        value = std::pow((value - range_.min) / (range_.max - range_.min), inverseExponent_);
        return;
    }
    const float bipolar = value >= 0.0f ? std::pow(value / range_.max, inverseExponent_)
                                        : -std::pow(value / range_.min, inverseExponent_);
    value = 0.5f * bipolar + 0.5f;
}
} // namespace vyr
