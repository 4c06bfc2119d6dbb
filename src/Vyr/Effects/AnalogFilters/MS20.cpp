/*
 * Runs one nonlinear filter core per channel, fed with a low-pass and a high-pass share of the
 * same input. Parameter setters and note events only store values in the state and mark it dirty;
 * the next Process call turns them into coefficients before it touches audio. The state owns the
 * cores, in pool memory for a voice's clone, and works with fewer cores or none when memory runs
 * out. Channels without a core pass through unchanged.
 */
#include "Vyr/Effects/AnalogFilters/MS20.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Ids of the parameters registered for this element type, 0 until RegisterParameters has run.
// Freq, Q and KeyTracking are shared and come from FilterParameters.
struct MS20Ids
{
    ParameterId resonanceTrim = 0;
    ParameterId referenceVoltage = 0;
    ParameterId morph = 0;
};
MS20Ids ms20Ids;
std::once_flag ms20Registered;
constexpr const char* kMS20Owner = "MS20";
/** The lowest cutoff the core is given: modulation can carry "Freq" to 0 or below. */
constexpr float kMS20LowestCutoff = 0.01f;

float MS20Clamp(float value, float lowest, float highest) noexcept
{
    // Written so that NaN fails the comparison and comes out as the lowest value, which std::clamp
    // would not do.
    return value > lowest ? std::min(value, highest) : lowest;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

MS20State::MS20State(const MS20State& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), morph(other.morph),
      resonanceTrim(other.resonanceTrim), note(other.note), keyTracking(other.keyTracking),
      referenceVoltage(other.referenceVoltage), cores(PoolAllocator<MS20Core>(pool))
{
    // The constructor is noexcept, so an allocation failure that escaped here would end the
    // process.
    try
    {
        cores.reserve(kMaxChannels);
        // Only the number of cores is taken over, not their contents: a new voice does not inherit
        // the filter memory of the state it is cloned from.
        cores.resize(other.cores.size());
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
        cores.clear();
    }
}

ElementState* MS20State::Clone(MemoryPool& pool) const
{
    // The pool is used twice, for the object itself and, through the allocator, for its cores.
    return new (pool) MS20State(*this, &pool);
}

void MS20State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    // Must come first: it takes in the sample rate that the cutoff limit and the coefficients read
    // later.
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    try
    {
        // Claims room for the largest channel count now, so that Reset never has to allocate. A
        // failure is tolerated because Reset stays within whatever capacity exists.
        cores.reserve(kMaxChannels);
    }
    catch (const std::bad_alloc&)
    {
    }
    // Emptying keeps the capacity but makes Reset build every core anew.
    cores.clear();
    Reset();
    // The rebuilt cores hold no coefficients for this rate yet, so the next Process must compute
    // them.
    dirty = true;
}

void MS20State::Reset()
{
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    // Capped at the capacity, so this cannot reallocate. If the reservation failed, the count
    // stays below the channel count and Process leaves the rest unfiltered.
    if (cores.size() != wanted)
        cores.resize(std::min(wanted, cores.capacity()));
    for (MS20Core& core : cores)
        core.Clear();
}

float MS20State::Cutoff() const noexcept
{
    // Frequency and tracking amount are held in range before the note is applied, and the result
    // is limited again because tracking can move it. The upper limit is half the sample rate,
    // 24000 Hz at 48 kHz.
    const float cutoff = KeyTrackedCutoff(MS20Clamp(freq, kMS20LowestCutoff, 20000.0f),
                                          MS20Clamp(keyTracking, 0.0f, 1.0f), note);
    return MS20Clamp(cutoff, kMS20LowestCutoff, 0.5f * GetSampleRate());
}

void MS20State::UpdateCoefficients() noexcept
{
    // The setters store raw values; the limits are applied here, so modulation beyond a range
    // still reads back as it was set.
    dirty = false;
    const double cutoff = Cutoff();
    const double resonance = MS20Clamp(q, 0.0f, 1.0f);
    const double volts = MS20Clamp(referenceVoltage, 0.5f, 5.0f);
    for (MS20Core& core : cores)
        core.SetCoefficients(resonance, cutoff, GetSampleRate(), volts, resonanceTrim);
}

