/*
 * Adapts the nested diffuse delay kernel to the element system: registers its parameters once,
 * binds them to fields of a state's kernel, and hands memory, tempo and audio to that kernel. The
 * setters write plain values and raise rebuildPending, and the kernel works out its junctions from
 * them later. The delay time field holds seconds or beats depending on the sync switch, so the
 * tempo and the switch are copied into the kernel before it runs or reports a tail. Prepare must
 * have given a state its lines before Process can delay anything with it.
 */
#include "Vyr/Effects/Delays/DiffuseDelayNested.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>

namespace vyr
{
namespace
{
// Filled by RegisterParameters and indexed by DiffuseDelayNested::Index; the entries are 0 until
// then.
std::array<ParameterId, DiffuseDelayNested::kCount> nestedDelayIds{};
std::once_flag nestedDelayRegistered;

// Listed in the order of the integer shape value, which runs from 0 to kParametric; a new shape
// needs its name at the matching place.
constexpr const char* kShapeNames[] = {"Ramp",      "Uniform",        "Exp",       "Ramp down",
                                       "Parabolic", "Inv. Parabolic", "Parametric"};

// Maps an index to the settings member it edits, so one getter and one setter serve all the float
// parameters. The default branch is delayTime, which means kSeed and kShape must not come here:
// they are ints and go through GetInt and SetInt.
float DiffuseDelayNestedSettings::*NestedFloatField(std::size_t index) noexcept
{
    switch (index)
    {
    case DiffuseDelayNested::kTimeSpread:
        return &DiffuseDelayNestedSettings::timeSpread;
    case DiffuseDelayNested::kDiffusion:
        return &DiffuseDelayNestedSettings::diffusion;
    case DiffuseDelayNested::kMix:
        return &DiffuseDelayNestedSettings::mix;
    case DiffuseDelayNested::kShapeCurve:
        return &DiffuseDelayNestedSettings::curve;
    default:
        return &DiffuseDelayNestedSettings::delayTime;
    }
}

ParameterDescription<float> NestedFloat(const char* name, const char* display, ParameterRange range,
                                        float value, ParameterUnit unit,
                                        std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> d(name, range, unit, std::move(mapper), value);
    d.displayName = display;
    d.ownerType = "DiffuseDelayNested";
    // The comparison is by text, not by pointer. Delay time is the one float left unsmoothed.
    d.smoothed = std::string_view(name) != "DelayTime";
    return d;
}

ParameterDescription<std::int32_t> NestedInt(const char* name, std::int32_t high)
{
    // The range starts at 0 and the default is 0; high is inclusive, as Shape passes its last
    // valid value.
    ParameterDescription<std::int32_t> d(name, 0, IntParameterRange{0, high});
    d.displayName = name;
    d.ownerType = "DiffuseDelayNested";
    return d;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DiffuseDelayNestedState::DiffuseDelayNestedState(const DiffuseDelayNestedState& other) noexcept
    : ProcessingElementState(other)
{
    // The cast picks the settings base of the kernel, so the line memory and running positions of
    // the other state are not taken over. Copying the whole kernel would leave two states pointing
    // at the same lines.
    static_cast<DiffuseDelayNestedSettings&>(dsp) = other.dsp;
    dsp.rebuildPending = true;
}

ElementState* DiffuseDelayNestedState::Clone(MemoryPool& pool) const
{
    // The copy is built in the pool first, then its buffer memory is tied to that same pool, so a
    // later Prepare of the clone draws from the voice's arena and not from the heap.
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void DiffuseDelayNestedState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<DiffuseDelayNested*>(GetOwner());
    const std::size_t channels = GetOutputNumChannels(0);
    // The prototype only holds values, so it gets no lines. Writing the rate test as a negated
    // comparison also turns away NaN.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f) || channels == 0)
    {
        dsp.Prepare(0, sampleRate, nullptr);
        return;
    }
    // The size asked for and the layout use the same channel count and rate; they must stay in
    // step or the lines would run past the block.
    dsp.Prepare(channels, sampleRate, memory.Take(DiffuseDelayNestedDsp::FloatsFor(channels, sampleRate)));
    // With sync on, delayTime is in beats, so the kernel needs the switch and a tempo before its
    // first block.
    dsp.tempoSync = owner->GetSyncToHost();
    dsp.tempo = owner->GetLastTempo();
    dsp.rebuildPending = true;
}

void DiffuseDelayNestedState::Reset()
{
    dsp.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void DiffuseDelayNested::RegisterParameters()
{
    // Elements may be constructed on several threads; the flag lets one of them register while the
    // others wait, so the ids are complete when this returns.
    std::call_once(
        nestedDelayRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            auto add = [&](std::size_t index, auto description)
            { nestedDelayIds[index] = registry.Register(description); };
            // The same limits serve the range, the mapper and the conversion in SetSyncToHost, so
            // a converted time stays within what the parameter accepts.
            const ParameterRange delay{DiffuseDelayNestedDsp::kMinSeconds,
                                       DiffuseDelayNestedDsp::kMaxSeconds};
            const auto percent = ParameterUnit::PercentNormalized;
            add(kDelayTime, NestedFloat("DelayTime", "Delay Time", delay, 0.05f, ParameterUnit::SyncSeconds,
                                        std::make_shared<SyncLogMapper>(delay, 0.01f)));
            add(kTimeSpread, NestedFloat("TimeSpread", "Time spread", {0.1f, 1.0f}, 1.0f, percent));
            add(kDiffusion, NestedFloat("Diffusion", "Diffusion Level", {0.0f, 0.9f}, 0.1f, percent));
            add(kMix, NestedFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, percent));
            add(kSeed, NestedInt("Seed", 100));
            auto shape = NestedInt("Shape", DiffuseDelayNestedDsp::kParametric);
            MakeEnumEntries(shape, kShapeNames, DiffuseDelayNestedDsp::kShapeCount);
            add(kShape, shape);
            add(kShapeCurve, NestedFloat("ShapeCurve", "Curve", {-1.0f, 1.0f}, 0.0f, percent));
        });
}

ParameterId DiffuseDelayNested::GetParameterIdAt(std::size_t index) noexcept
{
    // Gives 0 for an index past the end, and also for a valid one before registration has run.
    return index < kCount ? nestedDelayIds[index] : 0;
}

DiffuseDelayNested::DiffuseDelayNested(const String& elementName)
    : DelayElement("DiffuseDelayNested", elementName)
{
    // Must come first: the infos and the generic table below copy the ids by value.
    RegisterParameters();
    SetDisplayType("Rorazo Durar");
    SetStates(new DiffuseDelayNestedState(this), new DiffuseDelayNestedState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::size_t i = 0; i < kCount; ++i)
    {
        // The two int parameters need their own accessor pair; the index handed to each info comes
        // back as the accessor's second argument.
        if (i == kSeed || i == kShape)
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
                nestedDelayIds[i], this, &DiffuseDelayNested::GetInt, &DiffuseDelayNested::SetInt, i));
        else
            infos.push_back(std::make_unique<ParameterInfo<float>>(
                nestedDelayIds[i], this, &DiffuseDelayNested::GetValue, &DiffuseDelayNested::SetValue, i));
    }
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &DiffuseDelayNested::GetSyncToHost,
                                                          &DiffuseDelayNested::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    const auto& id = nestedDelayIds;
    // This order is separate from Index: position 1 is Diffusion, while Index has TimeSpread
    // there. Seed has no generic id. Moving an entry changes which parameter a generic name
    // reaches.
    SetGenericIdTable(
        {id[kDelayTime], id[kDiffusion], id[kTimeSpread], id[kShape], id[kMix], id[kShapeCurve]});
}

