/*
 * Shifts the pitch of the bus in place with a set of overlapping grains kept in the state.
 * RegisterParameters fills the shared id table and the type record once per process, and the
 * constructor binds those ids to accessors on the state. Prepare sizes and hands over the grains'
 * memory, after which Process passes each block straight to them. Prepare and VoiceBytes rest on
 * the same FloatsFor calculation and the same kMaxDelayMs, so a change to one must be made in the
 * other.
 */
#include "Vyr/Effects/Pitch/PitchShifterFX.h"

#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Holds zeros until RegisterParameters has run; the id getters read it without registering.
struct PitchShifterIds
{
    ParameterId detune = 0;
    ParameterId positionVariation = 0;
    ParameterId grainSize = 0;
    ParameterId numVoices = 0;
    ParameterId mix = 0;
};
PitchShifterIds pitchIds;
std::once_flag pitchRegistered;
// Set inside the same call_once as the ids, and read through GetTypeRecord.
std::unique_ptr<ElementTypeInfo> pitchRecord;

// For the float parameters, which share one owner name. NumVoices is an integer and is described
// separately in RegisterParameters.
ParameterId RegisterPitchFloat(const char* name, const char* displayName, ParameterRange range,
                               ParameterUnit unit, float value)
{
    ParameterDescription<float> description(name, range, unit, nullptr, value);
    description.displayName = displayName;
    description.ownerType = "PitchShifterFX";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

ElementState* PitchShifterFXState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void PitchShifterFXState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The clamp comes before the cast to unsigned, so a negative channel count becomes 0 and not a
    // very large number.
    const auto channels = static_cast<std::uint32_t>(std::clamp(GetOutputNumChannels(0), 0, 12));
    const std::size_t floats =
        dsp::PitchShifterGrains::FloatsFor(channels, maxBlockSize, sampleRate, PitchShifterFX::kMaxDelayMs);
    // Without output channels no memory is taken, and the grains are prepared with 0 channels and
    // a null pointer.
    float* room = channels > 0 ? memory.Take(floats) : nullptr;
    // Prepared for kMaxVoices and not for the current NumVoices, so the voice count can change
    // without preparing again. The channel count, block size, rate and delay must be those given
    // to FloatsFor above, or the memory would not fit the layout.
    grains.Prepare(maxBlockSize, dsp::PitchShifterGrains::kMaxVoices, channels, sampleRate,
                   PitchShifterFX::kMaxDelayMs, room);
}

// Later calls do nothing, so the constructor and GetTypeRecord can both call it, whichever comes
// first.
void PitchShifterFX::RegisterParameters()
{
    std::call_once(
        pitchRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            auto& ids = pitchIds;
            // In cents, so the limits of 1200 are one octave either way; a fifth up is 700.
            ids.detune =
                RegisterPitchFloat("Detune", "Detune", {-1200.0f, 1200.0f}, ParameterUnit::Cents, 0.0f);
            // A normalised share: the default 0.02 is 2 percent and the upper limit 0.1 is 10
            // percent.
            ids.positionVariation = RegisterPitchFloat("PositionVariation", "Position Variation",
                                                       {0.0f, 0.1f}, ParameterUnit::PercentNormalized, 0.02f);
            ids.grainSize = RegisterPitchFloat("GrainSize", "Grain Size", {20.0f, 200.0f},
                                               ParameterUnit::MilliSeconds, 100.0f);
            // At least two voices, which is also the default, and at most four.
            ParameterDescription<std::int32_t> voices("NumVoices", 2, IntParameterRange{2, 4});
            voices.displayName = "Num Voices";
            voices.ownerType = "PitchShifterFX";
            ids.numVoices = ParameterRegistry::Instance().Register(voices);
            ids.mix = RegisterPitchFloat("Mix", "Mix", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
            pitchRecord = std::make_unique<ElementTypeInfo>(
                String("PitchShifterFX"),
                [](const String& name) { return std::make_shared<PitchShifterFX>(name); },
                ElementKind::Effect, static_cast<std::int32_t>(EffectCategory::Pitch), false);
        });
}

// The call ahead of the dereference guarantees that the record exists, even before any element has
// been made.
const ElementTypeInfo& PitchShifterFX::GetTypeRecord()
{
    RegisterParameters();
    return *pitchRecord;
}

ParameterId PitchShifterFX::GetDetuneId() noexcept
{
    return pitchIds.detune;
}
ParameterId PitchShifterFX::GetPositionVariationId() noexcept
{
    return pitchIds.positionVariation;
}
ParameterId PitchShifterFX::GetGrainSizeId() noexcept
{
    return pitchIds.grainSize;
}
ParameterId PitchShifterFX::GetNumVoicesId() noexcept
{
    return pitchIds.numVoices;
}
ParameterId PitchShifterFX::GetMixId() noexcept
{
    return pitchIds.mix;
}

PitchShifterFX::PitchShifterFX(const String& elementName) : VoicePooledEffect("PitchShifterFX", elementName)
{
    // Has to precede the use of pitchIds below; call_once makes it cheap for each further element.
    RegisterParameters();
    SetDisplayType("Pitch Shifter");
    SetStates(new PitchShifterFXState(this), new PitchShifterFXState(this));
    const auto& ids = pitchIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.detune, this, &PitchShifterFX::GetDetune,
                                                           &PitchShifterFX::SetDetune));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.positionVariation, this,
                                                           &PitchShifterFX::GetPositionVariation,
                                                           &PitchShifterFX::SetPositionVariation));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.grainSize, this, &PitchShifterFX::GetGrainSize,
                                                           &PitchShifterFX::SetGrainSize));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.numVoices, this, &PitchShifterFX::GetNumVoices, &PitchShifterFX::SetNumVoices));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.mix, this, &PitchShifterFX::GetMix,
                                                           &PitchShifterFX::SetMix));
    AddParameterInfos(std::move(infos));
    // Slots follow this list and not the order of registration: GrainSize is in slot 1 and
    // PositionVariation in slot 2, the reverse of the order above. Reordering the list changes
    // which parameter a slot controls.
    SetGenericIdTable({ids.detune, ids.grainSize, ids.positionVariation, ids.numVoices, ids.mix});
}

// The memory one voice needs, in bytes: if FloatsFor gives 10000 floats of 4 bytes, the result is
// 40000 + 256 = 40256. It grows with the block size as well as with the channels and the rate.
std::size_t PitchShifterFX::VoiceBytes() const
{
    return dsp::PitchShifterGrains::FloatsFor(VoiceChannels(12), GetMaxBlockSize(), GetSampleRate(),
                                              kMaxDelayMs) *
               sizeof(float) +
           256;
}

void PitchShifterFX::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                             float* const* channels, bool&)
{
    // The cast relies on the constructor, which installs PitchShifterFXState objects as this
    // element's states.
    auto& state = static_cast<PitchShifterFXState&>(base);
    // Reads and writes the same channel buffers, so the input of the block is gone afterwards.
    state.grains.Process(channels, GetChannelCount(), frames);
}
} // namespace vyr
