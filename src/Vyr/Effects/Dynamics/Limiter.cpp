/*
 * Limits stereo peaks by delaying the signal just under a millisecond while a gain ramp, started
 * by the undelayed input, pulls the level down. Process works on the LimiterState it is given,
 * whose Prepare must have supplied the delay lines; without them the audio passes untouched. The
 * ramp's current gain, step and target live in that state between blocks, and LimiterMoveGain
 * moves them once per sample. Settings reach the state through an index shared by registration, id
 * table, getter and setter.
 */
#include "Vyr/Effects/Dynamics/Limiter.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// The order is a contract: the same index picks the row in RegisterParameters, the slot in
// limiterIds and the case in GetValue and SetValue, so a change here has to be made there too.
enum LimiterValue : std::uint16_t
{
    kLimiterGain,
    kLimiterThreshold,
    kLimiterRelease,
    kLimiterCeiling,
    kLimiterMix,
    kLimiterValueCount
};

std::array<ParameterId, kLimiterValueCount> limiterIds{};
std::once_flag limiterRegistered;

/** Samples of line a rate needs: ceil(fs / 1000). */
std::uint32_t LimiterLineCapacity(float sampleRate) noexcept
{
    // At 44100 Hz, 44.1 rounds up to 45. Both comparisons are false for NaN, so a NaN, zero,
    // negative or huge rate gives 0, which Prepare takes as no lines.
    const double samples = std::ceil(static_cast<double>(sampleRate) * 0.001);
    return samples >= 1.0 && samples < 1e7 ? static_cast<std::uint32_t>(samples) : 0;
}

/** The current gain moves one step; arrived at a lower target it returns straight to unity over the release
    (at once for a release of 0), arrived at unity it rests. */
