#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** Bilinear over (a, b) through the midpoint value c: Map(0) = a, Map(0.5) = c, Map(1) = b. Results are
    clamped to the range (NaN gives a for Map, 0 for Unmap). */
class ConformalMapper : public ParameterMapper
{
public:
    ConformalMapper(ParameterRange range, float midpoint) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

private:
    double p_;
    double q_;
};
} // namespace vyr
