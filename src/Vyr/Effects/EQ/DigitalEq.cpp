#include "Vyr/Effects/EQ/DigitalEq.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/EQ/EqDesignLimits.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/ChannelLayout.h"
#include "Vyr/Utils/LevelMaths.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
constexpr std::size_t kDigitalEqParameters =
    DigitalEq::kGlobalFields + DigitalEq::kBandFields * DigitalEq::kBands;
std::array<ParameterId, kDigitalEqParameters> digitalEqIds{};
std::once_flag digitalEqRegistered;
/** The generic ids reach the first 128 parameters (up to Freq of band 14). */
constexpr std::size_t kDigitalEqGenericIds = 128;

constexpr const char* kStereoModeLabels[] = {"L / R", "M / S"};
constexpr const char* kDigitalEqTypeLabels[] = {"Low Pass",  "High Pass",  "Band Pass", "Notch",
                                                "Low Shelf", "High Shelf", "Peak"};
constexpr const char* kSlopeLabels[] = {"6 dB",  "12 dB", "18 dB", "24 dB",
                                        "36 dB", "48 dB", "72 dB", "96 dB"};
/** Cascade orders in 6 dB steps, by slope. */
constexpr std::array<std::int32_t, 8> kSlopeOrders{1, 2, 3, 4, 6, 8, 12, 16};
/** Design frequencies stay below half the rate. */
constexpr float kDigitalEqNyquistGuard = 0.499f;

String OctavesToText(ParameterOwner*, const float& value)
{
    return String("%1 Oct").Arg(value, 2);
}

bool TextToOctaves(ParameterOwner*, const String& text, float& value)
{
    bool ok = false;
    const float parsed = text.Replace(String("Oct"), String(), true).Trim().ToFloat(&ok);
    if (ok)
        value = parsed;
    return ok;
}

ParameterId RegisterDigitalEqFloat(const String& name, const String& displayName, ParameterRange range,
                                   float defaultValue, ParameterUnit unit, bool logarithmic = false,
                                   bool octaves = false)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    if (logarithmic)
        description.SetLogMapper(range);
    if (octaves)
    {
        description.valueToText = OctavesToText;
        description.textToValue = TextToOctaves;
    }
    description.displayName = displayName;
    description.ownerType = "DigitalEq";
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterDigitalEqChoice(const String& name, const String& displayName, std::int32_t defaultValue,
                                    const char* const* labels, std::int32_t count)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{0, count - 1});
    MakeEnumEntries(description, labels, count);
    description.displayName = displayName;
    description.ownerType = "DigitalEq";
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterDigitalEqSwitch(const String& name, const String& displayName)
{
    ParameterDescription<bool> description(name, true);
    description.displayName = displayName;
    description.ownerType = "DigitalEq";
    return ParameterRegistry::Instance().Register(description);
}

void RegisterDigitalEqBand(std::size_t band, ParameterId* ids)
{
    const String number = String::FromInt(static_cast<std::int32_t>(band) + 1);
    const auto named = [&number](const char* pattern) { return String(pattern).Arg(number); };
    ids[0] = RegisterDigitalEqSwitch(named("Enabled%1"), named("Enabled %1"));
    ids[1] = RegisterDigitalEqSwitch(named("Visible%1"), named("Visible %1"));
    ids[2] = RegisterDigitalEqChoice(named("Type%1"), named("Type %1"), 0, kDigitalEqTypeLabels, 7);
    ids[3] = RegisterDigitalEqChoice(named("Slope%1"), named("Slope %1"), 1, kSlopeLabels, 8);

    ParameterDescription<std::int32_t> channels(named("Channels%1"), 0, IntParameterRange{0, 2});
    channels.valueToText = &DigitalEq::ChannelsToText;
    channels.displayName = named("Channels %1");
    channels.ownerType = "DigitalEq";
    ids[4] = ParameterRegistry::Instance().Register(channels);

    ParameterDescription<float> freq(named("Freq%1"), {10.0f, 22000.0f}, ParameterUnit::Hertz, nullptr,
                                     1000.0f);
    freq.SetLogMapper({10.0f, 22000.0f});
    freq.valueToText = &FilterParameters::FreqToText;
    freq.textToValue = &FilterParameters::TextToFreq;
    freq.displayName = named("Freq %1");
    freq.ownerType = "DigitalEq";
    ids[5] = ParameterRegistry::Instance().Register(freq);

    ids[6] = RegisterDigitalEqFloat(named("Q%1"), named("Q %1"), {0.01767767f, 28.284271f}, 0.70710677f,
                                    ParameterUnit::Generic, true);
    ids[7] = RegisterDigitalEqFloat(named("Gain%1"), named("Gain %1"), {-30.0f, 30.0f}, 0.0f,
                                    ParameterUnit::Decibels);
    ids[8] = RegisterDigitalEqFloat(named("Bandwidth%1"), named("Bandwidth %1"), {0.01f, 10.0f}, 1.0f,
                                    ParameterUnit::Generic, false, true);
}

