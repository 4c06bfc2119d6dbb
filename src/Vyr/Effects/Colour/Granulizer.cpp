/*
 * Wraps a grain engine as an element: parameters are bound to accessors that write straight into
 * the engine held by each state, and Process hands it the channel buffers. The prototype state
 * only carries values, the live state prepares its engine without a pool, and a voice's clone
 * prepares from the voice's pool. For that last case ReserveVoiceMemory must have worked out the
 * line capacity and reserved the bytes beforehand, from the prototype's settings. The capacity is
 * passed on through an atomic that the clone's Prepare reads.
 */
#include "Vyr/Effects/Colour/Granulizer.h"

#include "Vyr/Effects/Colour/ColourParameters.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
std::array<ParameterId, Granulizer::kParameterCount> granulizerIds{};
std::once_flag granulizerRegistered;
// Listed in the order of GranulizerSlot, because GetIdByName uses a name's position as the index
// of its id.
constexpr const char* kGranulizerNames[Granulizer::kParameterCount] = {
    "CoarseTune", "FineTune", "DetuneSpread", "Delay",    "DelaySpread", "Period",
    "Jitter",     "Density",  "Mix",          "Feedback", "Direction",   "DensityCompensation"};
constexpr const char* kGranulizerDirections[] = {"Forward", "Backward", "Alternate", "Random"};
/** ln(10^4) / 2 pi: the 1 Hz DC blocker's settling to -80 dB, in seconds. */
constexpr float kGranulizerBlockerSettling = 1.4658731f;

// Indexes the id array and also serves as the slot argument of GetFloat and SetFloat. The
// enumerators run from 0 to 11 and have to match kParameterCount, the name table and the order
// documented for GetIds.
enum GranulizerSlot : std::size_t
{
    kGrCoarse,
    kGrFine,
    kGrDetune,
    kGrDelay,
    kGrDelaySpread,
    kGrPeriod,
    kGrJitter,
    kGrDensity,
    kGrMix,
    kGrFeedback,
    kGrDirection,
    kGrCompensation,
};

// These ranges start at 0, where a logarithm has no value, so they do not use the logarithmic
// option that Period, starting at 0.01, does.
ParameterId RegisterGrainSeconds(const char* name, const char* displayName, float max, float defaultValue)
{
    ParameterDescription<float> description(name, {0.0f, max}, ParameterUnit::Seconds, nullptr, defaultValue);
    description.SetSecondsRange(0.0f, max);
    description.displayName = displayName;
    description.ownerType = "Granulizer";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

GranulizerState::GranulizerState(Element* owner) : ProcessingElementState(owner)
{
    // The same values as the registered defaults, with direction 0 being "Forward". A default
    // changed in RegisterParameters has to be changed here too, or a new element would start away
    // from it.
    engine.SetPitch(0.0f);
    engine.SetDelay(0.001f);
    engine.SetFeedback(0.0f);
    engine.SetDelaySpread(0.001f);
    engine.SetDetuneSpread(0.0f);
    engine.SetPeriod(0.05f);
    engine.SetJitter(0.0f);
    engine.SetDensity(1.0f);
    engine.SetDensityCompensation(0.5f);
    engine.SetMix(1.0f);
    engine.SetDirection(0);
}

// A pool marks the copy as a voice's state: Prepare later tests voicePool to choose the reserved
// capacity and passes it on to the engine.
GranulizerState::GranulizerState(const GranulizerState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), engine(other.engine, pool), coarseTune(other.coarseTune),
      fineTune(other.fineTune), detuneSpread(other.detuneSpread), voicePool(pool)
{
}

ElementState* GranulizerState::Clone(MemoryPool& pool) const
{
    return new (pool) GranulizerState(*this, &pool);
}

void GranulizerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Granulizer*>(GetOwner());
    const float rate = GetSampleRate();
    // The prototype is a source of values for clones and for ReserveVoiceMemory, so it gets no
    // lines. Without an owner there is neither a seed nor a capacity, and without a rate no length
    // in samples.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(rate > 0.0f))
        return;
    GranulizerDsp::Limits limits = Granulizer::EngineLimits(GetMaxBlockSize());
    if (voicePool != nullptr)
    {
        // A voice's lines hold what the element reserved for them; without a reservation the least.
        limits.lineCapacity = std::max<std::uint64_t>(owner->GetVoiceLineCapacity(), 1);
    }
    // Each preparation draws the next seed, so the seed depends on the order in which states are
    // prepared. StartVoice replaces it for voices. The pool is null for the live state.
    engine.Prepare(limits, GetOutputNumChannels(0), owner->NextSeed(), rate, voicePool);
}