float DiffuseDelayNested::GetValue(DiffuseDelayNestedState* s, std::size_t i) const
{
    return s->dsp.*NestedFloatField(i);
}

void DiffuseDelayNested::SetValue(DiffuseDelayNestedState* s, std::size_t i, float v)
{
    s->dsp.*NestedFloatField(i) = v;
    // Mix does not shape the junctions, so it asks for no rebuild; the OR keeps a request that an
    // earlier change left pending.
    s->dsp.rebuildPending = s->dsp.rebuildPending || i != kMix;
}

std::int32_t DiffuseDelayNested::GetInt(DiffuseDelayNestedState* s, std::size_t i) const
{
    // Anything other than kSeed is taken as Shape; only those two indices are bound to this pair.
    return i == kSeed ? s->dsp.seed : s->dsp.shape;
}

void DiffuseDelayNested::SetInt(DiffuseDelayNestedState* s, std::size_t i, std::int32_t v)
{
    (i == kSeed ? s->dsp.seed : s->dsp.shape) = v;
    s->dsp.rebuildPending = true;
}

void DiffuseDelayNested::SetSyncToHost(bool on)
{
    // Without this return, a repeated call would convert a value that is already in the new unit.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<DiffuseDelayNestedState*>(GetPrototypeState());
    const float converted =
        on ? tempo.SecondsToDivisionBeats(prototype->dsp.delayTime)
           : tempo.BeatsToSeconds(prototype->dsp.delayTime, DiffuseDelayNestedDsp::kMinSeconds,
                                  DiffuseDelayNestedDsp::kMaxSeconds);
    // The conversion reads the prototype's value and last known tempo, and the result goes out
    // through the parameter's id instead of being stored straight into the field.
    WriteConvertedValue(*this, nestedDelayIds[kDelayTime], prototype->dsp.delayTime, converted);
}

std::size_t DiffuseDelayNested::VoiceBytes() const
{
    // Counts at least two channels, so a mono element reserves room for two lines.
    const std::size_t channels = std::max<std::size_t>(GetChannelCount(), 2);
    return DiffuseDelayNestedDsp::FloatsFor(channels, GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t DiffuseDelayNested::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<DiffuseDelayNestedState*>(context.GetElementState(*this));
    if (state == nullptr)
        return -1;
    // The tail may be asked for before the next block, so the state is brought up to date here
    // with the tempo, the switch and a rebuild request, just as Process does.
    state->dsp.tempoSync = tempo.sync;
    state->dsp.tempo = tempo.lastTempo;
    state->dsp.rebuildPending = true;
    return state->dsp.GetTailLength();
}

void DiffuseDelayNested::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                                 float* const* channels, bool&)
{
    auto& state = static_cast<DiffuseDelayNestedState&>(base);
    DiffuseDelayNestedDsp& dsp = state.dsp;
    // NaN compares unequal to everything, so without the first test it would replace the last good
    // tempo. A block with no tempo thus keeps the previous one.
    if (!std::isnan(context.tempo) && context.tempo != tempo.lastTempo)
        tempo.lastTempo = context.tempo;
    dsp.tempo = tempo.lastTempo;
    dsp.tempoSync = tempo.sync;
    // Every block asks for its junctions again: the same values fade into the same sound.
    dsp.rebuildPending = true;
    dsp.Process(channels, GetChannelCount(), frames);
}
} // namespace vyr
