/*
 * Mixes up to five pitch-shifted copies of the input and writes the sum in place of that input.
 * RegisterParameters fills one process-wide table of parameter ids, which the constructor uses to
 * bind each id to a getter and setter on the state. Those setters just store values; UpdateVoices
 * brings them into range and hands them to the shifters, once in Prepare and again at the start of
 * each block. Prepare has to run before Process, because it gives the shifters their channel count
 * and memory. VoiceBytes repeats the size calculation of Prepare, so the two must change together.
 */
#include "Vyr/Effects/Pitch/Harmonizer.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Pitch/Shifter.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace vyr
{
namespace
{
// Taken from the state, so the id arrays, the registration loop and the memory sizes follow one
// constant.
constexpr std::size_t kVoices = HarmonizerState::kVoices;
// Index k in each array belongs to voice k. The ids stay 0 until RegisterParameters has run.
struct HarmonizerIds
{
    std::array<ParameterId, kVoices> enabled{};
    std::array<ParameterId, kVoices> detune{};
    std::array<ParameterId, kVoices> gain{};
    ParameterId grainSize = 0;
};
HarmonizerIds harmonizerIds;
std::once_flag harmonizerRegistered;

/** The name with the voice number after it ("Enabled0", "Voice 0"). */
String Numbered(const char* prefix, std::size_t k)
{
    return String((std::string(prefix) + std::to_string(k)).c_str());
}

ParameterId AddHarmonizerFloat(const String& name, const String& displayName, ParameterRange range,
                               ParameterUnit unit, float value)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    description.displayName = displayName;
    description.ownerType = "Harmonizer";
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

// The plans of all five shifters are loaded here, whether or not their voices are enabled, so
// switching a voice on later needs no loading in Process.
HarmonizerState::HarmonizerState(Element* owner) : ProcessingElementState(owner)
{
    for (dsp::WSOLAShifter& shifter : shifters)
        shifter.LoadPlans();
}

ElementState* HarmonizerState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void HarmonizerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Clamped while still signed: a negative count cast straight to size_t would become a huge
    // channel count.
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, 12));
    const std::size_t each = Shifter::MemoryFloats(channels, maxBlockSize, sampleRate);
    // One allocation serves all voices, cut into equal parts of "each" floats. With each = 1000,
    // voice 3 starts at float 3000 of 5000.
    float* room = channels > 0 ? memory.Take(kVoices * each) : nullptr;
    // Disabled voices are prepared as well, so enabling one needs no new memory. The null test
    // keeps an offset from being added to a null pointer when there is no room.
    for (std::size_t k = 0; k < kVoices; ++k)
        shifters[k].Prepare(channels, maxBlockSize, Shifter::MaxGrainSamples(sampleRate),
                            room != nullptr ? room + k * each : nullptr);
    // Runs last, as it reads the rate through GetSampleRate() and sets values on shifters that
    // have just been prepared.
    UpdateVoices();
}

// Covers disabled voices too, so a voice enabled after a reset does not resume from what its
// shifter held before it.
void HarmonizerState::Reset()
{
    for (dsp::WSOLAShifter& shifter : shifters)
        shifter.Reset();
}

void HarmonizerState::UpdateVoices() noexcept
{
    // Worked out once per call, since all voices share the one grain length.
    const float length = Shifter::GrainSamples(grainSize, GetSampleRate());
    for (std::size_t k = 0; k < kVoices; ++k)
    {
        // The factor is 1/12, turning semitones into octaves for exp2: 4 semitones give about
        // 1.26, 12 give 2 and -12 give 0.5. The range is applied here because SetDetune stores
        // whatever it is given.
        shifters[k].SetRatio(std::exp2(HeldInRange(detune[k], -12.0f, 12.0f) * 0.083333336f));
        shifters[k].SetGrainLength(length);
    }
}

void Harmonizer::RegisterParameters()
{
    // The ids are written inside call_once, so a caller returning from here sees the whole table
    // filled, even if another thread did the registering.
    std::call_once(harmonizerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       auto& ids = harmonizerIds;
                       for (std::size_t k = 0; k < kVoices; ++k)
                       {
                           ParameterDescription<bool> enabled(Numbered("Enabled", k), k == 0);
                           enabled.displayName = Numbered("Voice ", k);
                           enabled.ownerType = "Harmonizer";
                           ids.enabled[k] = ParameterRegistry::Instance().Add(enabled);
                           ids.detune[k] = AddHarmonizerFloat(Numbered("Detune", k), Numbered("Detune ", k),
                                                              {-12.0f, 12.0f}, ParameterUnit::SemiTones, 0.0f);
                           ids.gain[k] = AddHarmonizerFloat(Numbered("Gain", k), Numbered("Gain ", k),
                                                            {-40.0f, 0.0f}, ParameterUnit::Decibels, 0.0f);
                       }
                       ids.grainSize = AddHarmonizerFloat("GrainSize", "Window Size", {10.0f, 60.0f},
                                                          ParameterUnit::MilliSeconds, 20.0f);
                   });
}