// ---- Element ----------------------------------------------------------------------------------------------

void MS20::RegisterParameters()
{
    std::call_once(ms20Registered,
                   []
                   {
                       // The shared ids must exist before the constructor binds them, so they are
                       // registered along with this element's own.
                       FilterParameters::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       ParameterDescription<float> trim = MakeResonanceTrim(kMS20Owner);
                       ms20Ids.resonanceTrim = registry.Register(trim);
                       ParameterDescription<float> voltage = MakeReferenceVoltage(kMS20Owner);
                       ms20Ids.referenceVoltage = registry.Register(voltage);

                       ParameterDescription<float> morph("Morph", ParameterRange{0.0f, 1.0f},
                                                         ParameterUnit::PercentNormalized, nullptr, 0.0f);
                       morph.displayName = "HP/LP";
                       // The owner type has to be set before Register, which receives the finished
                       // description.
                       morph.ownerType = kMS20Owner;
                       morph.valueToText = &MS20::FormatMorph;
                       ms20Ids.morph = registry.Register(morph);
                   });
}

ParameterId MS20::GetResonanceTrimId() noexcept
{
    return ms20Ids.resonanceTrim;
}
ParameterId MS20::GetReferenceVoltageId() noexcept
{
    return ms20Ids.referenceVoltage;
}
ParameterId MS20::GetMorphId() noexcept
{
    return ms20Ids.morph;
}

// Builds the description without registering it, so each caller registers its own under its owner
// type. The mapper gets the same range object as the description; the two must not drift apart.
ParameterDescription<float> MS20::MakeReferenceVoltage(const char* ownerType)
{
    const ParameterRange range{0.5f, 5.0f};
    ParameterDescription<float> voltage("ReferenceVoltage", range, ParameterUnit::Generic,
                                        std::make_shared<LogMapper>(range, 0.0f), 1.0f);
    voltage.displayName = "Reference Voltage";
    voltage.ownerType = ownerType;
    voltage.valueToText = &MoogLadder::FormatVoltage;
    voltage.textToValue = &MoogLadder::ParseVoltage;
    return voltage;
}

ParameterDescription<float> MS20::MakeResonanceTrim(const char* ownerType)
{
    ParameterDescription<float> trim("ResonanceTrim", ParameterRange{0.0f, 1.0f},
                                     ParameterUnit::PercentNormalized, nullptr, 0.5f);
    trim.displayName = "Resonance Trim";
    trim.ownerType = ownerType;
    return trim;
}

String MS20::FormatMorph(ParameterOwner*, const float& value)
{
    // Adding 0.5 before truncation rounds to the nearest percent: 0.346 becomes 35.1 and then 35.
    // The clamp keeps the value inside what an int can hold, since converting a larger float is
    // undefined, and a non-finite value shows as 0.
    const float scaled = std::isfinite(value) ? std::clamp(value, -1e6f, 1e6f) * 100.0f + 0.5f : 0.0f;
    const auto n = static_cast<int>(scaled);
    String text = String("%1%").Arg(n);
    // The end labels go by the rounded number, so 0.996 already reads "100% (LP)" and 0.004 reads
    // "0% (HP)".
    if (n == 100)
        return text + String(" (LP)");
    if (n == 0)
        return text + String(" (HP)");
    return text;
}

