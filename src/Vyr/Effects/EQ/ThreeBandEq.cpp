/*
 * Filters each channel in place through a low shelf, a peak and a high shelf, taking every sample
 * through the three in a row. A setter changes one section and redesigns it at once, provided that
 * section already has a sample rate; Prepare supplies the rate and designs the three. Process runs
 * the sections without checking for changes, so new code that alters a section has to redesign it
 * too. The parameter ids are shared by the whole process and registered before the constructor
 * binds them.
 */
#include "Vyr/Effects/EQ/ThreeBandEq.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
struct ThreeBandEqIds
{
    ParameterId lowGain = 0;
    ParameterId midFreq = 0;
    ParameterId midGain = 0;
    ParameterId midQ = 0;
    ParameterId highGain = 0;
};
// Zero until RegisterParameters has run, so the static id getters return 0 before that.
ThreeBandEqIds threeBandEqIds;
std::once_flag threeBandEqRegistered;

ParameterId RegisterThreeBandFloat(const char* name, const char* displayName, ParameterRange range,
                                   float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "ThreeBandEq";
    return ParameterRegistry::Instance().Register(description);
}

enum class ThreeBandSection
{
    LowShelf,
    Peak,
    HighShelf,
};

// A rate of 0 marks a section that is not prepared yet: the new value stays stored, and
// PrepareThreeBandSection designs with it later.
void RedesignThreeBand(EqSection& section, ThreeBandSection kind)
{
    if (section.sampleRate == 0.0f)
        return;
    switch (kind)
    {
    case ThreeBandSection::LowShelf:
        section.DesignLowShelf();
        break;
    case ThreeBandSection::Peak:
        section.DesignPeak();
        break;
    case ThreeBandSection::HighShelf:
        section.DesignHighShelf();
        break;
    }
}

// The rate goes in first, since RedesignThreeBand returns early while it is 0. A section with a
// frequency of 0 gets the rate but no design.
void PrepareThreeBandSection(EqSection& section, ThreeBandSection kind, float sampleRate)
{
    section.sampleRate = sampleRate;
    if (section.frequency != 0.0f)
        RedesignThreeBand(section, kind);
}
} // namespace

// No setter touches the shelf frequencies, so they stay as set here. The peak's 2500 Hz repeats
// the registered default of "MidFreq", and the two have to agree.
ThreeBandEqState::ThreeBandEqState(Element* owner) noexcept : ProcessingElementState(owner)
{
    highShelf.frequency = 10000.0f;
    lowShelf.frequency = 80.0f;
    peak.frequency = 2500.0f;
}

void ThreeBandEqState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    PrepareThreeBandSection(lowShelf, ThreeBandSection::LowShelf, sampleRate);
    PrepareThreeBandSection(peak, ThreeBandSection::Peak, sampleRate);
    PrepareThreeBandSection(highShelf, ThreeBandSection::HighShelf, sampleRate);
    // Bounds the channel index that Process hands to the sections; a negative count becomes 0.
    channelCount = std::clamp(GetOutputNumChannels(0), 0, EqSection::kMaxChannels);
}

void ThreeBandEq::RegisterParameters()
{
    // The first caller registers the base class's parameters and then these five; concurrent
    // callers wait until the ids are filled in.
    std::call_once(
        threeBandEqRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            auto& ids = threeBandEqIds;
            ids.lowGain =
                RegisterThreeBandFloat("LowGain", "Low Gain", {-24.0f, 24.0f}, 0.0f, ParameterUnit::Decibels);
            ids.midFreq = RegisterThreeBandFloat("MidFreq", "Mid Freq", {120.0f, 12000.0f}, 2500.0f,
                                                 ParameterUnit::Hertz);
            ids.midGain =
                RegisterThreeBandFloat("MidGain", "Mid Gain", {-18.0f, 18.0f}, 0.0f, ParameterUnit::Decibels);
            // SetMidQ stores this 0 to 1 value unchanged as the peak's shape.
            ids.midQ = RegisterThreeBandFloat("MidQ", "Mid Q", {0.0f, 1.0f}, 0.0f, ParameterUnit::Generic);
            ids.highGain = RegisterThreeBandFloat("HighGain", "High Gain", {-24.0f, 24.0f}, 0.0f,
                                                  ParameterUnit::Decibels);
        });
}

