/*
 * Ties the reducer core in Redux2Dsp to the engine as an element with thirteen parameters.
 * Registration fills one process-wide table of ids, and a slot number then links an id, a name and
 * a field of the core. The constructor registers first, builds two states with seeds from the
 * element's own source, then publishes the parameter infos. A per-voice clone copies parameter
 * values, gets its channels in Prepare and is reseeded by StartVoice. Process lends the core
 * scratch memory and lets it work in place on the channel buffers.
 */
#include "Vyr/Effects/Colour/Redux2.h"

#include "Vyr/Effects/Colour/ColourParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstring>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Indexed by Redux2Slot and shared by all elements. It holds zeros until RegisterParameters has
// run.
std::array<ParameterId, Redux2::kParameterCount> redux2Ids{};
std::once_flag redux2Registered;
constexpr const char* kRedux2Names[Redux2::kParameterCount] = {
    "Frequency", "Bits",       "Jitter",         "Type",         "QuantizeLaw", "Dither",       "FilterFreq",
    "FilterRes", "FilterMode", "FilterPosition", "Antialiasing", "Mix",         "BandLimitFreq"};
// The position is the stored value: the core takes 0 as Decimate and 1 as Blocker.
constexpr const char* kRedux2Types[] = {"Decimate", "Blocker"};
constexpr const char* kRedux2Laws[] = {"Linear", "MuLaw"};
constexpr const char* kRedux2Modes[] = {"LP", "BP", "HP"};
constexpr const char* kRedux2Positions[] = {"Off", "Pre", "Post"};

// A new slot needs a name at the same position, an id, an info and a generic id, and a case in one
// of the field functions below, whose defaults would otherwise hand out another parameter's field.
enum Redux2Slot : std::size_t
{
    kR2Frequency,
    kR2Bits,
    kR2Jitter,
    kR2Type,
    kR2Law,
    kR2Dither,
    kR2FilterFreq,
    kR2FilterRes,
    kR2FilterMode,
    kR2FilterPosition,
    kR2Antialiasing,
    kR2Mix,
    kR2BandLimit,
};

// For float slots only: kR2BandLimit is reached through the default branch, so a wrong slot would
// land on bandLimitFreq.
float* Redux2FloatField(Redux2Dsp& core, std::size_t slot) noexcept
{
    switch (slot)
    {
    case kR2Frequency:
        return &core.frequency;
    case kR2Bits:
        return &core.bits;
    case kR2Jitter:
        return &core.jitter;
    case kR2Dither:
        return &core.dither;
    case kR2FilterFreq:
        return &core.filterFreq;
    case kR2FilterRes:
        return &core.filterRes;
    case kR2Mix:
        return &core.mix;
    default:
        return &core.bandLimitFreq;
    }
}

