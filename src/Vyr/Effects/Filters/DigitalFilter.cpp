#include "Vyr/Effects/Filters/DigitalFilter.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct DigitalFilterIds
{
    ParameterId type = 0;
    ParameterId slope = 0;
    ParameterId freq = 0;
    ParameterId keyTracking = 0;
    ParameterId spread = 0;
    ParameterId q = 0;
    ParameterId gain = 0;
    ParameterId bandwidth = 0;
};
DigitalFilterIds digitalFilterIds;
std::once_flag digitalFilterRegistered;

constexpr std::array<const char*, DigitalFilter::kTypeCount> kDigitalFilterTypeLabels{
    "Low Pass", "High Pass", "Band Pass", "Notch", "Low Shelf", "High Shelf", "Peak"};
constexpr std::array<const char*, DigitalFilter::kSlopeCount> kDigitalFilterSlopeLabels{
    "6 dB", "12 dB", "18 dB", "24 dB", "36 dB", "48 dB", "72 dB", "96 dB"};
constexpr std::array<int, DigitalFilter::kSlopeCount> kDigitalFilterOrders{1, 2, 3, 4, 6, 8, 12, 16};
/** The floats nearest to sqrt(2) / 80 and 20 sqrt(2). */
constexpr float kDigitalFilterMinQ = 0.0176776703f;
constexpr float kDigitalFilterMaxQ = 28.2842712f;
/** The coefficients' glide per sample and where it lands on its target. */
constexpr double kDigitalFilterGlideRate = 0.03125;
constexpr double kDigitalFilterGlideThreshold = 0.001;

/** Spread positions for the layouts that have them, by channel count; the others do not spread. */
struct DigitalFilterSpreadRow
{
    std::size_t channels;
    std::array<signed char, 12> positions;
};
constexpr std::array<DigitalFilterSpreadRow, 6> kDigitalFilterSpreadRows{{
    {2, {-1, 1}},
    {4, {-1, 1, -1, 1}},
    {6, {-1, 1, 0, 0, -1, 1}},
    {7, {-1, 1, 0, 0, -1, 1, 0}},
    {8, {-1, 1, 0, 0, -1, 1, -1, 1}},
    {12, {-1, 1, 0, -1, 1, -1, 1, 0, -1, 1, -1, 1}},
}};

template <class Label, std::size_t N>
String DigitalFilterLabelOf(const std::array<Label, N>& labels, std::int32_t value)
{
    if (value < 0 || value >= static_cast<std::int32_t>(N))
        return String("");
    return String(labels[static_cast<std::size_t>(value)]);
}

ParameterId AddDigitalFilterChoice(const char* name, std::int32_t defaultValue,
                                   std::span<const char* const> labels,
                                   String (*toText)(ParameterOwner*, const std::int32_t&))
{
    ParameterDescription<std::int32_t> description(
        name, defaultValue, IntParameterRange{0, static_cast<int32_t>(labels.size()) - 1});
    description.ownerType = "DigitalFilter";
    for (std::size_t i = 0; i < labels.size(); ++i)
        description.entries.push_back({static_cast<std::int32_t>(i), String(labels[i])});
    description.setupEnum();
    description.valueToText = toText;
    return ParameterRegistry::Instance().Add(description);
}

ParameterId AddDigitalFilterFloat(const char* name, ParameterRange range, ParameterUnit unit,
                                  float defaultValue, bool logarithmic,
                                  String (*toText)(ParameterOwner*, const float&) = nullptr)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.ownerType = "DigitalFilter";
    if (logarithmic)
        description.SetLogMapper(range, 0.0f);
    if (toText != nullptr)
        description.valueToText = toText;
    return ParameterRegistry::Instance().Add(description);
}

/** Runs the first `count` biquads of a channel over its block, two sections a pass. */
void RunDigitalFilterBiquads(DigitalFilterSectionStates& biquads, std::size_t count, float* x,
                             std::uint32_t frames) noexcept
{
    std::size_t j = 0;
    for (; j + 1 < count; j += 2)
        BiquadStateDouble::ProcessCascade(biquads[j], biquads[j + 1], x, frames);
    if (j < count)
        biquads[j].Process(x, frames);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* DigitalFilter::State::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone == nullptr)
        return nullptr;
    clone->parametersChanged = true;
    clone->jumpToTarget = true;
    clone->design = SectionSet{};
    clone->channels.UseVoicePool(&pool);
    return clone;
}

void DigitalFilter::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    if (GetOwner() != nullptr && GetOwner()->GetPrototypeState() == this)
        return;
    const auto wanted = static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0));
    channels.Resize(wanted, ChannelSections{});
    // The design depends on the rate; the sections start silent on it.
    parametersChanged = true;
    jumpToTarget = true;
    Reset();
}

void DigitalFilter::State::Reset()
{
    for (ChannelSections& channel : channels)
    {
        for (BiquadStateDouble& biquad : channel.biquads)
            biquad.ResetState();
        channel.firstOrder.ResetState();
    }
}

// ---- Registration and texts -------------------------------------------------------------------------------