ParameterId StereoModeId()
{
    return digitalEqIds[0];
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DigitalEq::ChannelFilters::ChannelFilters() noexcept
{
    for (DigitalFilter::SectionStates& band : sections)
        DigitalFilter::ResetSections(band);
    for (FirstOrderSection& section : firstOrder)
        section.SetIdentity();
}

DigitalEq::State::State(Element* owner) noexcept : ProcessingElementState(owner) {}

DigitalEq::State::State(const State& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), stereoMode(other.stereoMode), transpose(other.transpose),
      keyTracking(other.keyTracking), note(other.note), overallGain(other.overallGain),
      gainScale(other.gainScale), channelFilters(PoolAllocator<ChannelFilters>(pool)), bands(other.bands)
{
}

ElementState* DigitalEq::State::Clone(MemoryPool& pool) const
{
    // The filter sets come with the clone's Prepare, which follows at once.
    return new (pool) State(*this, &pool);
}

void DigitalEq::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The prototype only carries values: it is never processed.
    if (GetOwner() != nullptr && GetOwner()->GetPrototypeState() == this)
        return;
    try
    {
        channelFilters.resize(static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels)));
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound with the output gain only.
        channelFilters.clear();
    }
    Reset();
    MarkAllDirty();
}

void DigitalEq::State::Reset()
{
    for (ChannelFilters& set : channelFilters)
    {
        for (FirstOrderSection& section : set.firstOrder)
            section.ResetState();
        for (DigitalFilter::SectionStates& band : set.sections)
            for (BiquadStateDouble& section : band)
                section.ResetState();
    }
}

void DigitalEq::State::MarkAllDirty() noexcept
{
    for (Band& band : bands)
        band.dirty = true;
}

// ---- Element ----------------------------------------------------------------------------------------------