std::int32_t* Redux2IntField(Redux2Dsp& core, std::size_t slot) noexcept
{
    switch (slot)
    {
    case kR2Type:
        return &core.type;
    case kR2Law:
        return &core.quantizeLaw;
    case kR2FilterMode:
        return &core.filterMode;
    default:
        return &core.filterPosition;
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

Redux2State::Redux2State(Element* owner, std::uint64_t jitterSeed, std::uint64_t ditherSeed)
    : ProcessingElementState(owner), core(2, nullptr, jitterSeed, ditherSeed)
{
}

// Only parameter values pass to the new core. Its channel list is empty until Prepare, and a core
// without channels leaves the audio untouched.
Redux2State::Redux2State(const Redux2State& other, MemoryPool* pool, std::uint64_t jitterSeed,
                         std::uint64_t ditherSeed) noexcept
    : ProcessingElementState(other), core(other.core, pool, jitterSeed, ditherSeed)
{
}

ElementState* Redux2State::Clone(MemoryPool& pool) const
{
    auto* owner = static_cast<Redux2*>(GetOwner());
    // Two statements fix the order of the draws, jitter before dither. Each clone moves the
    // owner's source on by two, so these seeds depend on how many states were made before;
    // StartVoice replaces them for a voice.
    const std::uint64_t jitterSeed = owner != nullptr ? owner->NextSeed() : 0;
    const std::uint64_t ditherSeed = owner != nullptr ? owner->NextSeed() : 0;
    return new (pool) Redux2State(*this, &pool, jitterSeed, ditherSeed);
}

void Redux2State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // If the channels cannot be allocated the core is left with none, and its Process passes the
    // input through unchanged.
    core.Prepare(GetOutputNumChannels(0), GetSampleRate());
}

// ---- Element ----------------------------------------------------------------------------------------------

void Redux2::RegisterParameters()
{
    // The constructor comes through here for each element. A call made while the first is running
    // waits, so the ids are complete on return.
    std::call_once(
        redux2Registered,
        []
        {
            ProcessingElement::RegisterParameters();
            constexpr const char* owner = "Redux2";
            auto& ids = redux2Ids;
            ids[kR2Frequency] = RegisterColourFloat("Frequency", nullptr, {200.0f, 44100.0f}, 44100.0f,
                                                    ParameterUnit::Hertz, owner, true);
            // Bits is a float, so depths between whole numbers work: 8.5 gives 2^7.5, about 181
            // levels per polarity.
            ids[kR2Bits] = RegisterColourFloat("Bits", nullptr, {1.0f, 32.0f}, 32.0f, ParameterUnit::Generic,
                                               owner, true);
            ids[kR2Jitter] = RegisterColourFloat("Jitter", nullptr, {0.0f, 1.0f}, 0.0f,
                                                 ParameterUnit::PercentNormalized, owner);
            ids[kR2Type] = RegisterColourOptions("Type", nullptr, 1, kRedux2Types, 2, owner);
            ids[kR2Law] = RegisterColourOptions("QuantizeLaw", "Quantize Law", 0, kRedux2Laws, 2, owner);
            // The amount scales a draw between -1 and 1 in quantiser steps, so 2 moves a value by
            // up to two steps.
            ids[kR2Dither] = RegisterColourFloat("Dither", nullptr, {0.0f, 2.0f}, 0.0f,
                                                 ParameterUnit::PercentNormalized, owner);
            ids[kR2FilterFreq] = RegisterColourFloat("FilterFreq", "Filter Freq", {20.0f, 20000.0f}, 10000.0f,
                                                     ParameterUnit::Hertz, owner, true);
            ids[kR2FilterRes] = RegisterColourFloat("FilterRes", "Filter Res", {0.0f, 1.0f}, 0.0f,
                                                    ParameterUnit::PercentNormalized, owner);
            ids[kR2FilterMode] =
                RegisterColourOptions("FilterMode", "Filter Mode", 0, kRedux2Modes, 3, owner);
            ids[kR2FilterPosition] =
                RegisterColourOptions("FilterPosition", "Filter Position", 0, kRedux2Positions, 3, owner);
            ids[kR2Antialiasing] = RegisterColourBool("Antialiasing", nullptr, true, owner);
            ids[kR2Mix] = RegisterColourFloat("Mix", nullptr, {0.0f, 1.0f}, 1.0f,
                                              ParameterUnit::PercentNormalized, owner);
            ids[kR2BandLimit] = RegisterColourFloat("BandLimitFreq", nullptr, {200.0f, 20000.0f}, 20000.0f,
                                                    ParameterUnit::Hertz, owner, true);
        });
}

const std::array<ParameterId, Redux2::kParameterCount>& Redux2::GetIds() noexcept
{
    return redux2Ids;
}

// Compares exactly, case included, and returns 0 if nothing matches. The name must not be null.
ParameterId Redux2::GetIdByName(const char* name) noexcept
{
    for (std::size_t k = 0; k < kParameterCount; ++k)
        if (std::strcmp(kRedux2Names[k], name) == 0)
            return redux2Ids[k];
    return 0;
}

Redux2::Redux2(const String& elementName) : BasicProcessingElement("Redux2", elementName)
{
    RegisterParameters();
    SetDisplayType("Redux");
    SetStates(new Redux2State(this, NextSeed(), NextSeed()), new Redux2State(this, NextSeed(), NextSeed()));
    const auto& ids = redux2Ids;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::size_t slot : {kR2Frequency, kR2Bits, kR2Jitter})
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[slot], this, &Redux2::GetFloat,
                                                               &Redux2::SetFloat, slot));
    for (std::size_t slot : {kR2Type, kR2Law})
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids[slot], this, &Redux2::GetInt,
                                                                      &Redux2::SetInt, slot));
    for (std::size_t slot : {kR2Dither, kR2FilterFreq, kR2FilterRes})
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[slot], this, &Redux2::GetFloat,
                                                               &Redux2::SetFloat, slot));
    for (std::size_t slot : {kR2FilterMode, kR2FilterPosition})
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids[slot], this, &Redux2::GetInt,
                                                                      &Redux2::SetInt, slot));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ids[kR2Antialiasing], this, &Redux2::GetAntialiasing, &Redux2::SetAntialiasing));
    for (std::size_t slot : {kR2Mix, kR2BandLimit})
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[slot], this, &Redux2::GetFloat,
                                                               &Redux2::SetFloat, slot));
    AddParameterInfos(std::move(infos));
    // This is not the slot order: "Param2" is Bits, while slot 2 is Jitter. Moving an entry
    // changes which parameter a generic name reaches.
    SetGenericIdTable({ids[kR2Frequency], ids[kR2Type], ids[kR2Bits], ids[kR2Jitter], ids[kR2Dither],
                       ids[kR2Law], ids[kR2Antialiasing], ids[kR2FilterMode], ids[kR2FilterPosition],
                       ids[kR2FilterFreq], ids[kR2FilterRes], ids[kR2Mix], ids[kR2BandLimit]});
}

