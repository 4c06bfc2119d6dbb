/*
 * Transposes a bus by running a copy of its channels through a WSOLA shifter and blending the
 * result with the untouched input. Registration fills one shared set of ids, which the constructor
 * binds to accessors that read and write fields of a ShifterState. Prepare sizes the shifter's
 * memory for the longest grain, so later grain changes need no new memory. Each Process call first
 * passes the state's current values to the shifter, then shifts the scratch copies and mixes them
 * back in place.
 */
#include "Vyr/Effects/Pitch/Shifter.h"

#include "Vyr/Effects/Pitch/PitchControls.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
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
struct ShifterIds
{
    ParameterId detune = 0;
    ParameterId fineTune = 0;
    ParameterId quantize = 0;
    ParameterId grainSize = 0;
    ParameterId mix = 0;
};
// Zero until RegisterParameters has run, so the id getters mean nothing before that.
ShifterIds shifterIds;
std::once_flag shifterRegistered;

ParameterId RegisterShifterFloat(const char* name, const char* displayName, ParameterRange range,
                                 ParameterUnit unit, float value)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    description.displayName = displayName;
    description.ownerType = "Shifter";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

ShifterState::ShifterState(Element* owner) : ProcessingElementState(owner)
{
    shifter.LoadPlans();
}

ElementState* ShifterState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void ShifterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The cap of 12 channels is the one VoiceBytes uses too; with no channels no memory is taken
    // and the shifter gets a null pointer.
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, 12));
    float* room = channels > 0 ? memory.Take(Shifter::MemoryFloats(channels, maxBlockSize, sampleRate)) : nullptr;
    shifter.Prepare(channels, maxBlockSize, Shifter::MaxGrainSamples(sampleRate), room);
    UpdateShift();
}

float ShifterState::GetRatio() const noexcept
{
    // The factor is 1/12, semitones to octaves. Detune 6.5 quantised is 7, and 50 cents make 7.5,
    // so the ratio is 2^0.625, about 1.542.
    return std::exp2(HeldSemitones(detune, fineTune, quantize) * 0.083333336f);
}

// The parameter setters only store values, so a change reaches the shifter here, at the start of
// the next processed block.
void ShifterState::UpdateShift() noexcept
{
    shifter.SetRatio(GetRatio());
    shifter.SetGrainLength(Shifter::GrainSamples(grainSize, GetSampleRate()));
}

void Shifter::RegisterParameters()
{
    // Every constructor comes through here; a concurrent caller waits until the first has
    // finished, so the ids are filled on return.
    std::call_once(shifterRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       shifterIds.detune = RegisterShifterFloat("Detune", "Detune", {-12.0f, 12.0f},
                                                                ParameterUnit::SemiTones, 0.0f);
                       shifterIds.fineTune = RegisterShifterFloat("FineTune", "Fine Tune", {-100.0f, 100.0f},
                                                                  ParameterUnit::Cents, 0.0f);
                       // Registered apart from the others because the helper builds float
                       // descriptions only.
                       ParameterDescription<bool> quantize("QuantizeTune", false);
                       quantize.displayName = "Quantize";
                       quantize.ownerType = "Shifter";
                       shifterIds.quantize = ParameterRegistry::Instance().Register(quantize);
                       shifterIds.grainSize = RegisterShifterFloat("GrainSize", "Window Size", {10.0f, 60.0f},
                                                                   ParameterUnit::MilliSeconds, 20.0f);
                       shifterIds.mix = RegisterShifterFloat("Mix", "Mix", {0.0f, 1.0f},
                                                             ParameterUnit::PercentNormalized, 1.0f);
                   });
}

ParameterId Shifter::GetDetuneId() noexcept
{
    return shifterIds.detune;
}
ParameterId Shifter::GetFineTuneId() noexcept
{
    return shifterIds.fineTune;
}
ParameterId Shifter::GetQuantizeTuneId() noexcept
{
    return shifterIds.quantize;
}
ParameterId Shifter::GetGrainSizeId() noexcept
{
    return shifterIds.grainSize;
}
ParameterId Shifter::GetMixId() noexcept
{
    return shifterIds.mix;
}