void LimiterMoveGain(float& current, float& step, float& target, float releaseSamples) noexcept
{
    const float next = current + step;
    // The sign of the step tells the direction. A step of 0 counts as arrived, so a gain resting
    // at 1 stays there.
    const bool arrived = step < 0.0f ? next <= target : (step > 0.0f ? next >= target : true);
    if (!arrived)
    {
        current = next;
        return;
    }
    // Landing exactly on the target prevents overshoot: going from 1 to 0.5 in steps of -0.01134,
    // the 45th step would pass 0.5 and is replaced by it.
    current = target;
    if (target >= 1.0f || !(releaseSamples >= 1.0f))
    {
        current = 1.0f;
        target = 1.0f;
        step = 0.0f;
        return;
    }
    // From a gain of 0.5 with a release of 0.01 s at 44100 Hz this is 0.5 / 441, about 0.00113 per
    // sample.
    step = (1.0f - target) / releaseSamples;
    target = 1.0f;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

LimiterState::LimiterState(const LimiterState& other) noexcept
    : ProcessingElementState(other), gain(other.gain), threshold(other.threshold), release(other.release),
      ceiling(other.ceiling), mix(other.mix), currentGain(other.currentGain), step(other.step),
      target(other.target), samplesPerMillisecond(other.samplesPerMillisecond)
{
}

ElementState* LimiterState::Clone(MemoryPool& pool) const
{
    // The copy constructor leaves lines and pool null, so the clone needs its own Prepare before
    // it can limit; the pool stored here makes that Prepare draw on the voice's memory instead of
    // the heap.
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void LimiterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    samplesPerMillisecond = sampleRate * 0.001f;
    Element* owner = GetOwner();
    if (owner != nullptr && owner->GetPrototypeState() == this)
        return;
    const std::uint32_t capacity = LimiterLineCapacity(sampleRate);
    const std::uint32_t previous = lineLength;
    if (voicePool != nullptr)
    {
        // A voice's copy is prepared once, when its voice starts: its lines start silent.
        float* memory = capacity > 0 ? voicePool->AllocateArray<float>(2u * capacity) : nullptr;
        if (memory != nullptr)
            std::memset(memory, 0, 2u * capacity * sizeof(float));
        // One block serves both channels: the left line first, the right from capacity on.
        lines[0] = memory;
        lines[1] = memory != nullptr ? memory + capacity : nullptr;
    }
    else if (capacity != heapLength)
    {
        // Reached only when the capacity changed, so preparing again at the same rate keeps the
        // audio in the lines. The trailing () zeroes the block, leaving silence wherever nothing
        // is copied.
        std::unique_ptr<float[]> memory(capacity > 0 ? new (std::nothrow) float[2u * capacity]() : nullptr);
        // The old contents are kept where they fit in the new lines.
        if (memory != nullptr && heapMemory != nullptr)
            for (std::uint32_t c = 0; c < 2; ++c)
                std::memcpy(memory.get() + c * capacity, heapMemory.get() + c * heapLength,
                            std::min(capacity, heapLength) * sizeof(float));
        // This frees the old block, so the copy above has to come first.
        heapMemory = std::move(memory);
        heapLength = heapMemory != nullptr ? capacity : 0;
        lines[0] = heapMemory.get();
        lines[1] = heapMemory != nullptr ? heapMemory.get() + heapLength : nullptr;
    }
    // Rounded down where the capacity is rounded up: 44 of 45 samples at 44100 Hz. Below 1000 Hz
    // the result would be 0, so one sample is used.
    lineLength = lines[0] != nullptr
                     ? std::min(capacity,
                                std::max<std::uint32_t>(static_cast<std::uint32_t>(samplesPerMillisecond), 1))
                     : 0;
    // At a new rate the position would otherwise point past a shorter line.
    if (lineLength == 0)
        delayPosition = 0;
    else if (lineLength != previous)
        delayPosition %= lineLength;
}

void LimiterState::Reset()
{
    // The three belong together: a target left at 0.5 with a step of 0 would count as arrived and
    // set the gain to 0.5. Settings and the rate are kept.
    currentGain = 1.0f;
    target = 1.0f;
    step = 0.0f;
    delayPosition = 0;
    for (float* line : lines)
        if (line != nullptr)
            std::memset(line, 0, lineLength * sizeof(float));
}

// ---- Element ----------------------------------------------------------------------------------------------

void Limiter::RegisterParameters()
{
    std::call_once(limiterRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       struct Row
                       {
                           const char* name;
                           ParameterRange range;
                           float defaultValue;
                           ParameterUnit unit;
                       };
                       const Row rows[] = {
                           {"Gain", {0.25f, 4.0f}, 1.0f, ParameterUnit::LinearGain},
                           {"Threshold", {0.1f, 1.0f}, 0.5f, ParameterUnit::LinearGain},
                           {"Release", {0.0f, 1.0f}, 0.01f, ParameterUnit::Seconds},
                           {"Ceiling", {0.1f, 1.0f}, 1.0f, ParameterUnit::LinearGain},
                           {"Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized},
                       };
                       for (std::size_t i = 0; i < kLimiterValueCount; ++i)
                       {
                           ParameterDescription<float> description(rows[i].name, rows[i].range, rows[i].unit,
                                                                   nullptr, rows[i].defaultValue);
                           limiterIds[i] = ParameterRegistry::Instance().Register(description);
                       }
                   });
}

ParameterId Limiter::GetGainId() noexcept
{
    return limiterIds[kLimiterGain];
}
ParameterId Limiter::GetThresholdId() noexcept
{
    return limiterIds[kLimiterThreshold];
}
ParameterId Limiter::GetReleaseId() noexcept
{
    return limiterIds[kLimiterRelease];
}
ParameterId Limiter::GetCeilingId() noexcept
{
    return limiterIds[kLimiterCeiling];
}
ParameterId Limiter::GetMixId() noexcept
{
    return limiterIds[kLimiterMix];
}

Limiter::Limiter(const String& elementName) : BasicProcessingElement("Limiter", elementName)
{
    // Has to run before the infos and the generic id table are built, as both copy from
    // limiterIds.
    RegisterParameters();
    SetStates(new LimiterState(this), new LimiterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint16_t i = 0; i < kLimiterValueCount; ++i)
        infos.push_back(std::make_unique<ParameterInfo<float>>(limiterIds[i], this, &Limiter::GetValue,
                                                               &Limiter::SetValue, i));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({limiterIds.begin(), limiterIds.end()});
}

float Limiter::GetValue(LimiterState* s, std::uint16_t which) const
{
    switch (which)
    {
    case kLimiterGain:
        return s->gain;
    case kLimiterThreshold:
        return s->threshold;
    case kLimiterRelease:
        return s->release;
    case kLimiterCeiling:
        return s->ceiling;
    default:
        return s->mix;
    }
}

// Stores the value as given. Process applies the ranges, so the state may hold a value outside
// them.
void Limiter::SetValue(LimiterState* s, std::uint16_t which, float value)
{
    switch (which)
    {
    case kLimiterGain:
        s->gain = value;
        break;
    case kLimiterThreshold:
        s->threshold = value;
        break;
    case kLimiterRelease:
        s->release = value;
        break;
    case kLimiterCeiling:
        s->ceiling = value;
        break;
    default:
        s->mix = value;
        break;
    }
}

bool Limiter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    // The base has already read the current names, so these come second in order to win. Mix is
    // not read here and keeps what the base load left.
    LoadLegacyFloat(*this, node, "LimiterGain", limiterIds[kLimiterGain]);
    LoadLegacyFloat(*this, node, "LimiterThreshold", limiterIds[kLimiterThreshold]);
    LoadLegacyFloat(*this, node, "LimiterRelease", limiterIds[kLimiterRelease]);
    LoadLegacyFloat(*this, node, "LimiterCeiling", limiterIds[kLimiterCeiling]);
    return true;
}

