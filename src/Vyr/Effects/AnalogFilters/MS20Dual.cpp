/*
 * Filters each channel in place through two cores in series, high-pass first, with the
 * coefficients brought up to date at the start of a block. Parameter setters and note events only
 * store a value and set the state's dirty flag; the next Process call turns them into coefficients
 * for all cores. The two core lists are kept at the same length, and if memory for either runs out
 * both end up empty, which lets the sound through unfiltered. RegisterParameters has to fill the
 * shared ids before an element binds its parameters, so the constructor calls it first.
 */
#include "Vyr/Effects/AnalogFilters/MS20Dual.h"

#include "Vyr/Effects/AnalogFilters/MS20.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// The ids handed out by the registry, shared by all elements of this type. They are 0 until
// RegisterParameters has run, and GetParameterId treats 0 as not found.
struct MS20DualIds
{
    ParameterId freqHP = 0;
    ParameterId qHP = 0;
    ParameterId resonanceTrim = 0;
    ParameterId referenceVoltage = 0;
};
MS20DualIds dualIds;
std::once_flag dualRegistered;
constexpr const char* kDualOwner = "MS20Dual";
constexpr float kDualLowestCutoff = 0.01f;

float DualClamp(float value, float lowest, float highest) noexcept
{
    // A NaN fails the comparison and becomes the lowest value. If highest lies below lowest, as
    // with half of a zero sample rate, a value above lowest still yields highest.
    return value > lowest ? std::min(value, highest) : lowest;
}

/** Fresh cores, as many as `count`, room for every channel; a pool that cannot grow leaves them empty. */
void FreshCores(std::vector<MS20Core, PoolAllocator<MS20Core>>& cores, std::size_t count) noexcept
{
    try
    {
        // Room for all 12 channels is taken now, so that Reset can later resize the lists without
        // allocating.
        cores.reserve(MS20DualState::kMaxChannels);
        cores.assign(count, MS20Core{});
    }
    catch (const std::bad_alloc&)
    {
        cores.clear();
    }
}

/** One stage over a channel: `highPassPoint` drives the high-pass injection, else the low-pass one. */
void RunStage(MS20Core& core, float* x, std::uint32_t frames, bool highPassPoint) noexcept
{
    // The division below needs volts to be non-zero: a new core holds 1 and UpdateCoefficients
    // keeps it within 0.5 to 5.
    const double volts = core.volts;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const double u = volts * x[i];
        // Scaling up and back down leaves the gain for small signals alone and changes only how
        // far the feedback curve is driven. At 5 V a sample of 0.2 enters the core as 1 V.
        x[i] = static_cast<float>((highPassPoint ? core.Step(0.0, u) : core.Step(u, 0.0)) / volts);
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

MS20DualState::MS20DualState(const MS20DualState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), freqHP(other.freqHP), q(other.q), qHP(other.qHP),
      resonanceTrim(other.resonanceTrim), note(other.note), keyTracking(other.keyTracking),
      referenceVoltage(other.referenceVoltage), lowPass(PoolAllocator<MS20Core>(pool)),
      highPass(PoolAllocator<MS20Core>(pool))
{
    FreshCores(lowPass, other.lowPass.size());
    // The size actually reached by the first list is used here, so a failure there leaves both
    // empty. The check below covers a failure of the second list alone.
    FreshCores(highPass, lowPass.size());
    if (highPass.size() != lowPass.size())
        lowPass.clear();
}

ElementState* MS20DualState::Clone(MemoryPool& pool) const
{
    return new (pool) MS20DualState(*this, &pool);
}

void MS20DualState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // A count of 0 only reserves; Reset then creates the cores for the current output bus. They
    // come with k and omega at 0, so dirty has to be set before the next block.
    FreshCores(lowPass, 0);
    FreshCores(highPass, 0);
    Reset();
    dirty = true;
}