void DigitalFilter::RegisterParameters()
{
    std::call_once(
        digitalFilterRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            DigitalFilterIds& ids = digitalFilterIds;
            ids.type =
                AddDigitalFilterChoice("Type", 0, kDigitalFilterTypeLabels, &DigitalFilter::TypeToText);
            ids.slope =
                AddDigitalFilterChoice("Slope", 1, kDigitalFilterSlopeLabels, &DigitalFilter::SlopeToText);

            ParameterDescription<float> freq("Freq", ParameterRange{kMinFreq, kMaxFreq}, ParameterUnit::Hertz,
                                             nullptr, 1000.0f);
            freq.ownerType = "DigitalFilter";
            freq.SetLogMapper(ParameterRange{kMinFreq, kMaxFreq}, 0.0f);
            freq.valueToText = &FilterParameters::FreqToText;
            freq.textToValue = &FilterParameters::TextToFreq;
            ids.freq = ParameterRegistry::Instance().Add(freq);

            ids.keyTracking = AddDigitalFilterFloat("KeyTracking", ParameterRange{-1.0f, 1.0f},
                                                    ParameterUnit::PercentNormalized, 0.0f, false);
            ids.spread =
                AddDigitalFilterFloat("Spread", ParameterRange{-48.0f, 48.0f}, ParameterUnit::SemiTones, 0.0f,
                                      false, &DigitalFilter::SpreadToText);
            ids.q = AddDigitalFilterFloat("Q", ParameterRange{kDigitalFilterMinQ, kDigitalFilterMaxQ},
                                          ParameterUnit::Generic, 0.70710677f, true);
            ids.gain = AddDigitalFilterFloat("Gain", ParameterRange{-30.0f, 30.0f}, ParameterUnit::Decibels,
                                             0.0f, false);
            ids.bandwidth =
                AddDigitalFilterFloat("Bandwidth", ParameterRange{0.01f, 10.0f}, ParameterUnit::Generic, 1.0f,
                                      false, &DigitalFilter::BandwidthToText);
        });
}

ParameterId DigitalFilter::GetTypeId() noexcept
{
    return digitalFilterIds.type;
}
ParameterId DigitalFilter::GetSlopeId() noexcept
{
    return digitalFilterIds.slope;
}
ParameterId DigitalFilter::GetFreqId() noexcept
{
    return digitalFilterIds.freq;
}
ParameterId DigitalFilter::GetKeyTrackingId() noexcept
{
    return digitalFilterIds.keyTracking;
}
ParameterId DigitalFilter::GetSpreadId() noexcept
{
    return digitalFilterIds.spread;
}
ParameterId DigitalFilter::GetQId() noexcept
{
    return digitalFilterIds.q;
}
ParameterId DigitalFilter::GetGainId() noexcept
{
    return digitalFilterIds.gain;
}
ParameterId DigitalFilter::GetBandwidthId() noexcept
{
    return digitalFilterIds.bandwidth;
}

String DigitalFilter::SpreadToText(ParameterOwner*, const float& value)
{
    if (value == 0.0f)
        return String("None");
    if (std::fabs(value) >= 1.0f)
        return String("%1 Semi").Arg(value, 2);
    return String("%1 Cents").Arg(100.0f * value, 0);
}

String DigitalFilter::BandwidthToText(ParameterOwner*, const float& value)
{
    return String("%1 Oct").Arg(value, 2);
}

String DigitalFilter::TypeToText(ParameterOwner*, const std::int32_t& value)
{
    return DigitalFilterLabelOf(kDigitalFilterTypeLabels, value);
}

String DigitalFilter::SlopeToText(ParameterOwner*, const std::int32_t& value)
{
    return DigitalFilterLabelOf(kDigitalFilterSlopeLabels, value);
}

int DigitalFilter::OrderOfSlope(std::int32_t slope) noexcept
{
    return kDigitalFilterOrders[static_cast<std::size_t>(std::clamp(slope, 0, kSlopeCount - 1))];
}

float DigitalFilter::SpreadPosition(std::size_t channels, std::size_t channel) noexcept
{
    for (const DigitalFilterSpreadRow& row : kDigitalFilterSpreadRows)
        if (row.channels == channels)
            return channel < row.channels ? static_cast<float>(row.positions[channel]) : 0.0f;
    return 0.0f;
}

// ---- Element ----------------------------------------------------------------------------------------------

DigitalFilter::DigitalFilter(const String& elementName)
    : PerVoiceRecordsEffect<ChannelSections>("DigitalFilter", elementName)
{
    RegisterParameters();
    SetDisplayType("Digital Filter");
    SetStates(new State(this), new State(this));
    const DigitalFilterIds& ids = digitalFilterIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.type, this, &DigitalFilter::GetType,
                                                                  &DigitalFilter::SetType));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.slope, this, &DigitalFilter::GetSlope,
                                                                  &DigitalFilter::SetSlope));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.freq, this, &DigitalFilter::GetFreq,
                                                           &DigitalFilter::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.keyTracking, this, &DigitalFilter::GetKeyTracking, &DigitalFilter::SetKeyTracking));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.spread, this, &DigitalFilter::GetSpread,
                                                           &DigitalFilter::SetSpread));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.q, this, &DigitalFilter::GetQ, &DigitalFilter::SetQ));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.gain, this, &DigitalFilter::GetGain,
                                                           &DigitalFilter::SetGain));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.bandwidth, this, &DigitalFilter::GetBandwidth,
                                                           &DigitalFilter::SetBandwidth));
    AddParameterInfos(std::move(infos));
}

