/*
 * Fills two file-level id arrays by registering parameter descriptions one after another with the
 * shared registry. A registration call passes through a once flag to its builder, and the getter
 * then hands out the filled array by reference. Before registration has run, that array holds
 * value-initialised ids, so registering has to come first. The label functions serve outside
 * callers and are also attached to two of the spectral descriptions as their value text.
 */
#include "Vyr/Oscillators/Grain/GrainParameterSets.h"

#include "Vyr/Oscillators/Grain/GrainParameterHelpers.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 18> spectralIds{};
std::array<ParameterId, 9> grainVoiceIds{};
std::once_flag spectralRegistered;
std::once_flag grainVoiceRegistered;

constexpr std::array<const char*, 3> kWindowTypes{"Hann", "Blackman", "Blackman-Harris"};
constexpr std::array<const char*, 3> kSpectralLoopModes{"Off", "Forward", "Ping-Pong"};

// The upper bound 2 is the last index of a three-entry table, so a table of another size needs
// another bound. A value of -1 gives the first label and 7 the third.
String Label(const std::array<const char*, 3>& labels, std::int32_t value)
{
    return String(labels[static_cast<std::size_t>(std::clamp<std::int32_t>(value, 0, 2))]);
}

ParameterId AddPercent(const char* name, float low, float defaultValue)
{
    // The top is fixed at 1, so only the low end varies: 0 gives a one-sided amount, -1 a bipolar
    // one with 0 in the centre.
    return grain::AddFloat(name, nullptr, {low, 1.0f}, ParameterUnit::PercentNormalized, defaultValue);
}

/** Kept by an owner for its voices to come: not modulatable, the prototype's value only. */
template <class Description> void PrototypeOnly(Description& description)
{
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::elementHeld, true);
}

ParameterId AddPrototypeInt(const char* name, std::int32_t defaultValue, IntParameterRange range,
                            String (*text)(std::int32_t))
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range);
    PrototypeOnly(description);
    // With a null text the description keeps the conversion its constructor gave it. The lambda
    // captures the function pointer by value, so it stays valid after this call returns.
    if (text != nullptr)
        description.valueToText = [text](ParameterOwner*, const std::int32_t& value) { return text(value); };
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddModulatableBool(const char* name, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue);
    return ParameterRegistry::Instance().Register(description);
}

void RegisterSpectral()
{
    using namespace grain;
    // The index is what callers of the getter go by: inserting an entry in the middle shifts the
    // ids after it.
    std::array<ParameterId, 18>& id = spectralIds;
    id[0] = AddPercent("Position", 0.0f, 0.0f);
    // Half the control's travel gives 1, the default, where a linear 0 to 10 range would give 5
    // there.
    id[1] = AddCurve("Speed", nullptr, {0.0f, 10.0f}, ParameterUnit::Generic, 1.0f, 1.0f);
    id[2] = AddFloat("Direction", nullptr, {-1.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
    id[3] = AddPercent("MorphPosition", 0.0f, 0.0f);
    {
        ParameterDescription<String> path("MorphSamplePath", String(""));
        PrototypeOnly(path);
        id[4] = ParameterRegistry::Instance().Add(path);
    }
    id[5] = AddPrototypeInt("FFTSizeLog2", 11, IntParameterRange{9, 13}, nullptr);
    id[6] = AddPrototypeInt("WindowType", 0, IntParameterRange{0, 2}, &SpectralWindowTypeText);
    id[7] = AddPercent("FormantPreserve", 0.0f, 0.0f);
    id[8] = AddFloat("FormantShift", nullptr, {-24.0f, 24.0f}, ParameterUnit::SemiTones, 0.0f);
    id[9] = AddPercent("Purity", -1.0f, 0.0f);
    id[10] = AddPercent("Inharmonicity", -1.0f, 0.0f);
    id[11] = AddPercent("BlurTime", 0.0f, 0.0f);
    id[12] = AddPercent("BlurDepth", 0.0f, 0.0f);
    id[13] = AddPrototypeInt("SpectralLoopMode", 0, IntParameterRange{0, 2}, &SpectralLoopModeText);
    id[14] = AddPercent("LoopStart", 0.0f, 0.0f);
    id[15] = AddPercent("LoopSize", 0.0f, 1.0f);
    id[16] = AddModulatableBool("LinkLoopStart", false);
    id[17] = AddModulatableBool("StereoLock", true);
}

void RegisterGrainVoice()
{
    using namespace grain;
    std::array<ParameterId, 9>& id = grainVoiceIds;
    id[0] = AddFloat("Direction", nullptr, {-1.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
    id[1] = AddPercent("Position", 0.0f, 0.0f);
    id[2] = AddCurve("Speed", nullptr, {0.0f, 10.0f}, ParameterUnit::Generic, 1.0f, 1.0f);
    id[3] = AddFloat("Timbre", nullptr, {-1200.0f, 1200.0f}, ParameterUnit::Cents, 0.0f);
    // Small amounts get the finer half of the control: its middle gives 100 cents, not the 600 of
    // a linear range.
    id[4] = AddCurve("TimbreVariation", "TimbreVar", {0.0f, 1200.0f}, ParameterUnit::Cents, 0.0f, 100.0f);
    id[5] = AddFloat("Pulse", nullptr, {0.0f, 1.0f}, ParameterUnit::Generic, 0.0f);
    id[6] = AddFloat("UnvoicedJitter", "Jitter", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id[7] = AddFloat("UnvoicedPositionVariation", "Pos. Var.", {0.0f, 50.0f}, ParameterUnit::MilliSeconds, 4.0f);
    // Three labels from first value 0 give the range 0 to 0 + 3 - 1 = 2.
    id[8] = AddChoice("LoopMode", nullptr, 0, 0, {"One Shot", "Forward", "Forward-BackWard"});
}
} // namespace

String SpectralWindowTypeText(std::int32_t value)
{
    return Label(kWindowTypes, value);
}

String SpectralLoopModeText(std::int32_t value)
{
    return Label(kSpectralLoopModes, value);
}

void RegisterSpectralOscillatorParameters()
{
    // A second caller arriving during the first run waits until the ids are filled. If the builder
    // throws, the flag stays unset and the next call starts again from the first entry.
    std::call_once(spectralRegistered, RegisterSpectral);
}

const std::array<ParameterId, 18>& GetSpectralOscillatorParameterIds() noexcept
{
    return spectralIds;
}

void RegisterGrainVoiceParameters()
{
    std::call_once(grainVoiceRegistered, RegisterGrainVoice);
}

const std::array<ParameterId, 9>& GetGrainVoiceParameterIds() noexcept
{
    return grainVoiceIds;
}
} // namespace vyr
