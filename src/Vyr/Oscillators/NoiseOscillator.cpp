/*
 * Plays the noise generators as an oscillator with three parameters of its own. Construction
 * registers the parameter ids, installs the states, then binds accessors to those ids. Value and
 * type setters store into a voice's state and forward to its generators only once the oscillator
 * is prepared; the first render applies the stored values and reseeds. From there, UpdatePitch
 * supplies the frequency in hertz, and both Render overloads meet in RenderVoice, which fills the
 * channels.
 */
#include "Vyr/Oscillators/NoiseOscillator.h"

#include "Vyr/Oscillators/OscillatorBlockRender.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"

#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Ids shared by all noise oscillators in the process. They stay 0 until RegisterParameters has
// run, so nothing may bind to them earlier.
struct NoiseIds
{
    ParameterId value = 0;
    ParameterId noiseType = 0;
    ParameterId stereo = 0;
};

NoiseIds ids;
std::once_flag idsRegistered;

// Indexed by NoiseType value, so the order must follow that enum: entry 9 must be "Lorenz" because
// type 9 selects that generator. A missing label would leave a null pointer at the end.
constexpr std::array<const char*, NoiseGenerator::kNumTypes> kTypeLabels{
    "Band",  "SampleAndHold", "Static I", "Static II", "Violet",   "Blue", "White", "Pink",
    "Brown", "Lorenz",        "Rossler",  "Crackle",   "Logistic", "Dust", "Velvet"};

/** 440 x (1/440) in single precision. */
constexpr float kReferenceScale = 0.99999994f;
// Semitones to octaves.
constexpr float kOneTwelfth = 0.083333336f;
/** 2^(60/12 - 5.75) is middle C over the reference: note 69 sounds the reference. */
constexpr float kOctaveOffset = 5.75f;
// Applied to each channel in stereo mode, whatever the bus width.
constexpr float kStereoGain = 0.5f;

void RegisterNoiseParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    ParameterDescription<float> value("Value", ParameterRange{0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                      nullptr, 0.0f);
    ids.value = registry.Register(value);

    ParameterDescription<std::int32_t> noiseType("NoiseType", 0,
                                                 IntParameterRange{0, NoiseGenerator::kNumTypes - 1});
    noiseType.displayName = "Noise Type";
    // The index is both the label's position and the stored parameter value, later handed
    // unchanged to SetType.
    for (std::int32_t index = 0; index < NoiseGenerator::kNumTypes; ++index)
        noiseType.entries.push_back({index, String(kTypeLabels[static_cast<std::size_t>(index)])});
    noiseType.setupEnum();
    ids.noiseType = registry.Register(noiseType);

    ParameterDescription<bool> stereo("Stereo", false, false, true);
    stereo.SetFlag(ParameterFlag::immediate, true);
    ids.stereo = registry.Register(stereo);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

void NoiseOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    const bool prepared = GetOwner() != nullptr && GetOwner()->IsPrepared();
    for (NoiseGenerator& generator : generators)
    {
        // The rate must arrive before SetValue, which derives the hold length and event density
        // from it: value 0 at 44100 Hz holds 0.05 x 44100 = 2205 samples. Prepare alone does not
        // recompute them.
        generator.Prepare(sampleRate);
        if (prepared)
            generator.SetValue(value);
    }
}

void NoiseOscillatorState::OnFirstRender(RenderContext&)
{
    // The cast relies on the owner being a NoiseOscillator, as it is for the states made in its
    // constructor. The generators draw from this one source in turn, so each channel starts from
    // its own draws.
    RandomSource& source = static_cast<NoiseOscillator*>(GetOwner())->GetSeedSource();
    for (NoiseGenerator& generator : generators)
    {
        generator.SetType(noiseType);
        generator.SetValue(value);
        // Reset comes last because it reads the type to choose the maps' start. Logistic needs a
        // start near 0.5: from the 0 given to other types, x * r * (1 - x) would stay 0 forever.
        generator.Reset(source);
    }
}

// ---- Registration -----------------------------------------------------------------------------------------

void NoiseOscillator::RegisterParameters()
{
    // Each constructor comes through here, but the ids are registered once, the inherited ones
    // first.
    std::call_once(idsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterNoiseParameters();
                   });
}

ParameterId NoiseOscillator::GetValueId() noexcept
{
    return ids.value;
}
ParameterId NoiseOscillator::GetNoiseTypeId() noexcept
{
    return ids.noiseType;
}
ParameterId NoiseOscillator::GetStereoId() noexcept
{
    return ids.stereo;
}

NoiseOscillator::NoiseOscillator(const String& elementName) : Oscillator("NoiseOscillator", elementName)
{
    RegisterParameters();
    SetDisplayType("Noise");
    // Holds for every type: Static, Dust and Velvet write explicit zeros between events, and
    // RenderChannels clears channels that have no generator.
    SetWritesEveryFrame();
    // Every generator keeps its whole state between calls (a test renders each type at uneven lengths).
    SetRendersAnyLength();
    SetStates(new NoiseOscillatorState(this), new NoiseOscillatorState(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.value, this, &NoiseOscillator::GetValueParameter, &NoiseOscillator::SetValueParameter));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.noiseType, this,
                                                                  &NoiseOscillator::GetNoiseTypeParameter,
                                                                  &NoiseOscillator::SetNoiseTypeParameter));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ids.stereo, this, &NoiseOscillator::GetStereoParameter, &NoiseOscillator::SetStereoParameter));
    AddParameterInfos(std::move(infos));
}