void DigitalFilter::SetType(State* s, std::int32_t v)
{
    s->type = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetSlope(State* s, std::int32_t v)
{
    s->slope = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetFreq(State* s, float v)
{
    s->freq = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetKeyTracking(State* s, float v)
{
    s->keyTracking = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetSpread(State* s, float v)
{
    s->spread = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetQ(State* s, float v)
{
    s->q = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetGain(State* s, float v)
{
    s->gain = v;
    s->parametersChanged = true;
}
void DigitalFilter::SetBandwidth(State* s, float v)
{
    s->bandwidth = v;
    s->parametersChanged = true;
}

void DigitalFilter::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    auto* state = static_cast<State*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->note = static_cast<float>(event.data1);
    state->jumpToTarget = true;
    // A voice's first block designs for its own note, whichever values the state held before.
    state->parametersChanged = true;
}

void DigitalFilter::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    // The re-triggered note reaches the coefficients at the next redesign.
    if (auto* state = static_cast<State*>(context.GetElementState(*this)); state != nullptr)
        state->note = static_cast<float>(event.data1);
}

std::int32_t DigitalFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void DigitalFilter::UpdateChannel(State& state, std::size_t channel, std::size_t channels) noexcept
{
    if (channel == 0 || state.spread != 0.0f)
    {
        const float exponent = state.spread / 24.0f * SpreadPosition(channels, channel) +
                               state.keyTracking / 12.0f * (state.note - 60.0f);
        float cutoff = std::exp2(exponent) * state.freq;
        cutoff = cutoff > kMinFreq ? std::min(cutoff, kMaxFreq) : kMinFreq;
        const float sampleRate = state.GetSampleRate();
        // The designer keeps f below half the rate (22 kHz at a 32 kHz rate is above it).
        const float f = sampleRate > 0.0f ? cutoff / sampleRate : 0.499f;
        DesignSections(state.design, std::clamp(state.type, 0, kTypeCount - 1), OrderOfSlope(state.slope),
                       static_cast<double>(f), static_cast<double>(state.gain), static_cast<double>(state.q),
                       static_cast<double>(state.bandwidth));
    }
    DigitalFilterSectionStates& biquads = state.channels[channel].biquads;
    const BiquadSectionList& sections = state.design.sections;
    for (std::size_t j = 0; j < sections.size(); ++j)
    {
        if (state.jumpToTarget)
            biquads[j].SetCoefficients(sections[j]);
        else
            biquads[j].SetTargetCoefficients(sections[j], kDigitalFilterGlideRate,
                                             kDigitalFilterGlideThreshold);
    }
}

void DigitalFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    const std::size_t busChannels = GetChannelCount();
    // Sections exist for the channels of the last Prepare; further channels of a grown bus pass unchanged.
    const std::size_t count = std::min(busChannels, state.channels.size());
    const bool redesign = state.parametersChanged;
    state.parametersChanged = false;
    const auto runFirstOrder = [&](ChannelSections& channel, const FirstOrderSection& design, float* x)
    {
        if (!state.design.hasFirstOrder)
            return;
        if (redesign && !state.jumpToTarget)
            return channel.firstOrder.ProcessRamped(x, design, frames);
        if (redesign)
            channel.firstOrder.CopyCoefficients(design);
        channel.firstOrder.Process(x, frames);
    };
    // Channels run in pairs, whose two recurrences overlap. Each is designed in turn, so that a spread
    // channel's first-order section ramps towards its own design.
    for (std::size_t i = 0; i < count; i += 2)
    {
        if (i + 1 == count)
        {
            if (redesign)
                UpdateChannel(state, i, busChannels);
            RunDigitalFilterBiquads(state.channels[i].biquads, state.design.sections.size(), channels[i],
                                    frames);
            runFirstOrder(state.channels[i], state.design.firstOrder, channels[i]);
            break;
        }
        FirstOrderSection leftFirstOrder;
        if (redesign)
        {
            UpdateChannel(state, i, busChannels);
            leftFirstOrder = state.design.firstOrder;
            UpdateChannel(state, i + 1, busChannels);
        }
        else
            leftFirstOrder = state.design.firstOrder;
        ChannelSections& left = state.channels[i];
        ChannelSections& right = state.channels[i + 1];
        for (std::size_t j = 0; j < state.design.sections.size(); ++j)
            BiquadStateDouble::ProcessPair(left.biquads[j], right.biquads[j], channels[i], channels[i + 1],
                                           frames);
        runFirstOrder(left, leftFirstOrder, channels[i]);
        runFirstOrder(right, state.design.firstOrder, channels[i + 1]);
    }
    state.jumpToTarget = false;
}
} // namespace vyr