// A voice number past the end gives the last voice's id: 9 is read as 4. The detune and gain
// getters below do the same.
ParameterId Harmonizer::GetEnabledId(std::size_t voice) noexcept
{
    return harmonizerIds.enabled[std::min(voice, kVoices - 1)];
}
ParameterId Harmonizer::GetDetuneId(std::size_t voice) noexcept
{
    return harmonizerIds.detune[std::min(voice, kVoices - 1)];
}
ParameterId Harmonizer::GetGainId(std::size_t voice) noexcept
{
    return harmonizerIds.gain[std::min(voice, kVoices - 1)];
}
ParameterId Harmonizer::GetGrainSizeId() noexcept
{
    return harmonizerIds.grainSize;
}

Harmonizer::Harmonizer(const String& elementName) : VoicePooledEffect("Harmonizer", elementName)
{
    // Must come before harmonizerIds is read below; otherwise the first element built could bind
    // ids that are still 0.
    RegisterParameters();
    SetDisplayType("Harmonizer");
    SetStates(new HarmonizerState(this), new HarmonizerState(this));
    const auto& ids = harmonizerIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::size_t k = 0; k < kVoices; ++k)
    {
        // The voice number is stored with each ParameterInfo and reaches the accessors as their k
        // argument, so one getter and setter pair serves all five voices.
        const int voice = static_cast<int>(k);
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.enabled[k], this, &Harmonizer::GetEnabled,
                                                              &Harmonizer::SetEnabled, voice));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.detune[k], this, &Harmonizer::GetDetune,
                                                               &Harmonizer::SetDetune, voice));
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gain[k], this, &Harmonizer::GetGain,
                                                               &Harmonizer::SetGain, voice));
    }
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.grainSize, this, &Harmonizer::GetGrainSize,
                                                           &Harmonizer::SetGrainSize));
    AddParameterInfos(std::move(infos));
    // Grouped by kind, unlike the registration order, which goes voice by voice. Slot 7 is
    // therefore the detune of voice 2. Inserting an id shifts all slots after it.
    std::vector<ParameterId> generic(ids.enabled.begin(), ids.enabled.end());
    generic.insert(generic.end(), ids.detune.begin(), ids.detune.end());
    generic.insert(generic.end(), ids.gain.begin(), ids.gain.end());
    generic.push_back(ids.grainSize);
    SetGenericIdTable(generic);
}

// Must cover what Prepare takes for a voice: kVoices equal parts of MemoryFloats, here converted
// to bytes, with a fixed 256 bytes on top.
std::size_t Harmonizer::VoiceBytes() const
{
    return kVoices * Shifter::MemoryFloats(VoiceChannels(12), GetMaxBlockSize(), GetSampleRate()) * sizeof(float) +
           256;
}

void Harmonizer::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& state = static_cast<HarmonizerState&>(base);
    state.UpdateVoices();
    // Bounded by both counts, so neither the element's channels nor the channels the shifters were
    // prepared for are overrun. A count of 0 leaves the buffers as they are.
    const std::size_t count = std::min<std::size_t>(GetChannelCount(), state.shifters[0].GetChannelCount());
    if (count == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    float* work[dsp::WSOLAShifter::kMaxChannels] = {};
    float* dry[dsp::WSOLAShifter::kMaxChannels] = {};
    for (std::size_t c = 0; c < count; ++c)
    {
        work[c] = pool.AllocateArray<float>(frames);
        dry[c] = pool.AllocateArray<float>(frames);
        if (work[c] == nullptr || dry[c] == nullptr)
            return;
        // The input is saved before the channel is cleared, because the voices below add their
        // output into that same channel.
        VecCopy(frames, channels[c], dry[c]);
        VecFill(frames, channels[c], 0.0f);
    }
    for (std::size_t k = 0; k < kVoices; ++k)
    {
        // A disabled voice costs no processing, but its shifter also receives no input for the
        // block; only its ratio and grain length keep being updated.
        if (!state.enabled[k])
            continue;
        // The shifter works in place and overwrites its buffers, so each voice needs a fresh copy
        // of the input; without it, voice 1 would shift the output of voice 0.
        for (std::size_t c = 0; c < count; ++c)
            VecCopy(frames, dry[c], work[c]);
        state.shifters[k].Process(work, frames);
        // Decibels to a linear factor: 0 dB gives 1, -6 dB about 0.5 and -40 dB 0.01. The lowest
        // gain thus still lets a voice through; switching it off is done with its enabled flag.
        const float gain = std::pow(10.0f, HeldInRange(state.gain[k], -40.0f, 0.0f) * 0.05f);
        for (std::size_t c = 0; c < count; ++c)
            VecAddScaled(channels[c], work[c], frames, gain);
    }
}
} // namespace vyr