// ---- Parameters -------------------------------------------------------------------------------------------

void NoiseOscillator::SetValueParameter(NoiseOscillatorState* state, float newValue)
{
    // The state keeps the value as given; the generator clamps its own copy to 0..1 and turns NaN
    // into 0. Before preparation only the state changes, and OnFirstRender delivers the value
    // later.
    state->value = newValue;
    if (IsPrepared())
        for (NoiseGenerator& generator : state->generators)
            generator.SetValue(newValue);
}

void NoiseOscillator::SetNoiseTypeParameter(NoiseOscillatorState* state, std::int32_t type)
{
    state->noiseType = type;
    // A playing voice switches at its next sub-block and keeps its histories.
    if (IsPrepared())
        for (NoiseGenerator& generator : state->generators)
            generator.SetType(type);
}

void NoiseOscillator::SetStereo(bool on)
{
    StoreChannelSwitch(stereo, on);
}

int NoiseOscillator::GetNumChannels() const
{
    return IsStereo() ? 2 : 1;
}

ParameterId NoiseOscillator::ResolveParameterId(ParameterId id) const
{
    // The generic slots run type, value, stereo, which is not the registration order. An id
    // outside these slots passes through unchanged.
    switch (Element::GetGenericIds().GetIndex(id))
    {
    case 0:
        return ids.noiseType;
    case 1:
        return ids.value;
    case 2:
        return ids.stereo;
    default:
        return id;
    }
}

void NoiseOscillator::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

// ---- Rendering --------------------------------------------------------------------------------------------

void NoiseOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                  float pitchOffset)
{
    auto& state = static_cast<NoiseOscillatorState&>(base);
    // Tracking scales the distance from the transposed base note. With base note 60, pitch 0 and
    // no offset, note 69 at full tracking gives 60 + 9 = 69, and 69/12 - 5.75 = 0 yields the
    // reference itself; with tracking 0 every note stays at 60, about 261.6 Hz for a 440 Hz
    // reference. At full tracking state.pitch cancels out.
    const float tracked = (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch)) * GetNoteTracking();
    const float pitch = pitchOffset + (state.pitch + 60.0f) + tracked;
    const float hertz =
        context.GetReferencePitch() * kReferenceScale * std::exp2(pitch * kOneTwelfth - kOctaveOffset);
    // Every generator gets the same unclamped frequency; each limits it separately for its
    // band-pass and attractors.
    for (NoiseGenerator& generator : state.generators)
        generator.SetFrequency(hertz);
}

[[gnu::always_inline]] inline std::uint32_t NoiseOscillator::RenderVoice(OscillatorState& base, std::uint32_t frames,
                                                                         float* const* channels) noexcept
{
    auto& state = static_cast<NoiseOscillatorState&>(base);
    const std::uint32_t count = GetRenderChannelCount();
    // A mono voice on a mono bus, the usual case, needs no loop over channels.
    if (count == 1 && !IsStereo()) [[likely]]
    {
        state.generators[0].Render(channels[0], frames);
        return frames;
    }
    // Also taken by a stereo oscillator on a single channel, which still needs the stereo gain
    // that the short path omits.
    RenderChannels(state, frames, channels, count);
    return frames;
}

std::uint32_t NoiseOscillator::Render(RenderContext&, OscillatorState& state, std::uint32_t frames,
                                      float* const* channels)
{
    return RenderVoice(state, frames, channels);
}

void NoiseOscillator::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    RenderBlockWith(context, frames, state,
                    [this](OscillatorState& voice, std::uint32_t length, float* const* channels)
                    { return RenderVoice(voice, length, channels); });
}

void NoiseOscillator::RenderChannels(NoiseOscillatorState& state, std::uint32_t frames, float* const* channels,
                                     std::uint32_t count) const noexcept
{
    const bool stereo = IsStereo();
    std::uint32_t c = 0;
    // With two or more channels the first two use separate generators even when stereo is off, so
    // they carry different noise, then at full gain.
    if (count >= 2)
    {
        // The stereo gain rides on the pair's own loop: the same products, one pass over the voice fewer.
        NoiseGenerator::RenderPair(state.generators[0], channels[0], state.generators[1], channels[1], frames,
                                   stereo ? kStereoGain : 1.0f);
        c = 2;
    }
    // Starts at 0 for a single channel and at 2 after the pair, whose samples are already scaled
    // and must not be halved twice.
    for (; c < count; ++c)
    {
        // Guards the generator array: a wider bus gets silence in its extra channels.
        if (c < NoiseOscillatorState::kNumGenerators)
            state.generators[c].Render(channels[c], frames);
        else
            VecZero(frames, channels[c]);
        if (stereo)
            VecScaleInPlace(frames, channels[c], kStereoGain);
    }
}
} // namespace vyr