void MS20DualState::Reset()
{
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    // Limiting the count by both capacities keeps resize from allocating and the lists equal in
    // length. A bus of 16 channels gets 12 cores in each list.
    const std::size_t count = std::min({wanted, lowPass.capacity(), highPass.capacity()});
    lowPass.resize(count);
    highPass.resize(count);
    for (MS20Core& core : lowPass)
        core.Clear();
    for (MS20Core& core : highPass)
        core.Clear();
}

float MS20DualState::Tracked(float cutoff) const noexcept
{
    // The inputs are clamped first because stored values may lie outside their ranges. The result
    // is clamped again because key tracking can move it: 30000 Hz at a rate of 48000 becomes
    // 24000.
    const float tracked = KeyTrackedCutoff(DualClamp(cutoff, kDualLowestCutoff, 20000.0f),
                                           DualClamp(keyTracking, 0.0f, 1.0f), note);
    return DualClamp(tracked, kDualLowestCutoff, 0.5f * GetSampleRate());
}

void MS20DualState::UpdateCoefficients() noexcept
{
    dirty = false;
    const double volts = DualClamp(referenceVoltage, 0.5f, 5.0f);
    const double rate = GetSampleRate();
    // The resonance trim is passed on as stored, since TrimCoefficients clamps it. All cores of
    // one list receive the same values.
    for (MS20Core& core : highPass)
        core.SetCoefficients(DualClamp(qHP, 0.0f, 1.0f), Tracked(freqHP), rate, volts, resonanceTrim);
    for (MS20Core& core : lowPass)
        core.SetCoefficients(DualClamp(q, 0.0f, 1.0f), Tracked(freq), rate, volts, resonanceTrim);
}

// ---- Element ----------------------------------------------------------------------------------------------

void MS20Dual::RegisterParameters()
{
    // Later calls return without registering again, and a call made during the first one waits
    // until the ids are filled.
    std::call_once(dualRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       ParameterDescription<float> freqHP("FreqHP", ParameterRange{0.0f, 1.0f},
                                                          ParameterUnit::Generic, nullptr, 0.0f);
                       // Matches the initial freqHP of the state, so a new element and the
                       // registered default agree on 20 Hz.
                       freqHP.defaultValue = 20.0f;
                       freqHP.SetFrequencyRange(20.0f, 20000.0f, 0.1f);
                       freqHP.valueToText = &FilterParameters::FreqToText;
                       freqHP.textToValue = &FilterParameters::TextToFreq;
                       freqHP.ownerType = kDualOwner;
                       dualIds.freqHP = registry.Register(freqHP);
                       ParameterDescription<float> qHP("Q_HP", ParameterRange{0.0f, 1.0f},
                                                       ParameterUnit::PercentNormalized, nullptr, 0.0f);
                       qHP.displayName = "Resonance HP";
                       qHP.ownerType = kDualOwner;
                       dualIds.qHP = registry.Register(qHP);
                       // The owner type keeps this pair apart from the parameters of the same
                       // names that the single filter registers.
                       ParameterDescription<float> trim = MS20::MakeResonanceTrim(kDualOwner);
                       dualIds.resonanceTrim = registry.Register(trim);
                       ParameterDescription<float> voltage = MS20::MakeReferenceVoltage(kDualOwner);
                       dualIds.referenceVoltage = registry.Register(voltage);
                   });
}

ParameterId MS20Dual::GetFreqHPId() noexcept
{
    return dualIds.freqHP;
}
ParameterId MS20Dual::GetQHPId() noexcept
{
    return dualIds.qHP;
}
ParameterId MS20Dual::GetResonanceTrimId() noexcept
{
    return dualIds.resonanceTrim;
}
ParameterId MS20Dual::GetReferenceVoltageId() noexcept
{
    return dualIds.referenceVoltage;
}

