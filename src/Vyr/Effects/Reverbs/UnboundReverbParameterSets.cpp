/*
 * Registers two sets of float parameters, one of three and one of seven, and keeps their ids in
 * arrays that the getters hand out by reference. Each set has its own once flag, so repeated calls
 * add nothing. The getters do not register, so the matching Register function has to run first.
 * The last function runs both after the registrations of seven other sets.
 */
#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/ReverbSetDescriptions.h"

#include <mutex>

namespace vyr
{
namespace
{
using reverbsets::FloatSpec;
using reverbsets::kPercent;


// Zero until registration has run. The sizes have to match the spec lists below, because the index
// that fills the arrays is not checked.
std::array<ParameterId, 3> decayDelayCutoffIds{};
std::array<ParameterId, 7> durationDensityIds{};
std::once_flag decayDelayCutoffRegistered;
std::once_flag durationDensityRegistered;
} // namespace

void RegisterDecayDelayCutoffParameters()
{
    std::call_once(decayDelayCutoffRegistered,
                   []
                   {
                       // Ids are stored in list order, so callers can rely on position: Decay at
                       // 0, Delay at 1, Cutoff at 2.
                       std::size_t i = 0;
                       for (const FloatSpec& spec :
                            {FloatSpec{"Decay", "Decay", {0.1f, 20.0f}, 1.0f, ParameterUnit::Seconds, true, 0.0f},
                             FloatSpec{"Delay", "Delay", {5.0f, 200.0f}, 52.0f, ParameterUnit::MilliSeconds, true,
                                       0.0f},
                             FloatSpec{"Cutoff", "Cutoff", {1000.0f, 5000.0f}, 3600.0f, ParameterUnit::Hertz, true,
                                       0.0f}})
                           decayDelayCutoffIds[i++] = reverbsets::Add(spec);
                   });
}

const std::array<ParameterId, 3>& GetDecayDelayCutoffParameterIds() noexcept
{
    // The reference is to the array itself, so one taken before registration shows the ids
    // afterwards.
    return decayDelayCutoffIds;
}

void RegisterDurationDensityParameters()
{
    std::call_once(durationDensityRegistered,
                   []
                   {
                       // Reordering the list moves the ids: Duration is at 0, Density at 1 and Mix
                       // at 6. The percent specs leave out the last two fields, which then take
                       // their defaults.
                       std::size_t i = 0;
                       for (const FloatSpec& spec :
                            {FloatSpec{"Duration", "Duration", {0.001f, 1.0f}, 0.1f, ParameterUnit::Seconds, true,
                                       0.0f},
                             FloatSpec{"Density", "Density", {10.0f, 3000.0f}, 1000.0f, ParameterUnit::Generic, true,
                                       0.0f},
                             FloatSpec{"DensityRise", "DensityRise", {0.0f, 1.0f}, 0.0f, kPercent},
                             FloatSpec{"Shape", "Shape", {-1.0f, 1.0f}, 0.0f, kPercent},
                             FloatSpec{"Seed", "Seed", {0.0f, 1.0f}, 0.0f, kPercent},
                             FloatSpec{"HP", "HP", {0.0f, 1.0f}, 0.0f, kPercent},
                             FloatSpec{"Mix", "Mix", {0.0f, 1.0f}, 0.5f, kPercent}})
                           durationDensityIds[i++] = reverbsets::Add(spec);
                   });
}

const std::array<ParameterId, 7>& GetDurationDensityParameterIds() noexcept
{
    return durationDensityIds;
}

void RegisterFurtherReverbVocabularies()
{
    RegisterPlateParameters();
    RegisterRoomReverbParameters();
    RegisterTransposingDiffuseDelayParameters();
    RegisterNestedDiffuseDelayParameters();
    RegisterGranularReverbParameters();
    RegisterModalReverbParameters();
    RegisterPedalResonanceParameters();
    RegisterDecayDelayCutoffParameters();
    RegisterDurationDensityParameters();
}
} // namespace vyr
