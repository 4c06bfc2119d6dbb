#pragma once

#include "Vyr/Engine/Parameters/ParameterMapper.h"

namespace vyr
{
/** Logarithmic: v = exp(n D + ln(min + o)) - o with D = ln(max + o) - ln(min + o). The offset o lets a
    range start at 0. */
class LogMapper : public ParameterMapper
{
public:
    LogMapper(ParameterRange range, float offset) noexcept;

    void Map(const ParameterOwner* element, float& value) const override;
    void Unmap(const ParameterOwner* element, float& value) const override;

private:
    double logMin_;
    double logMax_;
    double logSpan_;
    double offset_;
};
} // namespace vyr