MS20Dual::MS20Dual(const String& elementName) : BasicProcessingElement("MS20Dual", elementName)
{
    // Must come before the bindings below, which would otherwise be made with ids of 0.
    RegisterParameters();
    SetDisplayType("VCF-20 Dual");
    SetStates(new MS20DualState(this), new MS20DualState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bind = [&](ParameterId id, float (MS20Dual::*get)(MS20DualState*) const,
                    void (MS20Dual::*set)(MS20DualState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    bind(FilterParameters::FreqId(), &MS20Dual::GetFreq, &MS20Dual::SetFreq);
    bind(dualIds.freqHP, &MS20Dual::GetFreqHP, &MS20Dual::SetFreqHP);
    bind(FilterParameters::QId(), &MS20Dual::GetQ, &MS20Dual::SetQ);
    bind(dualIds.qHP, &MS20Dual::GetQHP, &MS20Dual::SetQHP);
    bind(FilterParameters::KeyTrackingId(), &MS20Dual::GetKeyTracking, &MS20Dual::SetKeyTracking);
    bind(dualIds.resonanceTrim, &MS20Dual::GetResonanceTrim, &MS20Dual::SetResonanceTrim);
    bind(dualIds.referenceVoltage, &MS20Dual::GetReferenceVoltage, &MS20Dual::SetReferenceVoltage);
    AddParameterInfos(std::move(infos));
    // The position in this list gives the generic number, independent of the binding order above.
    // FreqHP is third and therefore "Param2"; moving an entry changes which value such an id
    // reaches.
    SetGenericIdTable({FilterParameters::FreqId(), FilterParameters::QId(), dualIds.freqHP, dualIds.qHP,
                       dualIds.referenceVoltage, FilterParameters::KeyTrackingId(), dualIds.resonanceTrim});
}

// Every value marks the coefficients out of date.
void MS20Dual::SetFreq(MS20DualState* s, float value)
{
    // The setters store the value as given, so the getters may return one outside its range;
    // clamping waits until the coefficients are computed.
    s->freq = value;
    s->dirty = true;
}
void MS20Dual::SetFreqHP(MS20DualState* s, float value)
{
    s->freqHP = value;
    s->dirty = true;
}
void MS20Dual::SetQ(MS20DualState* s, float value)
{
    s->q = value;
    s->dirty = true;
}
void MS20Dual::SetQHP(MS20DualState* s, float value)
{
    s->qHP = value;
    s->dirty = true;
}
void MS20Dual::SetKeyTracking(MS20DualState* s, float value)
{
    s->keyTracking = value;
    s->dirty = true;
}
void MS20Dual::SetResonanceTrim(MS20DualState* s, float value)
{
    s->resonanceTrim = value;
    s->dirty = true;
}
void MS20Dual::SetReferenceVoltage(MS20DualState* s, float value)
{
    s->referenceVoltage = value;
    s->dirty = true;
}

ParameterId MS20Dual::GetParameterId(const char* parameterName) const
{
    // The element's own parameters win over the shared filter names.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

void MS20Dual::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<MS20DualState*>(context.GetElementState(*this));
    // Without a state for this element in the context the note is dropped.
    if (state == nullptr)
        return;
    state->note = static_cast<float>(event.data1);
    state->dirty = true;
}

void MS20Dual::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
}

void MS20Dual::NoteOn(RenderContext& context, const Event& event)
{
    // A note on a running voice is stored as well, so its cutoffs move to the new note at the next
    // block.
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t MS20Dual::GetTailLength(RenderContext&)
{
    // -1 marks an endless tail. At resonance 1 and trim 0.5 the small-signal feedback k * (1 + a *
    // b) is about 2.5, above the 2 at which a core's ringing stops dying away.
    return -1;
}

void MS20Dual::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                       float* const* channels, bool&)
{
    auto& state = static_cast<MS20DualState&>(base);
    if (state.dirty)
        state.UpdateCoefficients();
    // Channels beyond the shortest of these counts are not touched and keep their input.
    const std::size_t count =
        std::min({state.lowPass.size(), state.highPass.size(), static_cast<std::size_t>(GetChannelCount())});
    for (std::size_t c = 0; c < count; ++c)
    {
        RunStage(state.highPass[c], channels[c], frames, true);
        // Works on the buffer the high-pass stage has just overwritten, so swapping the two calls
        // would reverse the chain.
        RunStage(state.lowPass[c], channels[c], frames, false);
    }
}
} // namespace vyr