float Redux2::GetFloat(Redux2State* s, std::size_t slot) const
{
    return *Redux2FloatField(s->core, slot);
}

// Stores the value as given; the core holds it in range where it uses it. The other float settings
// are read by the next Process call and need no work here.
void Redux2::SetFloat(Redux2State* s, std::size_t slot, float value)
{
    *Redux2FloatField(s->core, slot) = value;
    // The output filter follows the band limit at once.
    if (slot == kR2BandLimit)
        s->core.UpdateBandLimit();
}

std::int32_t Redux2::GetInt(Redux2State* s, std::size_t slot) const
{
    return *Redux2IntField(s->core, slot);
}

// Nothing is checked here: an unknown Type or QuantizeLaw makes the core skip the whole block, and
// an unknown FilterMode acts as low-pass.
void Redux2::SetInt(Redux2State* s, std::size_t slot, std::int32_t value)
{
    *Redux2IntField(s->core, slot) = value;
}

void Redux2::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    auto* state = static_cast<Redux2State*>(context.GetElementState(*this));
    // The live state keeps its running generators; only a voice's own state is reseeded.
    if (state == nullptr || state == GetLiveState())
        return;
    std::uint64_t jitter = 0;
    std::uint64_t dither = 0;
    voiceSeeds.NextPair(event.data1, jitter, dither);
    state->core.SetSeeds(jitter, dither);
}

// Depends on the rate alone, so the tail does not change when parameters move.
std::int32_t Redux2::GetTailLength(RenderContext&)
{
    return Redux2Dsp::TailSamples(GetSampleRate());
}

void Redux2::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool& silent)
{
    auto& state = static_cast<Redux2State&>(base);
    MemoryPool& scratch = context.GetScratchPool();
    // Gives the dry copies back on return, so it must outlive the core's call, which allocates
    // them.
    const MemoryPool::ScopedPosition restore(scratch);
    state.core.Process(channels, frames, scratch);
    // Silent input can still give sound: the filters ring on, and dither can lift zero samples to
    // a nonzero code.
    silent = false;
}
} // namespace vyr
