/*
 * Delays each channel of the output bus through its own filtered feedback line and blends the echo
 * with the input. The constructor ties the registered parameters to fields of a state, and Prepare
 * cuts one block of memory into the lines that Process runs in place on the channel data. A state
 * without lines, such as the prototype or one whose memory was refused, lets audio through
 * unchanged. The stored delay time is seconds or beats depending on the sync flag, so flag and
 * value have to change together.
 */
#include "Vyr/Effects/SimpleDelay.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
struct DelayIds
{
    ParameterId delayTime = 0;
    ParameterId feedback = 0;
    ParameterId cutoff = 0;
    ParameterId mix = 0;
};
// The ids hold 0 until RegisterParameters has run, and the static getters return that 0 if they
// are called earlier.
DelayIds ids;
std::once_flag registered;

ParameterId RegisterFloat(const char* name, const char* displayName, ParameterRange range, float defaultValue,
                          ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "SimpleDelay";
    return ParameterRegistry::Instance().Register(description);
}

/** Per-voice line memory for a bus of this many channels, with room for the arena's rounding. */
std::size_t LineBytes(std::int32_t channels, float sampleRate)
{
    return static_cast<std::size_t>(channels) * SimpleDelay::LineCapacity(sampleRate) * sizeof(float) + 64;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

SimpleDelayState::SimpleDelayState(const SimpleDelayState& other) noexcept
    : ProcessingElementState(other), feedback(other.feedback), delayTime(other.delayTime),
      cutoff(other.cutoff), mix(other.mix)
{
}

ElementState* SimpleDelayState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void SimpleDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<SimpleDelay*>(GetOwner());
    // Cleared before the first early return, so a failed or skipped preparation leaves Process
    // passing audio through instead of running lines attached to earlier memory.
    lineCount = 0;
    // Written as a negated comparison so that a NaN sample rate is turned away along with zero and
    // negative ones.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxLines);
    const std::uint64_t capacity = SimpleDelay::LineCapacity(sampleRate);
    const std::size_t floats = static_cast<std::size_t>(channels) * capacity;
    // One request covers all channels, so either every line gets its memory or none does.
    float* lineMemory = memory.Take(floats);
    if (lineMemory == nullptr)
        return;
    const double delay = owner->DelaySamples(delayTime, capacity);
    for (std::int32_t c = 0; c < channels; ++c)
    {
        FilteredDelayLine& line = lines[static_cast<std::size_t>(c)];
        // Channel c owns the stretch that starts at c * capacity; the stretches lie end to end and
        // do not overlap.
        line.Attach(lineMemory + static_cast<std::size_t>(c) * capacity, capacity);
        line.GetFilter().Init(1);
        line.GetFilter().SetSampleRate(sampleRate);
        line.GetFilter().SetPosition(cutoff);
        // The cast drops the fraction, so a delay of 100.25 samples gives a length of 102. Process
        // derives its length the same way; keep the two in step.
        line.SetLength(static_cast<std::uint64_t>(delay) + 2);
    }
    // Set last, once every line up to this count is attached and configured, because Reset and
    // Process trust it as their bound.
    lineCount = channels;
}

