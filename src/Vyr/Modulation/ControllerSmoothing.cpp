#include "Vyr/Modulation/ControllerSmoothing.h"

#include <cmath>

namespace vyr
{
namespace
{
// 2^(-k / fs) per frame: a time constant of 1 / (k ln 2) seconds, about 9.02 ms.
constexpr double kPerFrameExponent = 159.9462;
// 32 frames of the same recursion, so that a whole sub-block lands where 32 single steps would.
constexpr double kPerSubBlockExponent = 5118.2783;
// Below this, a sub-block's step no longer changes what a destination receives.
constexpr float kSettledStep = 1e-7f;
} // namespace

ControllerSmoothing ControllerSmoothing::ForSampleRate(double sampleRate) noexcept
{
    ControllerSmoothing smoothing;
    if (!(sampleRate > 0.0))
        return smoothing;
    smoothing.perFrame = static_cast<float>(1.0 - std::exp2(-kPerFrameExponent / sampleRate));
    smoothing.perSubBlock = static_cast<float>(1.0 - std::exp2(-kPerSubBlockExponent / sampleRate));
    return smoothing;
}

bool ControllerSmoothing::IsSettled(float current, float target) const noexcept
{
    return std::fabs((target - current) * perSubBlock) < kSettledStep;
}
} // namespace vyr
