/*
 * Filters each channel through one biquad that gives three frequency regions their own gain, split
 * at two crossovers. Setters write a value into a State and raise designDirty; State::Process
 * turns the values into coefficients at the start of the next block, then filters the channels in
 * place. The ids in shelvesIds are shared by all instances, filled once, and read by the
 * constructor to bind the setters, so registration has to come first.
 */
#include "Vyr/Effects/EQ/ThreeBandShelves.h"

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/EQ/EqDesignLimits.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
// An id stays 0 until RegisterParameters has run, and the static getters hand that 0 out as it is.
struct ShelvesIds
{
    ParameterId freqLowMid = 0;
    ParameterId freqMidHigh = 0;
    ParameterId gainLow = 0;
    ParameterId gainMid = 0;
    ParameterId gainHigh = 0;
};
ShelvesIds shelvesIds;
std::once_flag shelvesRegistered;

ParameterId RegisterShelfFrequency(const char* name, const char* displayName, ParameterRange range,
                                   float defaultValue)
{
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz, nullptr, defaultValue);
    description.SetLogMapper(range);
    description.displayName = displayName;
    description.ownerType = "ThreeBandShelves";
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterShelfGain(const char* name, const char* displayName)
{
    ParameterDescription<float> description(name, {-24.0f, 24.0f}, ParameterUnit::Decibels, nullptr, 0.0f);
    description.displayName = displayName;
    description.ownerType = "ThreeBandShelves";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ThreeBandShelves::State::State(const State& other, MemoryPool* pool) noexcept
    : SectionBankState(other, pool), gainLow(other.gainLow), gainMid(other.gainMid), gainHigh(other.gainHigh),
      freqLowMid(other.freqLowMid), freqMidHigh(other.freqMidHigh)
{
}

// The copy constructor does not carry `coefficients` over, so the clone must design from the
// copied values before it filters.
ElementState* ThreeBandShelves::State::Clone(MemoryPool& pool) const
{
    // The sections come with the clone's Prepare, which follows at once.
    return new (pool) State(*this, &pool);
}

void ThreeBandShelves::State::Process(float* const* channels, std::uint32_t count,
                                      std::uint32_t frames) noexcept
{
    // However many setters ran since the last block, the design is computed once, here on the
    // audio thread.
    if (designDirty)
    {
        // Hertz become fractions of the sample rate: at 48000 Hz, 200 Hz gives 0.00417 and 4000 Hz
        // gives 0.0833. At low rates a 20000 Hz crossover lies above one half (0.625 at 32000 Hz),
        // and both fractions pass through HeldDesignFraction before the design sees them.
        const float r = 1.0f / sampleRate;
        DesignShelfPair(coefficients, gainLow, gainMid, gainHigh, HeldDesignFraction(freqLowMid * r),
                        HeldDesignFraction(freqMidHigh * r));
        designDirty = false;
    }
    for (std::uint32_t k = 0; k < count; ++k)
    {
        // Coefficients are handed over on each block, not just after a design, so a channel that
        // joins later still gets the current ones. `count` must not exceed the number of sections.
        filters[k].SetCoefficients(coefficients);
        filters[k].Process(channels[k], frames);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void ThreeBandShelves::RegisterParameters()
{
    std::call_once(
        shelvesRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            auto& ids = shelvesIds;
            // The two ranges do not meet: the lower crossover ends at 1000 Hz and the upper starts
            // at 2000 Hz, so values within range keep them at least an octave apart. The setters
            // do not clamp.
            ids.freqLowMid = RegisterShelfFrequency("FreqLowMid", "Low/Mid Freq", {20.0f, 1000.0f}, 200.0f);
            ids.freqMidHigh =
                RegisterShelfFrequency("FreqMidHigh", "Mid/High Freq", {2000.0f, 20000.0f}, 4000.0f);
            ids.gainLow = RegisterShelfGain("GainLow", "Gain Low");
            ids.gainMid = RegisterShelfGain("GainMid", "Gain Mid");
            ids.gainHigh = RegisterShelfGain("GainHigh", "Gain High");
        });
}

ParameterId ThreeBandShelves::GetFreqLowMidId() noexcept
{
    return shelvesIds.freqLowMid;
}
ParameterId ThreeBandShelves::GetFreqMidHighId() noexcept
{
    return shelvesIds.freqMidHigh;
}
ParameterId ThreeBandShelves::GetGainLowId() noexcept
{
    return shelvesIds.gainLow;
}
ParameterId ThreeBandShelves::GetGainMidId() noexcept
{
    return shelvesIds.gainMid;
}
ParameterId ThreeBandShelves::GetGainHighId() noexcept
{
    return shelvesIds.gainHigh;
}

ThreeBandShelves::ThreeBandShelves(const String& elementName)
    : VoicePooledEffect("ThreeBandShelves", elementName)
{
    // Fills shelvesIds before the bindings below read it; later instances find the work done.
    RegisterParameters();
    SetDisplayType("3 Band Shelf");
    SetStates(new State(this), new State(this));
    const auto& ids = shelvesIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.freqLowMid, this, &ThreeBandShelves::GetFreqLowMid, &ThreeBandShelves::SetFreqLowMid));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.freqMidHigh, this, &ThreeBandShelves::GetFreqMidHigh, &ThreeBandShelves::SetFreqMidHigh));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gainLow, this, &ThreeBandShelves::GetGainLow,
                                                           &ThreeBandShelves::SetGainLow));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gainMid, this, &ThreeBandShelves::GetGainMid,
                                                           &ThreeBandShelves::SetGainMid));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gainHigh, this, &ThreeBandShelves::GetGainHigh,
                                                           &ThreeBandShelves::SetGainHigh));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.gainLow, ids.freqLowMid, ids.gainMid, ids.freqMidHigh, ids.gainHigh});
}

// The flag goes up even when the value is unchanged, so writing the same value again costs one
// more design.
void ThreeBandShelves::SetFreqLowMid(State* state, float value)
{
    state->freqLowMid = value;
    state->designDirty = true;
}

void ThreeBandShelves::SetFreqMidHigh(State* state, float value)
{
    state->freqMidHigh = value;
    state->designDirty = true;
}

void ThreeBandShelves::SetGainLow(State* state, float value)
{
    state->gainLow = value;
    state->designDirty = true;
}

void ThreeBandShelves::SetGainMid(State* state, float value)
{
    state->gainMid = value;
    state->designDirty = true;
}

void ThreeBandShelves::SetGainHigh(State* state, float value)
{
    state->gainHigh = value;
    state->designDirty = true;
}

// A tenth of a second in samples, rounded down: 4800 at 48000 Hz.
std::int32_t ThreeBandShelves::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate() * 0.1f);
}

std::size_t ThreeBandShelves::VoiceBytes() const
{
    return SectionVectorBytes<BiquadState>(VoiceChannels(State::kMaxChannels));
}

void ThreeBandShelves::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                               float* const* channels, bool& silent)
{
    // The cast is unchecked: `base` must be a State of this class, which holds for the two made in
    // the constructor and for their clones.
    auto& state = static_cast<State&>(base);
    // Sections exist for the channels at Prepare; a bus that gained channels since passes the others
    // unchanged.
    state.Process(channels, state.ChannelsToFilter(GetChannelCount()), frames);
    // The filter memory can ring on after the input has gone quiet, so the output is never
    // reported as silent.
    silent = false;
}
} // namespace vyr