void SimpleDelayState::Reset()
{
    for (std::int32_t c = 0; c < lineCount; ++c)
        lines[static_cast<std::size_t>(c)].Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void SimpleDelay::RegisterParameters()
{
    // Each constructor calls this, so the flag is what keeps a second instance from registering
    // the names again.
    std::call_once(
        registered,
        []
        {
            ProcessingElement::RegisterParameters();
            // Built by hand rather than through RegisterFloat, because that helper registers at
            // once and leaves no chance to switch smoothing off first.
            ParameterDescription<float> time("DelayTime", ParameterRange{0.0f, kMaxSeconds},
                                             ParameterUnit::SyncSeconds, nullptr, 0.8f);
            time.displayName = "Delay Time";
            time.ownerType = "SimpleDelay";
            // A modulated or automated time takes effect at once.
            time.smoothed = false;
            ids.delayTime = ParameterRegistry::Instance().Register(time);
            ids.feedback =
                RegisterFloat("Feedback", "Feedback", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized);
            ids.cutoff = RegisterFloat("Cutoff", "Cutoff", {-1.0f, 1.0f}, 0.0f, ParameterUnit::VyrFilter);
            ids.mix = RegisterFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
        });
}

ParameterId SimpleDelay::GetDelayTimeId() noexcept
{
    return ids.delayTime;
}
ParameterId SimpleDelay::GetFeedbackId() noexcept
{
    return ids.feedback;
}
ParameterId SimpleDelay::GetCutoffId() noexcept
{
    return ids.cutoff;
}
ParameterId SimpleDelay::GetMixId() noexcept
{
    return ids.mix;
}

SimpleDelay::SimpleDelay(const String& elementName) : DelayElement("SimpleDelay", elementName)
{
    // Has to come before the bindings below, which copy the ids by value.
    RegisterParameters();
    SetDisplayType("Simple Delay");
    SetStates(new SimpleDelayState(this), new SimpleDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.delayTime, this, &SimpleDelay::GetDelayTime,
                                                           &SimpleDelay::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.feedback, this, &SimpleDelay::GetFeedback,
                                                           &SimpleDelay::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.cutoff, this, &SimpleDelay::GetCutoff,
                                                           &SimpleDelay::SetCutoff));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ids.mix, this, &SimpleDelay::GetMix, &SimpleDelay::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &SimpleDelay::GetSyncToHost,
                                                          &SimpleDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.delayTime, ids.feedback, ids.cutoff, ids.mix});
}

void SimpleDelay::SetSyncToHost(bool on)
{
    // Without this return, a repeated "on" would convert a value that is already beats as if it
    // were seconds.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<SimpleDelayState*>(GetPrototypeState());
    // At 120 beats per minute 0.5 seconds is one beat. Because seconds become a division length,
    // switching on and off again need not restore the exact time; the way back is also held
    // between 0 and kMaxSeconds.
    const float converted = on ? tempo.SecondsToDivisionBeats(prototype->delayTime)
                               : tempo.BeatsToSeconds(prototype->delayTime, 0.0f, kMaxSeconds);
    WriteConvertedValue(*this, ids.delayTime, prototype->delayTime, converted);
}

std::int32_t SimpleDelay::GetTailLength(RenderContext&)
{
    // Marks the tail as endless: with feedback up to 1 no finite sample count would fit every
    // setting.
    return -1;
}

std::size_t SimpleDelay::VoiceBytes() const
{
    // Prepare allows as few as 0 channels, but at least two lines are reserved here, so a mono
    // voice asks for more than it takes. The upper bound and LineCapacity must match Prepare, or a
    // voice's lines will not fit.
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 2, SimpleDelayState::kMaxLines);
    return LineBytes(channels, GetSampleRate());
}

void SimpleDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<SimpleDelayState&>(base);
    // Stored ahead of the early return, so the tempo stays current even when this state has no
    // lines.
    tempo.lastTempo = context.tempo;
    if (state.lineCount == 0)
        return;
    // All lines share one capacity, so the first stands for the rest. The delay is computed once
    // per call and stays constant across the block.
    const double delay = DelaySamples(state.delayTime, state.lines[0].GetCapacity());
    const auto length = static_cast<std::uint64_t>(delay) + 2;
    // Lines exist for the channels at Prepare; a bus that gained channels since passes the others unchanged.
    const auto count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(state.lineCount), GetChannelCount());
    const float feedback = state.feedback;
    const float mix = state.mix;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        FilteredDelayLine& line = state.lines[c];
        line.SetLength(length);
        line.GetFilter().SetPosition(state.cutoff);
        float* data = channels[c];
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            const float in = data[j];
            const float y = line.Process(in, feedback, delay);
            // The input was copied to `in` before this overwrites it. With input 0.5, line output
            // 0.1 and mix 0.25 the result is 0.5 + 0.25 * (0.1 - 0.5) = 0.4.
            data[j] = in + mix * (y - in);
        }
    }
}

bool SimpleDelay::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    // Runs after the base class has loaded its attributes, so that load cannot overwrite the
    // translated legacy values.
    if (version == DocumentFormat::legacy)
        LoadLegacyMixAndCutoff(node, ids.mix, ids.cutoff);
    return true;
}
} // namespace vyr