MS20::MS20(const String& elementName) : BasicProcessingElement("MS20", elementName)
{
    // Has to precede the bindings below, which read the ids that it fills in.
    RegisterParameters();
    SetDisplayType("VCF-20");
    SetStates(new MS20State(this), new MS20State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bind =
        [&](ParameterId id, float (MS20::*get)(MS20State*) const, void (MS20::*set)(MS20State*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    bind(FilterParameters::FreqId(), &MS20::GetFreq, &MS20::SetFreq);
    bind(FilterParameters::QId(), &MS20::GetQ, &MS20::SetQ);
    bind(FilterParameters::KeyTrackingId(), &MS20::GetKeyTracking, &MS20::SetKeyTracking);
    bind(ms20Ids.resonanceTrim, &MS20::GetResonanceTrim, &MS20::SetResonanceTrim);
    bind(ms20Ids.referenceVoltage, &MS20::GetReferenceVoltage, &MS20::SetReferenceVoltage);
    bind(ms20Ids.morph, &MS20::GetMorph, &MS20::SetMorph);
    AddParameterInfos(std::move(infos));
    // This order is separate from the binding order above: ReferenceVoltage stands third here
    // although it is bound fifth.
    SetGenericIdTable({FilterParameters::FreqId(), FilterParameters::QId(), ms20Ids.referenceVoltage,
                       ms20Ids.morph, FilterParameters::KeyTrackingId(), ms20Ids.resonanceTrim});
}

// Like the setters after it, this only marks the state, so several changes between two blocks cost
// a single coefficient update.
void MS20::SetFreq(MS20State* s, float value)
{
    s->freq = value;
    s->dirty = true;
}
void MS20::SetQ(MS20State* s, float value)
{
    s->q = value;
    s->dirty = true;
}
void MS20::SetKeyTracking(MS20State* s, float value)
{
    s->keyTracking = value;
    s->dirty = true;
}
void MS20::SetResonanceTrim(MS20State* s, float value)
{
    s->resonanceTrim = value;
    s->dirty = true;
}
void MS20::SetReferenceVoltage(MS20State* s, float value)
{
    s->referenceVoltage = value;
    s->dirty = true;
}

ParameterId MS20::GetParameterId(const char* parameterName) const
{
    // An id of 0 means not found. The element's own parameters win, and only then is the name
    // looked up among the shared filter parameters.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

void MS20::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<MS20State*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    // The note feeds key tracking in Cutoff, so the coefficients are stale from here on.
    // StartVoice and NoteOn both arrive here, which retunes a voice that receives another note.
    state->note = static_cast<float>(event.data1);
    state->dirty = true;
}

void MS20::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
}

void MS20::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t MS20::GetTailLength(RenderContext&)
{
    return -1;
}

void MS20::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                   float* const* channels, bool&)
{
    auto& state = static_cast<MS20State&>(base);
    // Coefficients change at block boundaries only and hold for all frames of the call.
    if (state.dirty)
        state.UpdateCoefficients();
    // The smaller of the two counts, since there may be fewer cores than channels after a failed
    // allocation.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.cores.size(), static_cast<std::size_t>(GetChannelCount())));
    if (count == 0)
        return;
    // Read directly in each block rather than through the coefficients.
    const float morph = MS20Clamp(state.morph, 0.0f, 1.0f);
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    // One buffer serves all channels in turn. Without it the block is left unfiltered.
    float* highPass = pool.AllocateArray<float>(frames);
    if (highPass == nullptr)
        return;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        MS20Core& core = state.cores[c];
        // Must run before x is scaled in place, as both shares derive from the original input. The
        // high-pass share is inverted: a morph of 0.25 gives 0.25 x and -0.75 x, 0 gives only -x
        // to the high-pass input, and 1 only x to the low-pass input.
        VecScale(frames, x, highPass, morph - 1.0f);
        VecScaleInPlace(frames, x, morph);
        const double volts = core.volts;
        // Scaling up by volts and back down cancels for a linear response, so the reference
        // voltage mainly sets how far the signal drives the core's nonlinearity. With volts at 2
        // and morph at 1, a sample of 0.25 enters as 0.5 and the result is halved.
        for (std::uint32_t i = 0; i < frames; ++i)
            x[i] = static_cast<float>(core.Step(volts * x[i], volts * highPass[i]) / volts);
    }
}
} // namespace vyr