// ---- Element ----------------------------------------------------------------------------------------------

void Granulizer::RegisterParameters()
{
    std::call_once(
        granulizerRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            constexpr const char* owner = "Granulizer";
            auto& ids = granulizerIds;
            ParameterRegistry& registry = ParameterRegistry::Instance();
            // Built by hand because the shared helpers cover floats, option lists and bools, not a
            // plain integer range.
            ParameterDescription<std::int32_t> coarse("CoarseTune", 0, IntParameterRange{-12, 12},
                                                      ParameterUnit::SemiTones);
            coarse.ownerType = owner;
            ids[kGrCoarse] = registry.Register(coarse);
            ids[kGrFine] = RegisterColourFloat("FineTune", "FineTune", {-100.0f, 100.0f}, 0.0f,
                                               ParameterUnit::Cents, owner);
            ids[kGrDetune] = RegisterColourFloat("DetuneSpread", "Detune Spread", {0.0f, 100.0f}, 0.0f,
                                                 ParameterUnit::Cents, owner);
            ids[kGrDelay] = RegisterGrainSeconds("Delay", "Delay", 2.0f, 0.001f);
            ids[kGrDelaySpread] = RegisterGrainSeconds("DelaySpread", "Delay Spread", 0.005f, 0.001f);
            ids[kGrPeriod] = RegisterColourFloat("Period", "Period", {0.01f, 2.0f}, 0.05f,
                                                 ParameterUnit::Seconds, owner, true);
            const ParameterUnit percent = ParameterUnit::PercentNormalized;
            ids[kGrJitter] = RegisterColourFloat("Jitter", "Jitter", {0.0f, 1.0f}, 0.0f, percent, owner);
            ids[kGrDensity] = RegisterColourFloat("Density", "Density", {1.0f, 10.0f}, 1.0f,
                                                  ParameterUnit::Generic, owner, true);
            ids[kGrMix] = RegisterColourFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, percent, owner);
            ids[kGrFeedback] =
                RegisterColourFloat("Feedback", "Feedback", {0.0f, 1.0f}, 0.0f, percent, owner);
            ids[kGrDirection] =
                RegisterColourOptions("Direction", "Direction", 0, kGranulizerDirections, 4, owner);
            // Also built by hand, as the shared float helper has no argument for a help text.
            ParameterDescription<float> compensation("DensityCompensation", {0.0f, 1.0f}, percent, nullptr,
                                                     0.5f);
            compensation.displayName = "Density Compensation";
            compensation.ownerType = owner;
            compensation.helpText = "Determines the compromise between DC and white noise density gain "
                                    "compensation. 0% = DC, 100% = white noise";
            ids[kGrCompensation] = registry.Register(compensation);
        });
}

const std::array<ParameterId, Granulizer::kParameterCount>& Granulizer::GetIds() noexcept
{
    return granulizerIds;
}

// An exact, case-sensitive match against the internal names, so "DelaySpread" is found and "Delay
// Spread" is not. Unknown names give 0, and the name must not be null.
ParameterId Granulizer::GetIdByName(const char* name) noexcept
{
    for (std::size_t k = 0; k < kParameterCount; ++k)
        if (std::strcmp(kGranulizerNames[k], name) == 0)
            return granulizerIds[k];
    return 0;
}

// Only the block size is set; the other limits keep the defaults of the Limits type.
// ReserveVoiceMemory narrows them to the current settings.
GranulizerDsp::Limits Granulizer::EngineLimits(std::uint32_t blockSize) noexcept
{
    GranulizerDsp::Limits limits;
    limits.blockSize = blockSize;
    return limits;
}

