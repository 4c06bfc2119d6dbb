#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** Logarithmic on each side of 0 over (-M, M): position 0.5 is 0, and the distance from the middle maps
    logarithmically (with offset o) to the magnitude. */
class BipolarLogMapper : public ParameterMapper
{
public:
    BipolarLogMapper(float maximum, float offset) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

private:
    double logOffset_;
    double logSpan_;
    double offset_;
};
} // namespace vyr
