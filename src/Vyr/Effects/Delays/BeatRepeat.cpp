/*
 * Loops the opening stretch of the input recorded since switch-on. The setters for Time, Mix,
 * FadeTime and Active store a value in a state, and Process reads it at its next block, where
 * TakeUpActive turns a changed Active into a crossfade. A block is first appended to the
 * recording, then the loop is mixed into the channels in place, in runs that end at the loop's or
 * the block's end. Prepare has to supply the recording memory beforehand: while the capacity is 0,
 * the input passes unchanged.
 */
#include "Vyr/Effects/Delays/BeatRepeat.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace vyr
{
namespace
{
struct BeatRepeatIds
{
    ParameterId time = 0;
    ParameterId fadeTime = 0;
    ParameterId mix = 0;
    ParameterId active = 0;
};
BeatRepeatIds repeatIds;
std::once_flag repeatRegistered;

// The crossfade gain is a sum of many small steps and can miss its target by rounding, so
// closeness rather than equality ends a ramp.
constexpr double kSettled = 1e-10;

bool Crossfading(const BeatRepeatState& s) noexcept
{
    return std::fabs(s.fadeTarget - s.fadeGain) > kSettled;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

BeatRepeatState::BeatRepeatState(const BeatRepeatState& other) noexcept
    : ProcessingElementState(other), time(other.time), mix(other.mix), fadeTime(other.fadeTime)
{
}

ElementState* BeatRepeatState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void BeatRepeatState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    recorded = 0;
    position = 0;
    fadeTarget = 0.0;
    fadeGain = 0.0;
    fadeStep = 0.0;
    running = active;
    channelCount = 0;
    capacity = 0;
    auto* owner = static_cast<BeatRepeat*>(GetOwner());
    // The prototype carries values for cloning and gets no recording. The negated comparison also
    // catches a sample rate that is NaN.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxChannels);
    const std::uint32_t length = BeatRepeat::RecordingLength(sampleRate);
    float* block = memory.Take(static_cast<std::size_t>(channels) * length);
    if (block == nullptr)
        return;
    // Not cleared: reads never pass what was recorded, since a sub-block is appended before it is read and
    // the position, starting with the recording, moves no faster than it grows.
    for (std::int32_t c = 0; c < channels; ++c)
        buffers[static_cast<std::size_t>(c)] = block + static_cast<std::size_t>(c) * length;
    // Set last, so that an early return above leaves the capacity at 0, which Process takes as "no
    // recording".
    channelCount = channels;
    capacity = length;
}

// ---- Element ----------------------------------------------------------------------------------------------

void BeatRepeat::RegisterParameters()
{
    std::call_once(repeatRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const ParameterRange range{0.001f, kMaxTime};
                       ParameterDescription<float> time(
                           "Time", range, ParameterUnit::SyncSeconds,
                           std::make_shared<CurveMapper>(range, CurvePoint{0.5f, 0.1f}), 0.125f);
                       time.ownerType = "BeatRepeat";
                       repeatIds.time = ParameterRegistry::Instance().Register(time);
                       repeatIds.fadeTime = RegisterDelayFloat("BeatRepeat", "FadeTime", "FadeTime",
                                                               {0.0f, 0.05f}, 0.0f, ParameterUnit::Seconds);
                       repeatIds.mix = RegisterDelayFloat("BeatRepeat", "Mix", "Mix", {0.0f, 1.0f}, 0.5f,
                                                          ParameterUnit::PercentNormalized);
                       ParameterDescription<bool> active("Active", false);
                       active.ownerType = "BeatRepeat";
                       repeatIds.active = ParameterRegistry::Instance().Register(active);
                   });
}

ParameterId BeatRepeat::GetTimeId() noexcept
{
    return repeatIds.time;
}
ParameterId BeatRepeat::GetFadeTimeId() noexcept
{
    return repeatIds.fadeTime;
}
ParameterId BeatRepeat::GetMixId() noexcept
{
    return repeatIds.mix;
}
ParameterId BeatRepeat::GetActiveId() noexcept
{
    return repeatIds.active;
}

BeatRepeat::BeatRepeat(const String& elementName) : DelayElement("BeatRepeat", elementName)
{
    RegisterParameters();
    SetDisplayType("Beat Repeat");
    SetStates(new BeatRepeatState(this), new BeatRepeatState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(repeatIds.time, this, &BeatRepeat::GetTime,
                                                           &BeatRepeat::SetTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(repeatIds.fadeTime, this, &BeatRepeat::GetFadeTime,
                                                           &BeatRepeat::SetFadeTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(repeatIds.mix, this, &BeatRepeat::GetMix,
                                                           &BeatRepeat::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(repeatIds.active, this, &BeatRepeat::GetActive,
                                                          &BeatRepeat::SetActive));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ProcessingElement::GetSyncToHostId(), this, &BeatRepeat::GetSyncToHost, &BeatRepeat::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // The position in this list is the generic number, so reordering it changes which parameter
    // such an id reaches.
    SetGenericIdTable({repeatIds.active, repeatIds.time, repeatIds.mix, repeatIds.fadeTime});
}

void BeatRepeat::SetSyncToHost(bool on)
{
    // A repeated call with the same value must stop here, or Time would be converted a second
    // time.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto convert = [&](float value)
    { return on ? tempo.SecondsToDivisionBeats(value) : tempo.BeatsToSeconds(value, 0.001f, kMaxTime); };
    auto* live = static_cast<BeatRepeatState*>(GetLiveState());
    if (live != nullptr)
        live->time = convert(live->time);
    auto* prototype = static_cast<BeatRepeatState*>(GetPrototypeState());
    WriteConvertedValue(*this, repeatIds.time, prototype->time, convert(prototype->time));
}

std::uint32_t BeatRepeat::RecordingLength(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    // Rounds to the nearest sample: 4 s at 44100 Hz gives 176400. A rate of 0, below 0 or NaN
    // gives 0 above.
    return static_cast<std::uint32_t>(std::floor(kMaxTime * sampleRate + 0.5f));
}

std::uint32_t BeatRepeat::LoopLength(float storedTime, std::uint32_t capacity) const noexcept
{
    float seconds = StoredSeconds(storedTime);
    if (!std::isfinite(seconds))
        seconds = kMaxTime;
    const double samples = std::floor(static_cast<double>(seconds) * GetSampleRate() + 0.5);
    // The lower bound of 1 matters because Process takes the position modulo this length. Raising
    // a capacity of 0 to 1 keeps the clamp's bounds in order. At 48000 Hz, 0.125 s gives 6000
    // samples.
    const double held = std::clamp(samples, 1.0, static_cast<double>(std::max<std::uint32_t>(capacity, 1)));
    return static_cast<std::uint32_t>(held);
}

std::size_t BeatRepeat::VoiceBytes() const
{
    const auto channels =
        static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, BeatRepeatState::kMaxChannels));
    // Counts at least two channels where Prepare may take fewer, so the estimate does not fall
    // below the recording. Stereo at 48000 Hz needs 2 * 192000 * 4 + 64 = 1536064 bytes.
    return channels * RecordingLength(GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t BeatRepeat::GetTailLength(RenderContext&)
{
    return -1;
}

void BeatRepeat::TakeUpActive(BeatRepeatState& s) const noexcept
{
    s.running = s.active;
    // The step is the remaining distance over the full ramp, so a switch in mid-fade starts from
    // the current gain without a jump and again takes 10 ms. At 48000 Hz the ramp has 480 samples;
    // turned off at gain 0.5, the step is -0.5 / 480.
    const double ramp = std::floor(0.01 * static_cast<double>(GetSampleRate()));
    if (s.running)
    {
        s.recorded = 0;
        s.position = 0;
        s.fadeTarget = 1.0;
        if (ramp > 0.0)
            s.fadeStep = (1.0 - s.fadeGain) / ramp;
        else
            s.fadeGain = 1.0;
    }
    else
    {
        // The recording and position stay as they are, so the loop plays on underneath the
        // fade-out.
        s.fadeTarget = 0.0;
        if (ramp > 0.0)
            s.fadeStep = -s.fadeGain / ramp;
        else
            s.fadeGain = 0.0;
    }
}

void BeatRepeat::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& s = static_cast<BeatRepeatState&>(base);
    tempo.lastTempo = context.tempo;
    if (s.active != s.running)
        TakeUpActive(s);
    // Read once, after the take-up: a ramp that ends inside this block still needs the dry copy
    // for all its frames.
    const bool fading = Crossfading(s);
    if ((!s.running && !fading) || s.capacity == 0)
        return;
    // The recordings exist for the channels at Prepare; a bus that gained channels passes the others.
    const std::uint32_t count =
        std::min<std::uint32_t>(GetChannelCount(), static_cast<std::uint32_t>(s.channelCount));
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition scope(pool);
    std::array<float*, BeatRepeatState::kMaxChannels> dry{};
    if (fading)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            dry[c] = pool.AllocateArray<float>(frames);
            // Leaving before anything is recorded or mixed passes the block dry and keeps the fade
            // where it was.
            if (dry[c] == nullptr)
                return;
            VecCopy(frames, channels[c], dry[c]);
        }

    const float rate = GetSampleRate();
    const std::uint32_t capacity = s.capacity;
    // Has to come before the mixing, which overwrites the input. Recording continues beyond the
    // loop up to the capacity, so a longer Time set later finds its samples.
    if (s.recorded < capacity)
    {
        const std::uint32_t take = std::min(capacity - s.recorded, frames);
        for (std::uint32_t c = 0; c < count; ++c)
            VecCopy(take, channels[c], s.buffers[c] + s.recorded);
        s.recorded += take;
    }
    const std::uint32_t loop = LoopLength(s.time, capacity);
    const float fadeSeconds = HeldInRange(s.fadeTime, 0.0f, 0.05f);
    const auto fadeSamples = static_cast<std::uint32_t>(std::floor(rate * fadeSeconds));
    const std::uint32_t fade = std::min(loop / 2, fadeSamples);
    // Both fades are held to half the loop so that they do not overlap. With a 2400-sample fade, a
    // loop of 6000 rises until 2400 and falls from 3600; a loop of 3000 uses 1500 for both.
    const std::uint32_t fadeOut = std::max(loop > fadeSamples ? loop - fadeSamples : 0u, loop / 2);
    // Until a whole loop is recorded, the wet signal is the live input, which has no seam at its
    // start to fade.
    const bool fadeIn = s.recorded >= loop;
    const float mix = s.mix;
    const float keep = 1.0f - mix;
    std::uint32_t done = 0;
    while (done < frames)
    {
        // Wraps at the loop's end and also after Time was shortened: position 5000 in a loop of
        // 3000 goes on at 2000.
        s.position %= loop;
        const std::uint32_t run = std::min(loop - s.position, frames - done);
        // A run that touches neither fade takes the vector path. A fade of 0 ends up here too,
        // which keeps the divisions below away from 0.
        const bool plain = fade == 0 || ((!fadeIn || s.position >= fade) && s.position + run <= fadeOut);
        for (std::uint32_t c = 0; c < count; ++c)
        {
            float* out = channels[c] + done;
            const float* recording = s.buffers[c] + s.position;
            VecScaleInPlace(run, out, keep);
            if (plain)
            {
                VecAddScaled(out, recording, run, mix);
                continue;
            }
            for (std::uint32_t k = 0; k < run; ++k)
            {
                const std::uint32_t h = s.position + k;
                float g = 1.0f;
                if (h < fade && fadeIn)
                    g = static_cast<float>(h) / static_cast<float>(fade);
                else if (h >= fadeOut)
                    g = 1.0f - static_cast<float>(h - fadeOut) / static_cast<float>(fade);
                out[k] += recording[k] * g * mix;
            }
        }
        s.position += run;
        done += run;
    }

    if (!fading)
        return;
    for (std::uint32_t j = 0; j < frames; ++j)
    {
        const auto gain = static_cast<float>(s.fadeGain);
        for (std::uint32_t c = 0; c < count; ++c)
            channels[c][j] = dry[c][j] + gain * (channels[c][j] - dry[c][j]);
        s.fadeGain += s.fadeStep;
        // Snapping to the target with a step of 0 stops the gain; otherwise it would run on past
        // the target.
        if (std::fabs(s.fadeTarget - s.fadeGain) <= kSettled)
        {
            s.fadeGain = s.fadeTarget;
            s.fadeStep = 0.0;
        }
    }
}

bool BeatRepeat::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    const auto* prototype = static_cast<BeatRepeatState*>(GetPrototypeState());
    // Goes through SetParameter rather than writing the field, with the prototype's present value
    // as the fallback.
    Element::SetParameter(repeatIds.time, XmlGetFloat(node, "BeatRepeat::Time", prototype->time));
    Element::SetParameter(repeatIds.mix, XmlGetFloat(node, "WetMix", prototype->mix));
    return true;
}
} // namespace vyr
