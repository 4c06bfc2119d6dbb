#include "Vyr/Engine/Parameters/BipolarLogMapper.h"

#include <cmath>

namespace vyr
{
BipolarLogMapper::BipolarLogMapper(float maximum, float offset) noexcept
    : ParameterMapper(ParameterRange{-maximum, maximum}),
      logOffset_(std::log(static_cast<double>(offset))),
      logSpan_(std::log(static_cast<double>(maximum) + offset) - logOffset_),
      offset_(offset)
{
}

void BipolarLogMapper::Map(const ParameterOwner*, float& value) const
{
    const double bipolar = 2.0 * static_cast<double>(value) - 1.0;
    const double mapped = bipolar >= 0.0 ? std::exp(logOffset_ + bipolar * logSpan_) - offset_
                                         : offset_ - std::exp(logOffset_ - bipolar * logSpan_);
    value = static_cast<float>(mapped);
}

void BipolarLogMapper::Unmap(const ParameterOwner*, float& value) const
{
    const double v = value;
    const double x = v >= 0.0 ? (std::log(v + offset_) - logOffset_) / logSpan_
                              : (logOffset_ - std::log(offset_ - v)) / logSpan_;
    value = static_cast<float>(0.5 * x + 0.5);
}
} // namespace vyr