std::int32_t Limiter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void Limiter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& s = static_cast<LimiterState&>(base);
    const std::uint32_t length = s.GetLineLength();
    // The audio is processed in place, so returning here passes the input on without gain or
    // delay.
    if (GetChannelCount() != 2 || length == 0)
        return;
    // Held where used: a threshold modulated to 0 would make the make-up infinite.
    const float gain = HeldInRange(s.gain, 0.25f, 4.0f);
    const float threshold = HeldInRange(s.threshold, 0.1f, 1.0f);
    // With the defaults this is 1 / 0.5 = 2: a peak of 1.0 pulled down to 0.5 comes out at 1.0,
    // while material below the threshold is doubled.
    const float makeUp = HeldInRange(s.ceiling, 0.1f, 1.0f) / threshold;
    const float mix = HeldInRange(s.mix, 0.0f, 1.0f);
    const float releaseSamples = HeldInRange(s.release, 0.0f, 1.0f) * GetSampleRate();
    const float rampSamples = std::max(s.samplesPerMillisecond, 1.0f);
    float current = s.currentGain;
    float step = s.step;
    float target = s.target;
    std::uint32_t position = std::min(s.delayPosition, length - 1);
    float* left = s.GetLine(0);
    float* right = s.GetLine(1);
    for (std::uint32_t t = 0; t < frames; ++t)
    {
        const float l = channels[0][t] * gain;
        const float r = channels[1][t] * gain;
        left[position] = l;
        right[position] = r;
        // The louder channel decides, and one gain serves both, which keeps the stereo balance.
        const float peak = std::max(std::abs(l), std::abs(r));
        if (peak > threshold)
        {
            // The minimum stops a lower peak from lifting a target already set: after 0.5 / 1.0 =
            // 0.5, a peak of 0.8 (0.625) changes nothing. An equal peak leaves the step alone too;
            // recomputing it from the shrinking distance would stretch the ramp.
            const float candidate = std::min(threshold / peak, target);
            if (candidate != target)
            {
                target = candidate;
                step = (target - current) / rampSamples;
            }
        }
        // Advancing before the read lands on the oldest sample, so the delay is length - 1, 43
        // samples for a line of 44.
        position = position + 1 == length ? 0 : position + 1;
        // Mix 0 gives 1 and mix 1 gives current * makeUp. Both act on the delayed sample, so dry
        // and wet stay aligned, and the dry part carries the input gain as well.
        const float factor = (current * makeUp - 1.0f) * mix + 1.0f;
        channels[0][t] = left[position] * factor;
        channels[1][t] = right[position] * factor;
        LimiterMoveGain(current, step, target, releaseSamples);
    }
    s.currentGain = current;
    s.step = step;
    s.target = target;
    s.delayPosition = position;
}

std::size_t Limiter::VoiceBytes(float sampleRate) noexcept
{
    // Shares the capacity function with Prepare so that the reservation covers the request: at
    // 44100 Hz the lines take 2 * 45 * 4 = 360 bytes.
    return sizeof(LimiterState) + 2u * LimiterLineCapacity(sampleRate) * sizeof(float) + 64;
}

void Limiter::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes(GetSampleRate()));
}

void Limiter::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    // Requested again once the base has the new parent, since the reservation depends on where the
    // element sits.
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes(GetSampleRate()));
}
} // namespace vyr