ParameterId ThreeBandEq::GetLowGainId() noexcept
{
    return threeBandEqIds.lowGain;
}
ParameterId ThreeBandEq::GetMidFreqId() noexcept
{
    return threeBandEqIds.midFreq;
}
ParameterId ThreeBandEq::GetMidGainId() noexcept
{
    return threeBandEqIds.midGain;
}
ParameterId ThreeBandEq::GetMidQId() noexcept
{
    return threeBandEqIds.midQ;
}
ParameterId ThreeBandEq::GetHighGainId() noexcept
{
    return threeBandEqIds.highGain;
}

ThreeBandEq::ThreeBandEq(const String& elementName) : BasicProcessingElement("ThreeBandEq", elementName)
{
    // Has to come first: the infos below take their ids from threeBandEqIds, which would otherwise
    // still hold zeros.
    RegisterParameters();
    SetDisplayType("3 Band EQ");
    SetStates(new ThreeBandEqState(this), new ThreeBandEqState(this));
    const auto& ids = threeBandEqIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.lowGain, this, &ThreeBandEq::GetLowGain,
                                                           &ThreeBandEq::SetLowGain));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.midFreq, this, &ThreeBandEq::GetMidFreq,
                                                           &ThreeBandEq::SetMidFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.midGain, this, &ThreeBandEq::GetMidGain,
                                                           &ThreeBandEq::SetMidGain));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.midQ, this, &ThreeBandEq::GetMidQ, &ThreeBandEq::SetMidQ));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.highGain, this, &ThreeBandEq::GetHighGain,
                                                           &ThreeBandEq::SetHighGain));
    AddParameterInfos(std::move(infos));
}

// The gain goes in through SetGain, and GetLowGain reads it back from gainDb. The redesign follows
// because it needs the new gain.
void ThreeBandEq::SetLowGain(ThreeBandEqState* state, float value)
{
    state->lowShelf.SetGain(value);
    RedesignThreeBand(state->lowShelf, ThreeBandSection::LowShelf);
}

void ThreeBandEq::SetMidFreq(ThreeBandEqState* state, float value)
{
    state->peak.frequency = value;
    RedesignThreeBand(state->peak, ThreeBandSection::Peak);
}

void ThreeBandEq::SetMidGain(ThreeBandEqState* state, float value)
{
    state->peak.SetGain(value);
    RedesignThreeBand(state->peak, ThreeBandSection::Peak);
}

void ThreeBandEq::SetMidQ(ThreeBandEqState* state, float value)
{
    state->peak.shape = value;
    RedesignThreeBand(state->peak, ThreeBandSection::Peak);
}

void ThreeBandEq::SetHighGain(ThreeBandEqState* state, float value)
{
    state->highShelf.SetGain(value);
    RedesignThreeBand(state->highShelf, ThreeBandSection::HighShelf);
}

std::int32_t ThreeBandEq::GetTailLength(RenderContext&)
{
    // In samples: 4800 at 48 kHz.
    return static_cast<std::int32_t>(GetSampleRate() * 0.1f);
}

void ThreeBandEq::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool& silent)
{
    auto& state = static_cast<ThreeBandEqState&>(base);
    // The bus may have gained channels since the state was prepared: those pass unchanged.
    const auto count =
        std::min<std::int32_t>(state.channelCount, static_cast<std::int32_t>(GetChannelCount()));
    // A bus that has lost channels is covered too: prepared for 6 and now 2, the smaller count
    // keeps the index within the bus.
    for (std::int32_t c = 0; c < count; ++c)
    {
        // The innermost call runs first, so the order is low shelf, peak, high shelf; c selects
        // the channel's own memory in each section.
        float* data = channels[c];
        for (std::uint32_t i = 0; i < frames; ++i)
            data[i] = state.highShelf.ProcessSample(
                c, state.peak.ProcessSample(c, state.lowShelf.ProcessSample(c, data[i])));
    }
    // The sections can still ring after the input has gone quiet, so the block is not reported as
    // silent.
    silent = false;
}
} // namespace vyr
