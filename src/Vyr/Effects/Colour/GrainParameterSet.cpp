/*
 * Registers the seven grain parameters once per process and hands out their ids as one array in a
 * fixed order. RegisterGrainParameters has to run before GetGrainParameterIds is of use, since the
 * array holds zeros until then.
 */
#include "Vyr/Effects/Colour/ColourParameterSets.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 7> grainSetIds{};
std::once_flag grainSetRegistered;

// No owner type is set on these descriptions, unlike those of effects that register under their
// own name.
ParameterId AddGrainFloat(const char* name, const char* displayName, ParameterRange range, float defaultValue,
                          ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}

// The default comes before the range here, the reverse of the float description above.
ParameterId AddGrainInt(const char* name, const char* displayName, std::int32_t defaultValue,
                        IntParameterRange range)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range, ParameterUnit::Generic);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

void RegisterGrainParameters()
{
    std::call_once(
        grainSetRegistered,
        []
        {
            const ParameterUnit percent = ParameterUnit::PercentNormalized;
            // Callers find an id by its position, so a new entry in the middle would shift the
            // ones after it. Braced initialisers run left to right, which makes this the order of
            // registration as well. Percent values are normalised: 0.02 shows as 2% and the
            // feedback limit of 2 as 200%.
            grainSetIds = {
                AddGrainFloat("Detune", "Detune", {0.0f, 40.0f}, 4.0f, ParameterUnit::Cents),
                AddGrainFloat("PositionVariation", "Position Variation", {0.0f, 0.1f}, 0.02f, percent),
                AddGrainFloat("GrainSize", "Grain Size", {1.0f, 500.0f}, 500.0f, ParameterUnit::MilliSeconds),
                AddGrainFloat("Feedback", "Feedback", {0.0f, 2.0f}, 0.0f, percent),
                AddGrainFloat("FeedbackDelay", "Feedback Delay", {4.0f, 400.0f}, 100.0f,
                              ParameterUnit::MilliSeconds),
                AddGrainInt("NumStages", "Num Stages", 2, IntParameterRange{1, 2}),
                AddGrainInt("Density", "Density", 3, IntParameterRange{0, 4}),
            };
        });
}

// The reference stays valid for the whole process, and the array behind it is filled in place by
// the registration.
const std::array<ParameterId, 7>& GetGrainParameterIds() noexcept
{
    return grainSetIds;
}
} // namespace vyr
