/*
 * Registers two fixed groups of parameters with the global registry and keeps the ids it hands
 * back in file-level records. Each group has its own once-flag, so repeated calls do nothing and
 * either group can be registered without the other. The getters neither register nor wait, so the
 * matching Register function must have finished before its ids are read.
 */
#include "Vyr/Oscillators/SynthesisParameterSets.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>

namespace vyr
{
namespace
{
// Every id stays 0 until its group has been registered.
VocalSynthesisParameterIds vocalIds;
PulseShapeParameterIds pulseShapeIds;
std::once_flag vocalIdsRegistered;
std::once_flag pulseShapeIdsRegistered;

// The position in this table is the value of the Phonem parameter: 0 is AA, 14 is EH and 53 is Z.
// Inserting or reordering a symbol changes what the later values mean.
constexpr std::array<const char*, kVocalPhonemes> kVocalPhonemeSymbols{
    "AA", "AE",  "AH", "AO", "AX", "AXR", "AY",  "B",  "BCL", "CH", "D",  "DCL", "DH", "DX",
    "EH", "EL",  "EN", "EPI", "ER", "EY", "F",   "G",  "GCL", "H#", "HH", "HV",  "IH", "IX",
    "IY", "K",   "KCL", "L",  "M",  "N",   "NG",  "NX", "OW",  "OY", "P",  "PCL", "Q",  "R",
    "S",  "SH",  "T",  "TCL", "TH", "UH",  "UW",  "UX", "V",   "W",  "Y",  "Z"};

// For ranges that start at 0; the overload below takes a range with another lower bound.
ParameterId RegisterShare(const char* name, float high, float value)
{
    ParameterDescription<float> description(name, ParameterRange{0.0f, high}, ParameterUnit::PercentNormalized,
                                            nullptr, value);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterShare(const char* name, ParameterRange range, float value)
{
    ParameterDescription<float> description(name, range, ParameterUnit::PercentNormalized, nullptr, value);
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

const std::array<const char*, kVocalPhonemes>& GetVocalPhonemeSymbols() noexcept
{
    return kVocalPhonemeSymbols;
}

void RegisterVocalSynthesisParameters()
{
    // Callers that arrive during the first run wait for it to end. If the registration throws, the
    // flag stays unset and the next call runs the whole block again.
    std::call_once(vocalIdsRegistered,
                   []
                   {
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       vocalIds.breathiness = RegisterShare("Breathiness", 1.0f, 0.05f);
                       vocalIds.voicing = RegisterShare("Voicing", 1.0f, 0.95f);
                       vocalIds.openness = RegisterShare("Openness", 0.95f, 0.3f);
                       vocalIds.growl = RegisterShare("Growl", 1.0f, 0.0f);
                       vocalIds.asymmetry = RegisterShare("Asymmetry", 0.95f, 0.85f);
                       const ParameterRange rateRange{4.0f, 15.0f};
                       ParameterDescription<float> rate("VibratoRate", rateRange, ParameterUnit::Hertz, nullptr,
                                                        6.0f);
                       // The mapper shares rateRange with the description, so a change of limits
                       // reaches both.
                       rate.SetLogMapper(rateRange, 0.0f);
                       vocalIds.vibratoRate = registry.Register(rate);
                       ParameterDescription<float> depth("VibratoDepth", ParameterRange{0.0f, 100.0f},
                                                         ParameterUnit::Cents, nullptr, 50.0f);
                       vocalIds.vibratoDepth = registry.Register(depth);
                       // The upper limit is inclusive, hence the minus one: 54 symbols give 0 to
                       // 53.
                       ParameterDescription<std::int32_t> phonem(
                           "Phonem", 0, IntParameterRange{0, static_cast<std::int32_t>(kVocalPhonemes) - 1});
                       // A value outside the table gives an empty text instead of an index past
                       // the array.
                       phonem.valueToText = [](ParameterOwner*, const std::int32_t& value)
                       {
                           return value >= 0 && value < static_cast<std::int32_t>(kVocalPhonemes)
                                      ? String(kVocalPhonemeSymbols[static_cast<std::size_t>(value)])
                                      : String();
                       };
                       vocalIds.phonem = registry.Register(phonem);
                   });
}

void RegisterPulseShapeParameters()
{
    std::call_once(pulseShapeIdsRegistered,
                   []
                   {
                       pulseShapeIds.pulseWidth = RegisterShare("PulseWidth", 1.0f, 0.5f);
                       // Needs the range overload because its lower limit is 0.1, not 0.
                       pulseShapeIds.dutyCycle = RegisterShare("DutyCycle", ParameterRange{0.1f, 1.0f}, 1.0f);
                       pulseShapeIds.skew = RegisterShare("Skew", 1.0f, 0.5f);
                       pulseShapeIds.offset = RegisterShare("Offset", 1.0f, 0.0f);
                   });
}

// Answers a reference to the shared record, so one taken before registration shows the real ids
// afterwards.
const VocalSynthesisParameterIds& GetVocalSynthesisParameterIds() noexcept
{
    return vocalIds;
}

const PulseShapeParameterIds& GetPulseShapeParameterIds() noexcept
{
    return pulseShapeIds;
}
} // namespace vyr
