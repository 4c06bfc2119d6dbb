#include "Vyr/Utils/LevelMaths.h"

#include <cmath>

namespace vyr
{
namespace
{
constexpr float kDecibelsToNepers = 0.115129255f;
constexpr float kNepersToDecibels = 8.685889f;
// The floor of the dB scale: silence and anything indistinguishable from it.
constexpr float kSilentGain = 1e-20f;
constexpr float kSilentDecibels = -400.0f;
} // namespace

float DecibelsToGain(float dB) noexcept
{
    return std::exp(dB * kDecibelsToNepers);
}

float GainToDecibels(float gain) noexcept
{
    // Written so that a NaN gain fails the test and reads as silence.
    if (!(gain >= kSilentGain))
        return kSilentDecibels;
    return kNepersToDecibels * std::log(gain);
}

} // namespace vyr
