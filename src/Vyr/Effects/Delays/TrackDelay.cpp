/*
 * Delays a bus's channels in place, each through its own line, with the delay length gliding to a
 * new value. Prepare gives a state its lines; Process then turns the stored time into a target in
 * samples, steers each channel's ramp towards it and reads the line along that ramp. The stored
 * time is in seconds or, while tempo.sync is on, in beats, so SetSyncToHost changes the flag and
 * the prototype's value together. Process also records the host tempo, which TargetSamples divides
 * by.
 */
#include "Vyr/Effects/Delays/TrackDelay.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId trackDelayTimeId = 0;
std::once_flag trackDelayRegistered;

// Prepare and LineFloats both size from this, so a line's memory matches the delay it is attached
// for; 44100 Hz gives 220500 samples.
std::uint64_t MaxDelaySamples(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(TrackDelay::kMaxDelaySeconds * sampleRate));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

TrackDelay::State::State(const State& other) noexcept
    : ProcessingElementState(other), delayTime(other.delayTime), ramps(other.ramps)
{
}

// The copy starts with no lines, so Process leaves the audio unchanged until Prepare has run on
// it.
ElementState* TrackDelay::State::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void TrackDelay::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Set to 0 before the checks, so each early return leaves a state that Process and Reset treat
    // as having no lines.
    lineCount = 0;
    Element* owner = GetOwner();
    // The prototype gets no line memory. The negated comparison also turns away a rate that is not
    // a number.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxLines);
    const std::uint64_t floats = LineFloats(maxBlockSize, sampleRate);
    // One block serves all channels: the line of channel c begins c x floats into it.
    float* block = memory.Take(static_cast<std::size_t>(floats) * static_cast<std::size_t>(channels));
    if (block == nullptr)
        return;
    const std::uint64_t maxDelay = MaxDelaySamples(sampleRate);
    // The stored time counts as seconds here even while synced: the first block glides to the synced delay.
    const float start =
        std::min(std::ceil(sampleRate * HeldInRange(delayTime, 0.0f, 1e9f)), static_cast<float>(maxDelay));
    for (std::int32_t c = 0; c < channels; ++c)
    {
        const auto k = static_cast<std::size_t>(c);
        lines[k].interpolation = 1;
        lines[k].Attach(block + k * floats, maxBlockSize, maxDelay);
        ramps[k].SetImmediate(start);
    }
    lineCount = channels;
}

void TrackDelay::State::Reset()
{
    for (std::int32_t c = 0; c < lineCount; ++c)
        lines[static_cast<std::size_t>(c)].Clear();
}

// ---- Element ----------------------------------------------------------------------------------------------

void TrackDelay::RegisterParameters()
{
    std::call_once(trackDelayRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const ParameterRange range{0.0f, kMaxDelaySeconds};
                       ParameterDescription<float> time("DelayTime", range, ParameterUnit::SyncSeconds,
                                                        nullptr, 0.0f);
                       time.SetMapper(std::make_shared<SyncLogMapper>(range, 0.01f));
                       time.displayName = "Delay Time";
                       time.ownerType = "TrackDelay";
                       // The element glides the delay itself: a new value arrives as a step.
                       time.smoothed = false;
                       trackDelayTimeId = ParameterRegistry::Instance().Register(time);
                   });
}

ParameterId TrackDelay::GetDelayTimeId() noexcept
{
    return trackDelayTimeId;
}

std::uint64_t TrackDelay::LineFloats(std::uint32_t maxBlockSize, float sampleRate) noexcept
{
    return dsp::PhantomDelay::FloatsFor(maxBlockSize, MaxDelaySamples(sampleRate));
}

TrackDelay::TrackDelay(const String& elementName) : DelayElement("TrackDelay", elementName)
{
    RegisterParameters();
    SetDisplayType("Track Delay");
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(trackDelayTimeId, this, &TrackDelay::GetDelayTime,
                                                           &TrackDelay::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ProcessingElement::GetSyncToHostId(), this, &TrackDelay::GetSyncToHost, &TrackDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({trackDelayTimeId});
}

void TrackDelay::SetSyncToHost(bool on)
{
    // Converting twice would misread the unit: 0.5 s at tempo 120 lasts 1 beat, and a second pass
    // would take that 1 for a second.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<State*>(GetPrototypeState());
    const float converted = on ? tempo.SecondsToDivisionBeats(prototype->delayTime)
                               : tempo.BeatsToSeconds(prototype->delayTime, 0.0f, kMaxDelaySeconds);
    WriteConvertedValue(*this, trackDelayTimeId, prototype->delayTime, converted);
}

float TrackDelay::TargetSamples(float storedTime) const noexcept
{
    float seconds = storedTime;
    if (tempo.sync)
    {
        // At tempo 0 a stored time above 0 becomes infinite and is cut to 5 s by the range limit
        // below; 0 beats gives 0/0, which is not a number and needs the test that follows.
        seconds = storedTime * TempoSync::kSecondsPerMinute / tempo.lastTempo;
        // Tempo 0 gives an endless time: the cap.
        if (std::isnan(seconds))
            seconds = kMaxDelaySeconds;
    }
    return std::ceil(GetSampleRate() * HeldInRange(seconds, 0.0f, kMaxDelaySeconds));
}

std::int32_t TrackDelay::GetTailLength(RenderContext& context)
{
    return static_cast<std::int32_t>(std::ceil(kMaxDelaySeconds * context.GetSampleRate()));
}

// Has to cover the single block Prepare takes for a voice, so it uses the same LineFloats and the
// same upper channel limit.
std::size_t TrackDelay::VoiceBytes() const
{
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 2, kMaxLines);
    return static_cast<std::size_t>(channels) * LineFloats(GetMaxBlockSize(), GetSampleRate()) *
               sizeof(float) +
           64;
}

void TrackDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    tempo.lastTempo = context.tempo;
    const float target = TargetSamples(state.delayTime);
    const auto minimumGlide = static_cast<int>(GetSampleRate() * 0.1f);
    // Lines exist for the channels at Prepare; a bus that gained channels since passes the others unchanged.
    const auto count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(state.lineCount), GetChannelCount());
    for (std::uint32_t c = 0; c < count; ++c)
    {
        LinearRamp& ramp = state.ramps[c];
        // Only a changed target restarts the ramp; restarting it every block would keep pushing
        // the arrival back.
        if (target < ramp.GetTarget() || target > ramp.GetTarget())
        {
            // A length just above the distance keeps the delay changing by less than one sample
            // per sample, so the read point never moves backwards. At 48000 Hz a change of 24000
            // samples takes 24001, while one of 100 takes the minimum of 4800.
            const int length =
                std::max(static_cast<int>(std::fabs(ramp.GetValue() - target) + 1.0f), minimumGlide);
            ramp.SetTarget(length, target);
        }
        const float start = ramp.GetValue();
        const float end = ramp.Advance(static_cast<int>(frames));
        dsp::PhantomDelay& line = state.lines[c];
        // The buffer is both input and output, so the input has to be in the line before Read
        // overwrites it; delays shorter than a block also need this block's samples. The line
        // moves on only after both.
        line.Write(channels[c], frames);
        line.Read(channels[c], frames, start, end);
        line.Advance(frames);
    }
}
} // namespace vyr
