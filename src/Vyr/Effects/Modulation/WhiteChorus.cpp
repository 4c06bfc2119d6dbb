/*
 * Binds ten parameters to the values of a WhiteChorusDsp kernel and passes rendering on to it.
 * RegisterParameters fills an id table in enum order, and the constructor, the float accessors and
 * the generic ids all index by the same numbers. Each state owns one kernel; Prepare hands it line
 * memory, for a clone from the voice pool. An awake element runs the kernel's Process, an idle one
 * only moves its LFOs. Voice memory is reserved ahead, from SetParent and PrepareSecondState.
 */
#include "Vyr/Effects/Modulation/WhiteChorus.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <array>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// The values index vorusIds and also travel as `which` into GetValue and SetValue. The eight
// floats must stay contiguous from kVorusSpeed to kVorusTrim, because the constructor binds them
// in one loop; the two integers follow and are bound one by one.
enum WhiteChorusParameter : std::uint16_t
{
    kVorusSpeed,
    kVorusDepth,
    kVorusEdge,
    kVorusTone,
    kVorusCrossover,
    kVorusLowGain,
    kVorusMix,
    kVorusTrim,
    kVorusNumVoices,
    kVorusMode
};
// All zero until RegisterParameters has run, so it must not be read before that.
std::array<ParameterId, WhiteChorus::kParameterCount> vorusIds{};
std::once_flag vorusRegistered;

ParameterId RegisterVorusFloat(const char* name, ParameterRange range, float defaultValue, ParameterUnit unit,
                               bool logarithmic)
{
    ParameterDescription<float> d(name, range, unit, nullptr, defaultValue);
    // A logarithmic scale needs a lower end above zero. The three ranges that ask for it start at
    // 0.1, 2000 and 20 Hz.
    if (logarithmic)
        d.SetLogMapper(range, 0.0f);
    d.ownerType = "WhiteChorus";
    return ParameterRegistry::Instance().Register(d);
}
} // namespace

// Copies settings only. Lines, filter states and a running chunk stay behind, so the new kernel
// has no lines and passes its input until Prepare gives it memory of its own.
WhiteChorus::State::State(const State& other) noexcept : ProcessingElementState(other)
{
    const WhiteChorusDsp& k = other.kernel;
    kernel.SetSpeed(k.GetSpeed());
    kernel.SetDepth(k.GetDepth());
    kernel.SetEdge(k.GetEdge());
    kernel.SetTone(k.GetTone());
    kernel.SetCrossover(k.GetCrossover());
    kernel.SetLowGain(k.GetLowGain());
    kernel.SetMix(k.GetMix());
    kernel.SetTrim(k.GetTrim());
    // This setter and the next recompute the start phases, so a copy does not take over the LFO
    // positions of its source.
    kernel.SetNumVoices(k.GetNumVoices());
    kernel.SetMode(k.GetMode());
}

ElementState* WhiteChorus::State::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The pool has to be set before Prepare runs on the clone, since that is where the buffers are
    // asked for floats.
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

void WhiteChorus::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    float* memory = nullptr;
    auto* owner = GetOwner();
    // The prototype state gets no line memory, nor does a state without an owner or a valid rate.
    // The kernel is still prepared, with a null pointer, and then leaves the signal as it is.
    if (owner != nullptr && owner->GetPrototypeState() != this && sampleRate > 0.0f)
    {
        memory = buffers.Take(WhiteChorusDsp::FloatsFor(sampleRate));
    }
    kernel.Prepare(sampleRate, memory);
}