Shifter::Shifter(const String& elementName) : VoicePooledEffect("Shifter", elementName)
{
    // Must precede the reading of shifterIds below, or the accessors would be bound to id 0.
    RegisterParameters();
    SetDisplayType("Shifter");
    SetStates(new ShifterState(this), new ShifterState(this));
    const auto& ids = shifterIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.detune, this, &Shifter::GetDetune, &Shifter::SetDetune));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.fineTune, this, &Shifter::GetFineTune,
                                                           &Shifter::SetFineTune));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(ids.quantize, this, &Shifter::GetQuantize, &Shifter::SetQuantize));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.grainSize, this, &Shifter::GetGrainSize,
                                                           &Shifter::SetGrainSize));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.mix, this, &Shifter::GetMix, &Shifter::SetMix));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.detune, ids.fineTune, ids.quantize, ids.grainSize, ids.mix});
}

std::size_t Shifter::MaxGrainSamples(float sampleRate) noexcept
{
    // Rounded up with one sample to spare: 60 ms at 48 kHz gives 2,880 + 1 = 2,881. Rates below 8
    // kHz count as 8 kHz.
    return static_cast<std::size_t>(std::ceil(static_cast<double>(kMaxGrainMilliseconds) * 0.001 *
                                              std::max(sampleRate, 8000.0f))) + 1;
}

float Shifter::GrainSamples(float milliseconds, double sampleRate) noexcept
{
    // The fraction is kept: 12.5 ms at 44.1 kHz is 551.25 samples.
    return static_cast<float>(static_cast<double>(HeldInRange(milliseconds, 10.0f, kMaxGrainMilliseconds)) * 0.001 *
                              sampleRate);
}

std::size_t Shifter::MemoryFloats(std::size_t channels, std::uint32_t maxBlockSize, float sampleRate) noexcept
{
    return dsp::WSOLAShifter::FloatsFor(channels, maxBlockSize, MaxGrainSamples(sampleRate));
}

std::size_t Shifter::VoiceBytes() const
{
    // Uses the same MemoryFloats as Prepare, so that a voice's reserve follows the shifter's real
    // need; change the two together. 256 bytes are added on top of the floats.
    return MemoryFloats(VoiceChannels(12), GetMaxBlockSize(), GetSampleRate()) * sizeof(float) + 256;
}

void Shifter::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<ShifterState&>(base);
    state.UpdateShift();
    // Bus channels beyond the shifter's count are left as they are.
    const std::size_t count = std::min<std::size_t>(GetChannelCount(), state.shifter.GetChannelCount());
    if (count == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    float* copies[dsp::WSOLAShifter::kMaxChannels] = {};
    for (std::size_t c = 0; c < count; ++c)
    {
        copies[c] = pool.AllocateArray<float>(frames);
        // No channel has been written yet, so when scratch memory runs out the bus passes
        // unchanged and the shifter skips this block.
        if (copies[c] == nullptr)
            return;
        VecCopy(frames, channels[c], copies[c]);
    }
    state.shifter.Process(copies, frames);
    // A quarter circle keeps the squares of both gains summing to 1: mix 0 gives dry 1 and wet 0,
    // mix 0.5 gives about 0.707 each.
    const double angle = static_cast<double>(HeldInRange(state.mix, 0.0f, 1.0f)) * 1.5707963267948966;
    const auto dry = static_cast<float>(std::cos(angle));
    const auto wet = static_cast<float>(std::sin(angle));
    for (std::size_t c = 0; c < count; ++c)
    {
        // The input is scaled before the shifted copy is added; the other way round, the dry gain
        // would act on the wet part too.
        VecScaleInPlace(frames, channels[c], dry);
        VecAddScaled(channels[c], copies[c], frames, wet);
    }
}
} // namespace vyr
