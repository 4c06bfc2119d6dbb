/*
 * Runs each channel through a cascade of Butterworth sections and, while a bypass fade is under
 * way, mixes the result with the dry input. The frequency, type and slope setters only store a
 * value and mark the state dirty; Prepare or the next Process turns the values into one shared
 * design and installs it in every channel's cascade. The bypass setter instead steers a gain ramp,
 * which Process renders once per block and applies to all filtered channels. The parameter ids
 * must be registered before an element binds to them, so the constructor registers them first.
 */
#include "Vyr/Effects/Filters/BrickwallFilter.h"

#include "Vyr/DSP/ButterworthSections.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>

namespace vyr
{
namespace
{
// The ids stay 0 until RegisterParameters has run; GetParameterId takes 0 to mean that no
// parameter was found.
struct BrickwallFilterIds
{
    ParameterId type = 0;
    ParameterId slope = 0;
    ParameterId softBypass = 0;
};
BrickwallFilterIds brickwallIds;
std::once_flag brickwallRegistered;

constexpr std::array<const char*, 2> kBrickwallTypeLabels{"LP", "HP"};
constexpr std::array<const char*, 3> kBrickwallSlopeLabels{"24dB", "48dB", "96dB"};
/** The crossfade's length. */
constexpr float kBrickwallFadeSeconds = 0.1f;
/** Designs stay below half the rate (a new element's 20 kHz is above it at 32 kHz). */
constexpr float kBrickwallNyquistGuard = 0.499f;

// Registers a choice whose values are the indices of its labels, so the range follows the label
// count: three slope labels give 0 to 2.
ParameterId AddBrickwallChoice(const char* name, std::int32_t defaultValue,
                               std::span<const char* const> labels)
{
    ParameterDescription<std::int32_t> description(
        name, defaultValue, IntParameterRange{0, static_cast<int32_t>(labels.size()) - 1});
    description.ownerType = "BrickwallFilter";
    for (std::size_t i = 0; i < labels.size(); ++i)
        description.entries.push_back({static_cast<std::int32_t>(i), String(labels[i])});
    description.setupEnum();
    return ParameterRegistry::Instance().Add(description);
}

// The result bounds an index into the fixed per-channel arrays, hence the clamp to 0..12.
std::size_t BrickwallChannelsOf(const ProcessingElementState& state) noexcept
{
    return static_cast<std::size_t>(
        std::clamp<int>(state.GetOutputNumChannels(0), 0, static_cast<int>(BrickwallFilter::kMaxChannels)));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

void BrickwallFilter::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The design depends on the frequency divided by the rate, so a new rate outdates it even when
    // no parameter changed; without this UpdateSections would return early.
    dirty = true;
    UpdateSections();
}

void BrickwallFilter::State::Reset()
{
    const std::size_t count = BrickwallChannelsOf(*this);
    // Walks all eight sections of a channel, including those the current slope leaves unused.
    for (std::size_t c = 0; c < count; ++c)
        for (BiquadState& section : sections[c])
            section.ResetState();
}

void BrickwallFilter::State::UpdateSections() noexcept
{
    if (!dirty)
        return;
    const float sampleRate = GetSampleRate();
    // Written as a negation so that a NaN rate returns too. Dirty stays set, so a later call
    // designs once there is a rate.
    if (!(sampleRate > 0.0f))
        return;
    const std::size_t order = OrderOfSlope(slope);
    // Frequency as a fraction of the rate: 20000 Hz at 48000 gives about 0.417, while at 32000 it
    // would be 0.625 and is held at 0.499.
    const float fc = std::min(freq / sampleRate, kBrickwallNyquistGuard);
    DesignButterworthSections(order, type != 0 ? 1 : 0, design, 1, fc);
    // Every channel a layout can have, so that a bus that grows finds its cascades ready.
    for (std::size_t c = 0; c < kMaxChannels; ++c)
    {
        // Sections that join the cascade start from zero, as they may hold memory from an earlier,
        // steeper slope. Going from 24 to 96 dB clears sections 2 to 7, while 0 and 1 only get new
        // coefficients, so the running signal is not restarted.
        for (std::size_t j = sectionCounts[c]; j < design.size(); ++j)
            sections[c][j] = BiquadState{};
        for (std::size_t j = 0; j < design.size(); ++j)
            sections[c][j].SetCoefficients(design[j]);
        sectionCounts[c] = static_cast<std::uint8_t>(design.size());
    }
    dirty = false;
}

// ---- Element ----------------------------------------------------------------------------------------------

void BrickwallFilter::RegisterParameters()
{
    // Every constructor comes through here; call_once lets one caller register while concurrent
    // ones wait, so the ids are set when any call returns.
    std::call_once(brickwallRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       brickwallIds.type = AddBrickwallChoice("Type", 0, kBrickwallTypeLabels);
                       brickwallIds.slope = AddBrickwallChoice("Slope", 2, kBrickwallSlopeLabels);
                       ParameterDescription<bool> softBypass("SoftBypass", false);
                       softBypass.ownerType = "BrickwallFilter";
                       brickwallIds.softBypass = ParameterRegistry::Instance().Add(softBypass);
                   });
}

ParameterId BrickwallFilter::GetTypeId() noexcept
{
    return brickwallIds.type;
}
ParameterId BrickwallFilter::GetSlopeId() noexcept
{
    return brickwallIds.slope;
}
ParameterId BrickwallFilter::GetSoftBypassId() noexcept
{
    return brickwallIds.softBypass;
}

// Negative slopes also end up at 16, since only 0 and 1 are singled out.
std::size_t BrickwallFilter::OrderOfSlope(std::int32_t slope) noexcept
{
    if (slope == 0)
        return 4;
    return slope == 1 ? 8 : 16;
}

BrickwallFilter::BrickwallFilter(const String& elementName)
    : BasicProcessingElement("BrickwallFilter", elementName)
{
    RegisterParameters();
    SetDisplayType("Brickwall Filter");
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        FilterParameters::FreqId(), this, &BrickwallFilter::GetFreq, &BrickwallFilter::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        brickwallIds.type, this, &BrickwallFilter::GetType, &BrickwallFilter::SetType));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        brickwallIds.slope, this, &BrickwallFilter::GetSlope, &BrickwallFilter::SetSlope));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        brickwallIds.softBypass, this, &BrickwallFilter::GetSoftBypass, &BrickwallFilter::SetSoftBypass));
    AddParameterInfos(std::move(infos));
}