void WhiteChorus::RegisterParameters()
{
    // Start-up and every constructor come through here; the once-flag keeps the ids from being
    // registered twice.
    std::call_once(
        vorusRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            vorusIds[kVorusSpeed] =
                RegisterVorusFloat("Speed", {0.1f, 1.0f}, 0.2f, ParameterUnit::Hertz, true);
            vorusIds[kVorusDepth] =
                RegisterVorusFloat("Depth", {1.0f, 40.0f}, 5.0f, ParameterUnit::Cents, false);
            vorusIds[kVorusEdge] =
                RegisterVorusFloat("Edge", {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized, false);
            vorusIds[kVorusTone] =
                RegisterVorusFloat("Tone", {2000.0f, 22050.0f}, 22050.0f, ParameterUnit::Hertz, true);
            vorusIds[kVorusCrossover] =
                RegisterVorusFloat("Crossover", {20.0f, 5000.0f}, 20.0f, ParameterUnit::Hertz, true);
            vorusIds[kVorusLowGain] =
                RegisterVorusFloat("LowGain", {0.0f, 2.0f}, 1.0f, ParameterUnit::PercentNormalized, false);
            vorusIds[kVorusMix] =
                RegisterVorusFloat("Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized, false);
            vorusIds[kVorusTrim] =
                RegisterVorusFloat("Trim", {-12.0f, 0.0f}, 0.0f, ParameterUnit::Decibels, false);
            ParameterRegistry& registry = ParameterRegistry::Instance();
            // The range matches the 2 to 8 voices the kernel clamps to, 8 being its number of LFOs
            // per channel.
            ParameterDescription<std::int32_t> voices("NumVoices", 4, IntParameterRange{2, 8});
            voices.ownerType = "WhiteChorus";
            vorusIds[kVorusNumVoices] = registry.Register(voices);
            ParameterDescription<std::int32_t> mode("Mode", 0, IntParameterRange{0, 1});
            // The label's position is the kernel's mode value: 0 interleaves the start phases of
            // the two channels, 1 gives the second channel the upper half.
            const char* const labels[] = {"Standard", "Wide"};
            MakeEnumEntries(mode, labels, 2);
            mode.ownerType = "WhiteChorus";
            vorusIds[kVorusMode] = registry.Register(mode);
        });
}

ParameterId WhiteChorus::GetParameterIdAt(std::size_t position) noexcept
{
    // A position past the last parameter yields id 0 rather than reading beyond the table.
    return position < kParameterCount ? vorusIds[position] : 0;
}

WhiteChorus::WhiteChorus(const String& elementName) : BasicProcessingElement("WhiteChorus", elementName)
{
    // Comes first because the bindings and the generic table below read vorusIds.
    RegisterParameters();
    SetDisplayType("Vorus");
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // One getter and setter pair serves all eight floats; `which` is handed back to them to pick
    // the kernel value.
    for (std::uint16_t which = kVorusSpeed; which <= kVorusTrim; ++which)
        infos.push_back(std::make_unique<ParameterInfo<float>>(vorusIds[which], this, &WhiteChorus::GetValue,
                                                               &WhiteChorus::SetValue, which));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        vorusIds[kVorusNumVoices], this, &WhiteChorus::GetVoices, &WhiteChorus::SetVoices));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        vorusIds[kVorusMode], this, &WhiteChorus::GetMode, &WhiteChorus::SetMode));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(std::vector<ParameterId>(vorusIds.begin(), vorusIds.end()));
}

float WhiteChorus::GetValue(State* s, std::uint16_t which) const
{
    const WhiteChorusDsp& k = s->kernel;
    switch (which)
    {
    case kVorusSpeed:
        return k.GetSpeed();
    case kVorusDepth:
        return k.GetDepth();
    case kVorusEdge:
        return k.GetEdge();
    case kVorusTone:
        return k.GetTone();
    case kVorusCrossover:
        return k.GetCrossover();
    case kVorusLowGain:
        return k.GetLowGain();
    case kVorusMix:
        return k.GetMix();
    // Stands for kVorusTrim, the only bound float without a case of its own; SetValue ends the
    // same way.
    default:
        return k.GetTrim();
    }
}

void WhiteChorus::SetValue(State* s, std::uint16_t which, float value)
{
    WhiteChorusDsp& k = s->kernel;
    switch (which)
    {
    case kVorusSpeed:
        k.SetSpeed(value);
        break;
    case kVorusDepth:
        k.SetDepth(value);
        break;
    case kVorusEdge:
        k.SetEdge(value);
        // Edge is the one parameter the kernel's tail length depends on, so only this case drops
        // the known tail.
        InvalidateTail();
        break;
    case kVorusTone:
        k.SetTone(value);
        break;
    case kVorusCrossover:
        k.SetCrossover(value);
        break;
    case kVorusLowGain:
        k.SetLowGain(value);
        break;
    case kVorusMix:
        k.SetMix(value);
        break;
    default:
        k.SetTrim(value);
        break;
    }
}

std::int32_t WhiteChorus::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<State*>(context.GetElementState(*this));
    // Without a state in this context there is nothing left to ring, so the tail is 0.
    return state != nullptr ? state->kernel.GetTailLength() : 0;
}

void WhiteChorus::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    static_cast<State&>(base).kernel.Process(channels, GetChannelCount(), frames, context.GetScratchPool());
}

void WhiteChorus::ProcessIdle(RenderContext&, ProcessingElementState& base, std::uint32_t frames)
{
    // Keeps the sweep moving through silence, so the voices do not resume where they stopped.
    static_cast<State&>(base).kernel.AdvanceLfo(frames);
}

void WhiteChorus::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void WhiteChorus::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    // Reserved after the base call, so that the request is made from the element's new place in
    // the tree.
    ReserveVoiceMemory();
}

void WhiteChorus::ReserveVoiceMemory()
{
    // FloatsFor counts floats while the reservation is in bytes. The count must come from the same
    // function as in State::Prepare, or a clone could ask for more than was set aside.
    voiceMemory.ReserveInKeygroupOf(*this, WhiteChorusDsp::FloatsFor(GetSampleRate()) * sizeof(float) + 64);
}
} // namespace vyr
