/*
 * Runs a one-pole low-pass, or the input minus it as a high-pass, over each channel in place.
 * Setters for cutoff and tracking and the note events only store a value in the state and mark it
 * dirty; the next Process turns them into a pole through UpdatePole and then filters with
 * ProcessBlock, so the exponential runs at most once a block. The parameter ids are shared by the
 * whole process and must be registered before an element binds to them, which the constructor
 * ensures itself.
 */
#include "Vyr/Effects/Filters/OnePole.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace vyr
{
namespace
{
// 0 until RegisterParameters has run.
ParameterId onePoleModeId = 0;
std::once_flag onePoleRegistered;

constexpr std::array<const char*, 2> kOnePoleModeLabels{"Lowpass", "Highpass"};
/** The lowest design frequency: modulation can carry "Freq" to 0, below or to NaN. */
constexpr float kOnePoleLowestFreq = 1.0f;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* OnePoleState::Clone(MemoryPool& pool) const
{
    // The copy takes the memories and the dirty flag along, so the clone filters on from the same
    // point.
    return new (pool) OnePoleState(*this);
}

void OnePoleState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    Reset();
    // The pole depends on the ratio of cutoff to rate: one made for 1000 Hz at 48000 would filter
    // at 2000 Hz at 96000.
    dirty = true;
}

void OnePoleState::Reset()
{
    channelMemory.fill(0.0f);
    stereoMemory.fill(0.0f);
}

float OnePoleState::DesignFrequency() const noexcept
{
    // The negated test below also catches NaN, which fails every comparison, and turns it into 1
    // Hz.
    float fc = KeyTrackedCutoff(freq, keyTracking, note);
    if (!(fc > kOnePoleLowestFreq))
        fc = kOnePoleLowestFreq;
    // Applied last, so half the rate wins over the 1 Hz floor.
    return std::min(fc, 0.5f * GetSampleRate());
}

void OnePoleState::UpdatePole() noexcept
{
    if (!dirty)
        return;
    dirty = false;
    const float sampleRate = GetSampleRate();
    // Without a rate the old pole stays; Prepare marks the state dirty again.
    if (!(sampleRate > 0.0f))
        return;
    // 1000 Hz at 48000 gives exp(-0.1309), about 0.877. The frequency is above 0 and at most half
    // the rate, so the pole stays between exp(-pi), about 0.043, and 1, and the recursion decays.
    pole = static_cast<float>(std::exp(-2.0 * std::numbers::pi * static_cast<double>(DesignFrequency()) /
                                       static_cast<double>(sampleRate)));
}

void OnePoleState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    // The part of the gap to the input that the memory closes each sample: with pole 0.877 and
    // memory 0, an input of 1 moves it to 0.123, so the low-pass gives 0.123 and the high-pass
    // 0.877.
    const float a = 1.0f - pole;
    const bool lowPass = mode == 0;
    if (count == 2)
    {
        float l = stereoMemory[0];
        float r = stereoMemory[1];
        float* left = channels[0];
        float* right = channels[1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            // Kept aside because the high-pass needs the input after the memory has moved.
            const float xl = left[n];
            const float xr = right[n];
            l = l + (xl - l) * a;
            r = r + (xr - r) * a;
            left[n] = lowPass ? l : xl - l;
            right[n] = lowPass ? r : xr - r;
        }
        stereoMemory = {l, r};
        return;
    }
    for (std::uint32_t ch = 0; ch < count; ++ch)
    {
        float s = channelMemory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float in = x[n];
            s = s + (in - s) * a;
            x[n] = lowPass ? s : in - s;
        }
        channelMemory[ch] = s;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void OnePole::RegisterParameters()
{
    // Each constructor comes through here too, yet "Mode" is registered once.
    std::call_once(onePoleRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       ParameterDescription<std::int32_t> mode("Mode", 0, IntParameterRange{0, 1});
                       mode.ownerType = "OnePole";
                       for (std::int32_t i = 0; i < static_cast<std::int32_t>(kOnePoleModeLabels.size()); ++i)
                           mode.entries.push_back({i, String(kOnePoleModeLabels[static_cast<std::size_t>(i)])});
                       mode.setupEnum();
                       mode.valueToText = &OnePole::ModeToText;
                       onePoleModeId = ParameterRegistry::Instance().Register(mode);
                   });
}

ParameterId OnePole::GetModeId() noexcept
{
    return onePoleModeId;
}

String OnePole::ModeToText(ParameterOwner*, const std::int32_t& value)
{
    // Checked before the cast, since -1 as a size_t would index far past the labels.
    if (value < 0 || value >= static_cast<std::int32_t>(kOnePoleModeLabels.size()))
        return String("");
    return String(kOnePoleModeLabels[static_cast<std::size_t>(value)]);
}

OnePole::OnePole(const String& elementName) : BasicProcessingElement("OnePole", elementName)
{
    RegisterParameters();
    SetDisplayType("One Pole");
    SetStates(new OnePoleState(this), new OnePoleState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(onePoleModeId, this, &OnePole::GetMode, &OnePole::SetMode));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this, &OnePole::GetFreq,
                                                           &OnePole::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::KeyTrackingId(), this,
                                                           &OnePole::GetKeyTracking, &OnePole::SetKeyTracking));
    AddParameterInfos(std::move(infos));
}

void OnePole::SetFreq(OnePoleState* state, float value)
{
    state->freq = value;
    state->dirty = true;
}

void OnePole::SetKeyTracking(OnePoleState* state, float value)
{
    state->keyTracking = value;
    state->dirty = true;
}

ParameterId OnePole::GetParameterId(const char* parameterName) const
{
    // An id of 0 means not found; only then is the name looked up among the shared filter
    // parameters.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

void OnePole::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<OnePoleState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->note = static_cast<float>(event.data1);
    state->dirty = true;
}

void OnePole::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    // Only stored here: the new cutoff takes effect when the next Process updates the pole.
    StoreNote(context, event);
}

void OnePole::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t OnePole::GetTailLength(RenderContext&)
{
    return 0;
}

void OnePole::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                      bool& silent)
{
    auto& state = static_cast<OnePoleState&>(base);
    state.UpdatePole();
    // The memories cover 12 channels; on a bus of 14 the last two would pass unfiltered.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(OnePoleState::kMaxChannels, static_cast<std::size_t>(GetChannelCount())));
    state.ProcessBlock(channels, count, frames);
    silent = false;
}
} // namespace vyr