Granulizer::Granulizer(const String& elementName) : BasicProcessingElement("Granulizer", elementName)
{
    RegisterParameters();
    SetDisplayType("Granulizer");
    SetStates(new GranulizerState(this), new GranulizerState(this));
    const auto& ids = granulizerIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids[kGrCoarse], this, &Granulizer::GetCoarseTune, &Granulizer::SetCoarseTune));
    // One accessor pair serves all of these, with the slot stored beside the id to tell them
    // apart.
    for (std::size_t slot :
         {kGrFine, kGrDetune, kGrDelay, kGrDelaySpread, kGrPeriod, kGrJitter, kGrDensity, kGrMix})
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[slot], this, &Granulizer::GetFloat,
                                                               &Granulizer::SetFloat, slot));
    // Direction is added ahead of Feedback, unlike the slot order. Each entry carries its own id,
    // so the id array is not affected.
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids[kGrDirection], this, &Granulizer::GetDirection, &Granulizer::SetDirection));
    for (std::size_t slot : {kGrFeedback, kGrCompensation})
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[slot], this, &Granulizer::GetFloat,
                                                               &Granulizer::SetFloat, slot));
    AddParameterInfos(std::move(infos));
}

// Fine tune comes from the state because the engine only knows the sum of coarse and fine. The
// default case stands for DensityCompensation, so a new float slot needs its own case here and in
// SetFloat, or it would read and write the compensation.
float Granulizer::GetFloat(GranulizerState* s, std::size_t slot) const
{
    const GranulizerDsp& e = s->engine;
    switch (slot)
    {
    case kGrFine:
        return s->fineTune;
    case kGrDetune:
        return s->detuneSpread;
    case kGrDelay:
        return e.GetDelay();
    case kGrDelaySpread:
        return e.GetDelaySpread();
    case kGrPeriod:
        return e.GetPeriod();
    case kGrJitter:
        return e.GetJitter();
    case kGrDensity:
        return e.GetDensity();
    case kGrMix:
        return e.GetMix();
    case kGrFeedback:
        return e.GetFeedback();
    default:
        return e.GetDensityCompensation();
    }
}

void Granulizer::SetFloat(GranulizerState* s, std::size_t slot, float value)
{
    GranulizerDsp& e = s->engine;
    switch (slot)
    {
    case kGrFine:
        s->fineTune = value;
        // The engine takes one pitch in cents: coarse 7 and fine -25 give 675. SetCoarseTune forms
        // the same sum, so the two may be set in either order.
        e.SetPitch(value + 100.0f * static_cast<float>(s->coarseTune));
        break;
    case kGrDetune:
        s->detuneSpread = value;
        e.SetDetuneSpread(value);
        break;
    case kGrDelay:
        e.SetDelay(value);
        break;
    case kGrDelaySpread:
        e.SetDelaySpread(value);
        break;
    case kGrPeriod:
        e.SetPeriod(value);
        break;
    case kGrJitter:
        e.SetJitter(value);
        break;
    case kGrDensity:
        e.SetDensity(value);
        break;
    case kGrMix:
        e.SetMix(value);
        break;
    case kGrFeedback:
        e.SetFeedback(value);
        break;
    default:
        e.SetDensityCompensation(value);
        break;
    }
}

void Granulizer::SetCoarseTune(GranulizerState* s, std::int32_t value)
{
    s->coarseTune = value;
    s->engine.SetPitch(100.0f * static_cast<float>(value) + s->fineTune);
}

std::int32_t Granulizer::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<GranulizerState*>(context.GetElementState(*this));
    // Falls back to the live state when the context has none for this element, so the tail can be
    // asked for outside a voice.
    if (state == nullptr)
        state = static_cast<GranulizerState*>(GetLiveState());
    const GranulizerDsp& e = state->engine;
    const float feedback = e.GetFeedback();
    // A feedback of 1 (or above, from modulation) never dies away; not a number counts as that too.
    if (!(feedback < 1.0f))
        return -1;
    // A negative feedback is held at 0 and counts as a single pass, which also keeps the logarithm
    // away from 0.
    const float held = HeldInRange(feedback, 0.0f, 1.0f);
    // The first pass plus as many as it takes to fall by 90 dB, a factor of 10^-4.5. For a
    // feedback of 0.5 that is 1 + 4.5 / 0.301, about 15.9 passes.
    const float passes = held > 0.0f ? 1.0f - 4.5f / std::log10(held) : 1.0f;
    // A grain lasts 2 x period x density and reads up to (1 + its ratio) of that behind its start (a backward
    // grain reads the recording in reverse): the input is heard that long, and each pass of the loop again.
    const float grain =
        2.0f * HeldInRange(e.GetPeriod(), 0.01f, 2.0f) * HeldInRange(e.GetDensity(), 1.0f, 10.0f);
    // The pitch bound is 12 semitones plus 100 cents. The absolute value makes a downward shift
    // count like an upward one: -1200 cents gives a ratio of 2, not 0.5, so the estimate errs on
    // the long side.
    const float ratio = std::exp2((std::abs(HeldInRange(e.GetPitch(), -1300.0f, 1300.0f)) +
                                   HeldInRange(e.GetDetuneSpread(), 0.0f, 100.0f)) /
                                  1200.0f);
    const float reach = grain * (1.0f + ratio);
    // With the default settings the grain is 0.1 s and the reach 0.2 s, so the sum is 0.1 + 0.2 +
    // (0.001 + 0.2) + 1.466, about 1.97 s or some 94,400 samples at 48 kHz.
    const float seconds =
        grain + reach + passes * (HeldInRange(e.GetDelay(), 0.0f, 2.0f) + reach) + kGranulizerBlockerSettling;
    const float samples = seconds * GetSampleRate();
    // Converting a float of 2^31 or more to a 32-bit integer is undefined, so such tails are
    // reported as endless; the negated test catches not a number as well. A feedback just below 1,
    // such as 0.99999, gets here.
    if (!(samples < 2147483648.0f))
        return -1;
    return static_cast<std::int32_t>(samples);
}