void DigitalEq::RegisterParameters()
{
    std::call_once(digitalEqRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       FilterParameters::RegisterParameters();
                       ParameterId* ids = digitalEqIds.data();
                       ids[0] = RegisterDigitalEqChoice(String("StereoMode"), String("Stereo Mode"), 0,
                                                        kStereoModeLabels, 2);
                       ids[1] =
                           RegisterDigitalEqFloat(String("Transpose"), String("Transpose"), {-10.0f, 10.0f},
                                                  0.0f, ParameterUnit::Generic, false, true);
                       ids[2] = RegisterDigitalEqFloat(String("KeyTracking"), String("KeyTracking"),
                                                       {-1.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
                       ids[3] = RegisterDigitalEqFloat(String("OverallGain"), String("Overall Gain"),
                                                       {-30.0f, 30.0f}, 0.0f, ParameterUnit::Decibels);
                       ids[4] = RegisterDigitalEqFloat(String("GainScale"), String("Gain Scale"),
                                                       {-2.0f, 2.0f}, 1.0f, ParameterUnit::PercentNormalized);
                       for (std::size_t band = 0; band < kBands; ++band)
                           RegisterDigitalEqBand(band, ids + kGlobalFields + kBandFields * band);
                   });
}

ParameterId DigitalEq::GetParameterIdAt(std::size_t position) noexcept
{
    return position < digitalEqIds.size() ? digitalEqIds[position] : 0;
}

String DigitalEq::ChannelsToText(ParameterOwner* element, const std::int32_t& value)
{
    if (value == 0)
        return String("All");
    ParameterOwner* owner = element != nullptr ? element->ResolveProxy() : nullptr;
    ChannelLayout layout = ChannelLayout::Stereo;
    // Only a digital equaliser binds its stereo mode: the binding tells one apart.
    if (owner != nullptr && owner->FindParameterInfo(StereoModeId()) != nullptr)
    {
        const auto* eq = static_cast<const DigitalEq*>(owner);
        if (eq->HasOutput(0))
            layout = eq->GetOutputLayout(0);
        if (layout == ChannelLayout::Stereo && owner->GetParameterValue<std::int32_t>(StereoModeId()) == 1)
            return String(value == 1 ? "Middle" : value == 2 ? "Side" : "");
    }
    // A channel beyond the layout has no name (the layout's look-up would give its first channel's).
    if (value < 0 || value > GetNumChannels(layout))
        return String("");
    return String(GetChannelName(layout, value - 1, false));
}

DigitalEq::DigitalEq(const String& elementName) : VoicePooledEffect("DigitalEq", elementName)
{
    RegisterParameters();
    SetDisplayType("Digital Eq");
    SetStates(new State(this), new State(this));
    const ParameterId* ids = digitalEqIds.data();
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids[0], this, &DigitalEq::GetStereoMode,
                                                                  &DigitalEq::SetStereoMode));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids[1], this, &DigitalEq::GetTranspose,
                                                           &DigitalEq::SetTranspose));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids[2], this, &DigitalEq::GetKeyTracking,
                                                           &DigitalEq::SetKeyTracking));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids[3], this, &DigitalEq::GetOverallGain,
                                                           &DigitalEq::SetOverallGain));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids[4], this, &DigitalEq::GetGainScale,
                                                           &DigitalEq::SetGainScale));
    for (std::size_t b = 0; b < kBands; ++b)
    {
        const ParameterId* band = ids + kGlobalFields + kBandFields * b;
        infos.push_back(std::make_unique<ParameterInfo<bool>>(band[0], this, &DigitalEq::GetEnabled,
                                                              &DigitalEq::SetEnabled, b));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(band[1], this, &DigitalEq::GetVisible,
                                                              &DigitalEq::SetVisible, b));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(band[2], this, &DigitalEq::GetType,
                                                                      &DigitalEq::SetType, b));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(band[3], this, &DigitalEq::GetSlope,
                                                                      &DigitalEq::SetSlope, b));
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(band[4], this, &DigitalEq::GetChannels,
                                                                      &DigitalEq::SetChannels, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(band[5], this, &DigitalEq::GetFreq,
                                                               &DigitalEq::SetFreq, b));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(band[6], this, &DigitalEq::GetQ, &DigitalEq::SetQ, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(band[7], this, &DigitalEq::GetGain,
                                                               &DigitalEq::SetGain, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(band[8], this, &DigitalEq::GetBandwidth,
                                                               &DigitalEq::SetBandwidth, b));
    }
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(
        std::vector<ParameterId>(digitalEqIds.begin(), digitalEqIds.begin() + kDigitalEqGenericIds));
}

void DigitalEq::SetTranspose(State* state, float value)
{
    state->transpose = value;
    state->MarkAllDirty();
}

void DigitalEq::SetKeyTracking(State* state, float value)
{
    state->keyTracking = value;
    state->MarkAllDirty();
}

void DigitalEq::SetGainScale(State* state, float value)
{
    state->gainScale = value;
    state->MarkAllDirty();
}

