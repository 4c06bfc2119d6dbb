/*
 * Transposes the bus in place with a phase vocoder and blends the result with the input.
 * Registration fills a shared id table and builds the type record, both once per process; the
 * constructor then binds the ids to accessors on the state. Pitch, window and phase mode reach the
 * vocoder through UpdateShift, which skips the setup when nothing has changed. The magnitude
 * threshold goes there straight from its setter, and the mix is turned into two gains on each
 * block. Prepare must come before Process, since it gives the vocoder its memory.
 */
#include "Vyr/Effects/Pitch/PVShifterFX.h"

#include "Vyr/Effects/Pitch/PitchControls.h"

#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Zero until RegisterParameters has run, and written nowhere else.
struct PVShifterIds
{
    ParameterId detune = 0;
    ParameterId fineTune = 0;
    ParameterId quantize = 0;
    ParameterId grainSize = 0;
    ParameterId mix = 0;
    ParameterId magnitudeThreshold = 0;
    ParameterId phaseMode = 0;
};
PVShifterIds pvIds;
std::once_flag pvRegistered;
// Built in the same call_once as the ids, so it exists once RegisterParameters has returned.
std::unique_ptr<ElementTypeInfo> pvRecord;

// Only Mix and MagnitudeThreshold are registered as smoothed. Neither is among the values
// UpdateShift compares, so a gradual change in them does not set the vocoder up again.
ParameterId RegisterPVFloat(const char* name, const char* displayName, ParameterRange range,
                            ParameterUnit unit, float value, bool smoothed)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    description.displayName = displayName;
    description.ownerType = "PVShifterFX";
    description.smoothed = smoothed;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

PVShifterFXState::PVShifterFXState(Element* owner) : ProcessingElementState(owner)
{
    shifter.LoadPlans();
    // The default has to be passed on explicitly: later updates come only through
    // SetMagnitudeThreshold, and UpdateShift does not cover this value.
    shifter.SetMagnitudeThresholdDb(magnitudeThreshold);
}

ElementState* PVShifterFXState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void PVShifterFXState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, 12));
    // Sized for the largest frame and not for the present GrainSize. Windows are held to 100 ms
    // and the frame allows 120 ms, so a change of window while playing needs no new memory.
    const std::size_t maxFrame = PVShifterFX::MaxFrameSamples(sampleRate);
    float* room = channels > 0 ? memory.Take(dsp::PVShifter::FloatsFor(channels, maxFrame)) : nullptr;
    shifter.Prepare(channels, maxFrame, room);
    // No held window is negative, so this forces the setup in UpdateShift. Without it, preparing
    // again with unchanged values would return early and leave the freshly prepared vocoder
    // without its setup.
    appliedWindow = -1.0f;
    UpdateShift();
}

float PVShifterFXState::GetSemitones() const noexcept
{
    // With quantise on, a detune of 3.5 and a fine tune of 25 cents give 4 + 0.25 = 4.25
    // semitones; the cents are added after the rounding and are not rounded themselves.
    return HeldSemitones(detune, fineTune, quantize);
}

float PVShifterFXState::GetWindowSamples() const noexcept
{
    // Milliseconds to samples, computed in double and narrowed at the end: 40 ms at 48000 Hz is
    // 1920 samples.
    return static_cast<float>(static_cast<double>(HeldInRange(grainSize, 20.0f, 100.0f)) * 0.001 *
                              static_cast<double>(GetSampleRate()));
}

// Called on each block, so it has to be cheap when nothing has moved. The comparison uses held
// values: a detune going from 13 to 14 is 12 both times and causes no setup.
void PVShifterFXState::UpdateShift() noexcept
{
    const float semitones = GetSemitones();
    const float window = GetWindowSamples();
    // Keeps the later cast to PVPhaseMode within the three registered values. It also means the
    // initial appliedMode of -1 can never match, so the first call always performs the setup.
    const std::int32_t mode = std::clamp(phaseMode, 0, 2);
    if (semitones == appliedSemitones && window == appliedWindow && mode == appliedMode)
        return;
    appliedSemitones = semitones;
    appliedWindow = window;
    appliedMode = mode;
    shifter.Setup(static_cast<dsp::PVPhaseMode>(mode), window, semitones);
}

void PVShifterFX::RegisterParameters()
{
    std::call_once(
        pvRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            auto& ids = pvIds;
            ids.detune =
                RegisterPVFloat("Detune", "Detune", {-12.0f, 12.0f}, ParameterUnit::SemiTones, 0.0f, false);
            ids.fineTune = RegisterPVFloat("FineTune", "Fine Tune", {-100.0f, 100.0f}, ParameterUnit::Cents,
                                           0.0f, false);
            ParameterDescription<bool> quantize("QuantizeTune", false);
            quantize.displayName = "Quantize";
            quantize.ownerType = "PVShifterFX";
            ids.quantize = ParameterRegistry::Instance().Register(quantize);
            ids.grainSize = RegisterPVFloat("GrainSize", "Window Size", {20.0f, 100.0f},
                                            ParameterUnit::MilliSeconds, 40.0f, false);
            ids.mix =
                RegisterPVFloat("Mix", "Mix", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f, true);
            ids.magnitudeThreshold = RegisterPVFloat("MagnitudeThreshold", "MagnitudeThreshold",
                                                     {-90.0f, 0.0f}, ParameterUnit::Decibels, -60.0f, true);
            // The range 0 to 2, the three entries and the clamp in UpdateShift must agree; a new
            // mode has to be added to all of them.
            ParameterDescription<std::int32_t> mode("PhaseMode", 1, IntParameterRange{0, 2});
            mode.displayName = "PhaseMode";
            mode.ownerType = "PVShifterFX";
            mode.entries = {{0, String("Classic")}, {1, String("Accurate")}, {2, String("Random")}};
            mode.setupEnum();
            ids.phaseMode = ParameterRegistry::Instance().Register(mode);
            pvRecord = std::make_unique<ElementTypeInfo>(
                String("PVShifterFX"), [](const String& name) { return std::make_shared<PVShifterFX>(name); },
                ElementKind::Effect, static_cast<std::int32_t>(EffectCategory::Pitch), false);
        });
}

