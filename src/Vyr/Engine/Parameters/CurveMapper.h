#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** A point (normalised position, value) that a curve mapper passes through. */
struct CurvePoint
{
    float x = 0.5f;
    float y = 0.5f;
};

/** A power curve: v = min + (max - min) * n^e. Over a range symmetric about 0 (min = -max) the curve is
    mirrored about the middle position, so 0.5 maps to 0. */
class CurveMapper : public ParameterMapper
{
public:
    /** Curve c in (-1, 1): e = -log2(0.5 - 0.5 c); 0 is linear, 0.5 gives e = 2. */
    CurveMapper(ParameterRange range, float curve) noexcept;
    /** The exponent for which Map(point.x) = point.y. */
    CurveMapper(ParameterRange range, CurvePoint point) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

    float GetExponent() const noexcept { return exponent_; }

private:
    float exponent_;
    float inverseExponent_;
    bool symmetric_;
};
} // namespace vyr