void DigitalEq::SetEnabled(State* state, std::size_t band, bool value)
{
    state->bands[band].enabled = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetType(State* state, std::size_t band, std::int32_t value)
{
    state->bands[band].type = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetSlope(State* state, std::size_t band, std::int32_t value)
{
    state->bands[band].slope = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetChannels(State* state, std::size_t band, std::int32_t value)
{
    state->bands[band].channels = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetFreq(State* state, std::size_t band, float value)
{
    state->bands[band].freq = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetQ(State* state, std::size_t band, float value)
{
    state->bands[band].q = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetGain(State* state, std::size_t band, float value)
{
    state->bands[band].gain = value;
    state->bands[band].dirty = true;
}

void DigitalEq::SetBandwidth(State* state, std::size_t band, float value)
{
    state->bands[band].bandwidth = value;
    state->bands[band].dirty = true;
}

void DigitalEq::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<State*>(context.GetElementState(*this));
    if (state != nullptr)
        state->note = static_cast<float>(event.data1);
}

void DigitalEq::StartVoice(RenderContext& context, const Event& event)
{
    VoicePooledEffect::StartVoice(context, event);
    StoreNote(context, event);
}

void DigitalEq::NoteOn(RenderContext& context, const Event& event)
{
    VoicePooledEffect::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t DigitalEq::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

std::size_t DigitalEq::VoiceBytes() const
{
    return SectionVectorBytes<ChannelFilters>(VoiceChannels(kMaxChannels));
}

void DigitalEq::DesignBand(State& state, std::size_t index) noexcept
{
    Band& band = state.bands[index];
    band.dirty = false;
    // A stored or modulated slope outside the table takes its nearest end.
    const std::int32_t order = kSlopeOrders[static_cast<std::size_t>(std::clamp(band.slope, 0, 7))];
    float f = std::exp2(state.keyTracking * (state.note - 60.0f) / 12.0f + state.transpose) * band.freq /
              GetSampleRate();
    f = std::min(f, kDigitalEqNyquistGuard);
    // A type outside the table designs nothing: the band passes.
    DigitalFilter::DesignSections(band.design, band.type, order, f, band.gain * state.gainScale, band.q,
                                  band.bandwidth);
    for (ChannelFilters& set : state.channelFilters)
    {
        DigitalFilter::SectionStates& sections = set.sections[index];
        for (std::size_t k = 0; k < band.design.sections.size(); ++k)
            sections[k].SetCoefficients(band.design.sections[k]);
        if (band.design.hasFirstOrder)
            set.firstOrder[index].CopyCoefficients(band.design.firstOrder);
    }
}

void DigitalEq::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    // Filter sets exist for the channels at Prepare; a bus that gained channels since passes the others
    // unchanged.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.channelFilters.size(), static_cast<std::size_t>(GetChannelCount())));
    const bool midSide = count == 2 && state.stereoMode == 1;
    const auto midSideTransform = [&]
    {
        VecAddInPlace(frames, channels[1], channels[0]);
        VecScaleInPlace(frames, channels[0], 0.70710677f);
        VecScaleInPlace(frames, channels[1], -1.4142135f);
        VecAddInPlace(frames, channels[0], channels[1]);
    };
    if (midSide)
        midSideTransform();
    for (std::size_t b = 0; b < kBands; ++b)
    {
        Band& band = state.bands[b];
        if (!band.enabled)
            continue;
        if (band.dirty)
            DesignBand(state, b);
        const std::size_t sectionCount = band.design.sections.size();
        for (std::uint32_t c = 0; c < count; ++c)
        {
            if (band.channels != 0 && band.channels != static_cast<std::int32_t>(c) + 1)
                continue;
            ChannelFilters& set = state.channelFilters[c];
            for (std::size_t k = 0; k < sectionCount; ++k)
                set.sections[b][k].Process(channels[c], frames);
            if (band.design.hasFirstOrder)
                set.firstOrder[b].Process(channels[c], frames);
        }
    }
    const float gain = DecibelsToGain(state.gainScale * state.overallGain);
    for (std::uint32_t c = 0; c < count; ++c)
        VecScaleInPlace(frames, channels[c], gain);
    if (midSide)
        midSideTransform();
}
} // namespace vyr