// The engine works in place on the channels and does the mixing itself. The silence flag is left
// as the caller set it, and scratch memory is given back on return.
void Granulizer::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& state = static_cast<GranulizerState&>(base);
    MemoryPool& scratch = context.GetScratchPool();
    const MemoryPool::ScopedPosition restore(scratch);
    state.engine.Process(scratch, channels, GetChannelCount(), frames);
}

void Granulizer::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    auto* state = static_cast<GranulizerState*>(context.GetElementState(*this));
    // The live state keeps the seed from its preparation; only a voice's own state is seeded by
    // its key.
    if (state == nullptr || state == GetLiveState())
        return;
    state->engine.Reseed(static_cast<std::uint32_t>(voiceSeeds.Next(event.data1, 0)));
}

// The capacity is stored and the memory requested before the base class goes on, so a voice state
// prepared from then on reads the new figure.
void Granulizer::PrepareSecondState()
{
    ReserveVoiceMemory();
    BasicProcessingElement::PrepareSecondState();
}

// The request is made for the keygroup the element belongs to, so it follows the base call, once
// the new parent is in place. Before the element has a sample rate the second step does nothing.
void Granulizer::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

// Sizes a voice from the prototype's present values rather than from the full ranges. A delay,
// period or density raised afterwards does not lengthen the lines until this runs again.
void Granulizer::ReserveVoiceMemory()
{
    const float rate = GetSampleRate();
    const auto* prototype = static_cast<const GranulizerState*>(GetPrototypeState());
    if (!(rate > 0.0f) || prototype == nullptr)
        return;
    const GranulizerDsp& e = prototype->engine;
    GranulizerDsp::Limits needed = EngineLimits(GetMaxBlockSize());
    needed.maxDelay = HeldInRange(e.GetDelay(), 0.0f, 2.0f);
    needed.maxDelaySpread = HeldInRange(e.GetDelaySpread(), 0.0f, 0.005f);
    needed.maxPeriod = HeldInRange(e.GetPeriod(), 0.01f, 2.0f);
    needed.maxDensity = HeldInRange(e.GetDensity(), 1.0f, 10.0f);
    // The ceiling per channel: 4 s at 48 kHz is 192,000 samples, however much the settings ask
    // for.
    const auto bound = static_cast<std::uint64_t>(kVoiceSeconds * rate);
    const std::uint64_t capacity = std::min(GranulizerDsp::LineSamplesFor(needed, rate), bound);
    // The byte count below is derived from this same figure, so what a voice asks for when it is
    // prepared agrees with what was reserved.
    voiceCapacity.store(capacity);
    // At least two channels are paid for even when the output is mono, and at most twelve.
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, 12));
    // Has to cover what the engine takes from the voice's pool when prepared: for each channel its
    // line, its Channel record and 128 spare bytes, plus 128 once. With two channels the spare
    // part comes to 384 bytes. If the engine comes to take more per channel, this sum must grow
    // with it.
    const std::size_t bytes = channels * (GranulizerDsp::LineFloats(capacity) * sizeof(float) +
                                          sizeof(GranulizerDsp::Channel) + 128) +
                              128;
    voiceMemory.ReserveInKeygroupOf(*this, bytes);
}
} // namespace vyr