// Only marks the design as outdated, so several changes between two blocks cost a single design in
// the next Process.
void BrickwallFilter::SetFreq(State* s, float v)
{
    s->freq = v;
    s->dirty = true;
}
void BrickwallFilter::SetType(State* s, std::int32_t v)
{
    s->type = v;
    s->dirty = true;
}
void BrickwallFilter::SetSlope(State* s, std::int32_t v)
{
    s->slope = v;
    s->dirty = true;
}

void BrickwallFilter::SetSoftBypass(State* s, bool value)
{
    s->softBypass = value;
    const float target = value ? 0.0f : 1.0f;
    // With nothing processed yet and no ramp running there is no output that could click, so the
    // gain jumps to its target.
    if (!IsPrepared() || (!s->wetGain.IsRamping() && !s->processed))
    {
        s->wetGain.SetImmediate(target);
        return;
    }
    // The ramp length is in samples: 0.1 s at 48000 Hz is 4800.
    s->wetGain.SetTarget(static_cast<int>(kBrickwallFadeSeconds * s->GetSampleRate()), target);
}

// The element's own parameters win; the shared filter names are tried only when the base finds
// none.
ParameterId BrickwallFilter::GetParameterId(const char* parameterName) const
{
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

std::int32_t BrickwallFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void BrickwallFilter::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                              float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    state.UpdateSections();
    // From now on a bypass change fades instead of jumping.
    state.processed = true;
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    float* gains = nullptr;
    // Asked before rendering, because the ramp may end within this block and its last values must
    // still be applied; below, a non-null gains stands for "fading in this block".
    if (state.wetGain.IsRamping())
    {
        gains = pool.AllocateArray<float>(frames);
        if (gains == nullptr)
            return;
        state.wetGain.Render(gains, frames);
    }
    float* copy = pool.AllocateArray<float>(frames);
    if (copy == nullptr)
        return;
    const std::size_t count = std::min<std::size_t>(GetChannelCount(), kMaxChannels);
    for (std::size_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        // Whichever buffer is filtered, x already holds the right output when no fade runs: the
        // filtered signal normally, the untouched input when bypassed.
        VecCopy(frames, x, copy);
        // Bypassed, the filter runs over the copy, so that it is ready when the fade comes back.
        float* wet = state.softBypass ? copy : x;
        const float* dry = state.softBypass ? x : copy;
        // The sections run in series, each filtering the previous one's output in place.
        for (std::size_t j = 0; j < state.sectionCounts[c]; ++j)
            state.sections[c][j].Process(wet, frames);
        if (gains == nullptr)
            continue;
        // One of dry and wet is x itself; this is fine in place because each sample is read before
        // it is overwritten. With a gain of 0.25, dry 1 and wet 0 give 0.75.
        for (std::uint32_t k = 0; k < frames; ++k)
            x[k] = dry[k] + gains[k] * (wet[k] - dry[k]);
    }
}
} // namespace vyr