// Registers first, so the pointer is set even when no element has been built yet.
const ElementTypeInfo& PVShifterFX::GetTypeRecord()
{
    RegisterParameters();
    return *pvRecord;
}

// Like the other id getters below, returns 0 until RegisterParameters has run; none of them
// registers by itself.
ParameterId PVShifterFX::GetDetuneId() noexcept
{
    return pvIds.detune;
}
ParameterId PVShifterFX::GetFineTuneId() noexcept
{
    return pvIds.fineTune;
}
ParameterId PVShifterFX::GetQuantizeTuneId() noexcept
{
    return pvIds.quantize;
}
ParameterId PVShifterFX::GetGrainSizeId() noexcept
{
    return pvIds.grainSize;
}
ParameterId PVShifterFX::GetMixId() noexcept
{
    return pvIds.mix;
}
ParameterId PVShifterFX::GetMagnitudeThresholdId() noexcept
{
    return pvIds.magnitudeThreshold;
}
ParameterId PVShifterFX::GetPhaseModeId() noexcept
{
    return pvIds.phaseMode;
}

PVShifterFX::PVShifterFX(const String& elementName) : VoicePooledEffect("PVShifterFX", elementName)
{
    // Needed before pvIds is read below, so that the accessors are bound to registered ids.
    RegisterParameters();
    SetDisplayType("PVShifter");
    SetStates(new PVShifterFXState(this), new PVShifterFXState(this));
    const auto& ids = pvIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.detune, this, &PVShifterFX::GetDetune,
                                                           &PVShifterFX::SetDetune));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.fineTune, this, &PVShifterFX::GetFineTune,
                                                           &PVShifterFX::SetFineTune));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.quantize, this, &PVShifterFX::GetQuantize,
                                                          &PVShifterFX::SetQuantize));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.grainSize, this, &PVShifterFX::GetGrainSize,
                                                           &PVShifterFX::SetGrainSize));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.mix, this, &PVShifterFX::GetMix, &PVShifterFX::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.magnitudeThreshold, this,
                                                           &PVShifterFX::GetMagnitudeThreshold,
                                                           &PVShifterFX::SetMagnitudeThreshold));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.phaseMode, this, &PVShifterFX::GetPhaseMode, &PVShifterFX::SetPhaseMode));
    AddParameterInfos(std::move(infos));
    // The position in this list decides the slot, and it differs from the order of registration:
    // PhaseMode takes slot 4, and Mix comes last in slot 6.
    SetGenericIdTable({ids.detune, ids.fineTune, ids.quantize, ids.grainSize, ids.phaseMode,
                       ids.magnitudeThreshold, ids.mix});
}

// The state keeps the value as given, while the vocoder gets the held one: after -120 the getter
// returns -120 and the vocoder runs at -90.
void PVShifterFX::SetMagnitudeThreshold(PVShifterFXState* s, float v)
{
    s->magnitudeThreshold = v;
    s->shifter.SetMagnitudeThresholdDb(HeldInRange(v, -90.0f, 0.0f));
}

std::size_t PVShifterFX::MaxFrameSamples(float sampleRate) noexcept
{
    // The narrowing to float before the truncation matters. 0.12f is slightly below 0.12, so at
    // 48000 Hz the double product is about 5759.9999; as a float it rounds to 5760, whereas
    // truncating the double would give 5759. Rates under 8000 Hz count as 8000, so the result is
    // at least 960.
    return static_cast<std::size_t>(static_cast<float>(static_cast<double>(std::max(sampleRate, 8000.0f)) *
                                                       static_cast<double>(kMaxWindowSeconds)));
}

std::size_t PVShifterFX::VoiceBytes() const
{
    // Mirrors the FloatsFor call in Prepare, in bytes and with 256 added. The block size plays no
    // part, as the memory depends on channels and frame length.
    return dsp::PVShifter::FloatsFor(VoiceChannels(12), MaxFrameSamples(GetSampleRate())) * sizeof(float) +
           256;
}

void PVShifterFX::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<PVShifterFXState&>(base);
    // Applies pitch, window and mode changes before any audio of this block is processed.
    state.UpdateShift();
    // Maps the mix to a quarter turn, so the squares of the two gains add up to 1. A mix of 0
    // gives dry 1 and wet 0, 0.5 gives about 0.707 for both, and 1 gives wet 1 with a dry gain of
    // practically 0.
    const double angle = static_cast<double>(HeldInRange(state.mix, 0.0f, 1.0f)) * 1.5707963267948966;
    state.shifter.SetDryGain(static_cast<float>(std::cos(angle)));
    state.shifter.SetWetGain(static_cast<float>(std::sin(angle)));
    state.shifter.Process(channels, GetChannelCount(), frames);
}
} // namespace vyr
