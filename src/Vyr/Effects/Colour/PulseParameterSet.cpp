/*
 * Registers the six parameters of the pulse set once per process and hands out their ids from a
 * shared array. RegisterPulseParameters has to run before GetPulseParameterIds is of use, since
 * the array holds zeros until then.
 */
#include "Vyr/Effects/Colour/ColourParameterSets.h"

#include "Vyr/Effects/Colour/ColourParameters.h"

#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 6> pulseSetIds{};
std::once_flag pulseSetRegistered;
} // namespace

void RegisterPulseParameters()
{
    // Later calls do nothing, and a call racing with the first waits until the ids are filled in.
    std::call_once(pulseSetRegistered,
                   []
                   {
                       // The position in this list is the index callers use, so a new entry in the
                       // middle would shift the ids after it.
                       pulseSetIds = {
                           RegisterColourFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f,
                                               ParameterUnit::PercentNormalized, nullptr),
                           RegisterColourFloat("InputGain", "Input Gain", {-60.0f, -20.0f}, -60.0f,
                                               ParameterUnit::Decibels, nullptr),
                           RegisterColourFloat("OutputGain", "Output Gain", {-40.0f, 40.0f}, 0.0f,
                                               ParameterUnit::Decibels, nullptr),
                           RegisterColourFloat("PulseFrequency", "Pulse Frequency", {22000.0f, 70000.0f},
                                               30000.0f, ParameterUnit::Hertz, nullptr, true),
                           RegisterColourFloat("AttackTime", "Attack Time", {0.0001f, 0.001f}, 0.0002f,
                                               ParameterUnit::Seconds, nullptr, true),
                           RegisterColourFloat("Slope", "Spark Slope", {1.0f, 2.0f}, 1.0f,
                                               ParameterUnit::Generic, nullptr),
                       };
                   });
}

const std::array<ParameterId, 6>& GetPulseParameterIds() noexcept
{
    // A reference to the shared array, not a copy.
    return pulseSetIds;
}
} // namespace vyr
