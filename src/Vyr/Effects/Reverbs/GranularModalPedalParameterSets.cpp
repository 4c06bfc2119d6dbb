#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"
#include "Vyr/Effects/Reverbs/ReverbSetDescriptions.h"

#include <mutex>

namespace vyr
{
namespace
{
using reverbsets::FloatSpec;
using reverbsets::kPercent;

constexpr ParameterRange kModalDecay{0.1f, 20.0f};
constexpr ParameterRange kModalHighDecay{0.1f, 10.0f};
constexpr ParameterRange kModalFreq{10.0f, 20000.0f};
constexpr ParameterRange kModalDensity{0.01f, 0.1f};

std::array<ParameterId, 9> granularIds{};
std::array<ParameterId, 5> modalIds{};
std::array<ParameterId, 4> pedalIds{};
std::once_flag granularRegistered;
std::once_flag modalRegistered;
std::once_flag pedalRegistered;

template <std::size_t N> void AddAll(std::array<ParameterId, N>& ids, std::initializer_list<FloatSpec> specs)
{
    std::size_t i = 0;
    for (const FloatSpec& spec : specs)
        ids[i++] = reverbsets::Add(spec);
}
} // namespace

void RegisterGranularReverbParameters()
{
    std::call_once(granularRegistered,
                   []
                   {
                       AddAll(granularIds,
                              {{"Decay", "Decay", {0.1f, 1000.0f}, 1.0f, ParameterUnit::Seconds, true, 0.0f, true,
                                "Decay time in seconds (RT60)"},
                               {"HighDamp", "High Damp", {-1.0f, 1.0f}, 0.0f, kPercent, false, 0.0f, true,
                                "High Damping"},
                               {"HighDecayFreq", "High Decay Freq", {1000.0f, 20000.0f}, 10000.0f,
                                ParameterUnit::Hertz, true, 0.0f, true, "High Decay Frequency"},
                               {"GrainSize", "Grain Size", {0.005f, 0.5f}, 0.1f, ParameterUnit::Seconds, false, 0.0f,
                                true, "Grain Size"},
                               {"Detune", "Detune", {-1200.0f, 1200.0f}, 0.0f, ParameterUnit::Cents, false, 0.0f,
                                true, "Detune in cents"},
                               {"DetuneSpread", "Detune Spread", {0.0f, 10.0f}, 0.0f, ParameterUnit::Cents, false,
                                0.0f, true, "Detune spread in cents"},
                               {"Density", "Density", {1.0f, 4.0f}, 1.0f, ParameterUnit::Generic, false, 0.0f, true,
                                "Density"},
                               {"DelayVar", "DelayVar", {0.0f, 1.0f}, 0.0f, kPercent, false, 0.0f, true,
                                "Delay Variation in %"},
                               {"Jitter", "Jitter", {0.0f, 0.5f}, 0.0f, kPercent, false, 0.0f, true,
                                "Period Variation in %"}});
                   });
}

const std::array<ParameterId, 9>& GetGranularReverbParameterIds() noexcept
{
    return granularIds;
}

void RegisterModalReverbParameters()
{
    std::call_once(modalRegistered,
                   []
                   {
                       AddAll(modalIds,
                              {{"Decay", "Decay", kModalDecay, 1.0f, ParameterUnit::Seconds, true, 0.0f},
                               {"DecayHigh", "Decay High", kModalHighDecay, 0.5f, ParameterUnit::Generic, true, 0.0f},
                               {"FreqMin", "Min Freq", kModalFreq, 20.0f, ParameterUnit::Hertz, true, 0.0f},
                               {"FreqMax", "Max Freq", kModalFreq, 20000.0f, ParameterUnit::Hertz, true, 0.0f},
                               {"ModalDensity", "Modal Density", kModalDensity, 0.1f, ParameterUnit::Hertz, true,
                                0.0f}});
                   });
}

const std::array<ParameterId, 5>& GetModalReverbParameterIds() noexcept
{
    return modalIds;
}

void RegisterPedalResonanceParameters()
{
    std::call_once(pedalRegistered,
                   []
                   {
                       AddAll(pedalIds, {{"Width", "Width", {0.0f, 1.0f}, 1.0f, kPercent},
                                         {"DecayTime", "Decay Time", {1.0f, 120.0f}, 30.0f, ParameterUnit::Seconds,
                                          true, 0.0f},
                                         {"Pedal", "Pedal", {0.0f, 1.0f}, 0.0f, kPercent},
                                         {"Mix", "Mix", {0.0f, 1.0f}, 0.15f, kPercent}});
                   });
}

const std::array<ParameterId, 4>& GetPedalResonanceParameterIds() noexcept
{
    return pedalIds;
}
} // namespace vyr
