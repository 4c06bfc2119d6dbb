#include "Vyr/Effects/Reverbs/ReverbState.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Nominal lengths at 44,100 Hz over 44,100: left, right of combs 0 to 7, then of all-passes 0 to 3. Within
    a filter one side is 23 samples longer, which spreads the image. */
constexpr std::array<float, ReverbState::kBuffers> kReverbBufferCoefficients = {
    0.025306122f, 0.025827663f, 0.027460316f, 0.026938776f, 0.028956916f, 0.029478457f,
    0.03126984f,  0.030748298f, 0.0322449f,   0.03276644f,  0.034331065f, 0.033809524f,
    0.035306122f, 0.035827663f, 0.03718821f,  0.036666665f, 0.0126077095f, 0.013129251f,
    0.010521541f, 0.01f,        0.0077324263f, 0.008253968f, 0.0056235828f, 0.0051020407f};

/** The gate's attack: 0.1 ms, at least 32 samples. */
constexpr float kReverbAttackSeconds = 0.0001f;
/** The gate opens for a delayed sample above this. */
constexpr float kReverbGateTrigger = 0.1f;

bool UsesLines(ReverbType type) noexcept
{
    return type == ReverbType::Delayed || type == ReverbType::Gated;
}
} // namespace

ReverbState::ReverbState(Element* owner, ReverbType reverbType) noexcept
    : ProcessingElementState(owner), type(reverbType)
{
    for (StereoComb& comb : combs)
        comb.Init();
    for (StereoAllpass& allpass : allpasses)
        allpass.Init();
    inputFilter.Init(VyrFilterHelper::kMaxChannels);
    inputFilter.SetPosition(0.0f);
    SetHighDamp(highDamp);
    SetDecayTime(decayTime);
}

ReverbState::ReverbState(const ReverbState& other) noexcept
    : ProcessingElementState(other), type(other.type), mix(other.mix), highDamp(other.highDamp),
      preDelay(other.preDelay), gateTime(other.gateTime), decayTime(other.decayTime),
      preDelayLength(other.preDelayLength), gateLength(other.gateLength), gateGain(other.gateGain),
      gateTarget(other.gateTarget), gateStep(other.gateStep), attackLeft(other.attackLeft),
      releaseLeft(other.releaseLeft), holdLeft(other.holdLeft), combs(other.combs), allpasses(other.allpasses),
      inputFilter(other.inputFilter)
{
    // The records point into the source's memory until Prepare binds the copy's own.
    for (StereoComb& comb : combs)
        comb.SetBuffers(nullptr, nullptr, 0, 0);
    for (StereoAllpass& allpass : allpasses)
        allpass.SetBuffers(nullptr, nullptr, 0, 0);
}

ElementState* ReverbState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

std::int32_t ReverbState::BufferLength(std::size_t i, float sampleRate) noexcept
{
    const float samples = sampleRate * kReverbBufferCoefficients[i];
    return samples >= 1.0f ? static_cast<std::int32_t>(samples) : 1;
}

std::uint64_t ReverbState::LineLength(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(kLineSeconds) * sampleRate));
}

std::size_t ReverbState::MemoryFloats(ReverbType reverbType, float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    std::size_t floats = 0;
    for (std::size_t i = 0; i < kBuffers; ++i)
        floats += static_cast<std::size_t>(BufferLength(i, sampleRate));
    if (UsesLines(reverbType))
        floats += 2 * static_cast<std::size_t>(LineLength(sampleRate));
    return floats;
}

float ReverbState::CombFeedback(float decay) noexcept
{
    return 0.7f + 0.28f * std::sqrt(0.1f * decay);
}

void ReverbState::SetDecayTime(float value) noexcept
{
    // Modulation may carry the value anywhere: the feedback stays that of the range, below 1.
    const float feedback = CombFeedback(HeldInRange(value, 0.0f, 10.0f));
    for (StereoComb& comb : combs)
        comb.SetFeedback(feedback);
    decayTime = value;
}

void ReverbState::SetHighDamp(float value) noexcept
{
    const float damp = 0.4f * HeldInRange(value, 0.0f, 1.0f);
    for (StereoComb& comb : combs)
        comb.SetDamp(damp);
    highDamp = value;
}

void ReverbState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    memory = nullptr;
    for (StereoComb& comb : combs)
        comb.SetBuffers(nullptr, nullptr, 0, 0);
    for (StereoAllpass& allpass : allpasses)
        allpass.SetBuffers(nullptr, nullptr, 0, 0);
    lines = {};
    if (GetOwner() == nullptr || GetOwner()->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::size_t floats = MemoryFloats(type, sampleRate);
    float* block = buffers.Take(floats);
    if (block == nullptr)
        return;
    memory = block;
    float* cursor = block;
    std::array<std::int32_t, kBuffers> lengths{};
    std::array<float*, kBuffers> buffers{};
    for (std::size_t i = 0; i < kBuffers; ++i)
    {
        lengths[i] = BufferLength(i, sampleRate);
        buffers[i] = cursor;
        cursor += lengths[i];
    }
    for (std::size_t k = 0; k < kCombs; ++k)
        combs[k].SetBuffers(buffers[2 * k], buffers[2 * k + 1], lengths[2 * k], lengths[2 * k + 1]);
    for (std::size_t j = 0; j < kAllpasses; ++j)
    {
        const std::size_t i = 2 * (kCombs + j);
        allpasses[j].SetBuffers(buffers[i], buffers[i + 1], lengths[i], lengths[i + 1]);
        allpasses[j].SetFeedback(kAllpassFeedback);
    }
    if (UsesLines(type))
    {
        const std::uint64_t lineLength = LineLength(sampleRate);
        for (SimpleDelayLine& line : lines)
        {
            line.Attach(cursor, lineLength);
            cursor += lineLength;
        }
    }
    inputFilter.SetSampleRate(sampleRate);
    SetHighDamp(highDamp);
    SetDecayTime(decayTime);
    UpdateTiming(false, 120.0f, sampleRate);
    Reset();
}

void ReverbState::Reset()
{
    if (memory != nullptr)
    {
        for (StereoComb& comb : combs)
            comb.Mute();
        for (StereoAllpass& allpass : allpasses)
            allpass.Mute();
    }
    inputFilter.Reset();
}

void ReverbState::UpdateTiming(bool synced, float tempo, float sampleRate) noexcept
{
    float gateSeconds = gateTime;
    float delaySeconds = preDelay;
    if (synced)
    {
        gateSeconds = std::min((gateTime * TempoSync::kSecondsPerMinute) * (1.0f / tempo), 1.0f);
        delaySeconds = std::min((preDelay * TempoSync::kSecondsPerMinute) * (1.0f / tempo), kLineSeconds);
    }
    // Modulation reaches any value, and a tempo of 0 gives 0 x infinity: the delay stays within the lines
    // (a non-finite one at the shortest), a gate between 32 samples and the range's second.
    const auto lineLength = static_cast<float>(LineLength(sampleRate));
    const float delay = delaySeconds * sampleRate;
    preDelayLength = std::isfinite(delay) ? std::clamp(delay, 2.0f, std::max(2.0f, lineLength - 3.0f)) : 2.0f;
    const double whole = std::floor(static_cast<double>(preDelayLength));
    const double fraction = static_cast<double>(preDelayLength) - whole;
    tapBack = static_cast<std::uint64_t>(whole) + (fraction > 0.0 ? 1 : 0);
    tapFraction = fraction > 0.0 ? static_cast<float>(1.0 - fraction) : 0.0f;
    const float gate = HeldInRange(gateSeconds, 0.0f, 1.0f) * sampleRate;
    gateLength = std::max(gate, kMinGateSamples);
}

float ReverbState::PredelayInputAndTriggerGate(float x, float sampleRate) noexcept
{
    // Both lines take the same sample and are read at the same delay, so they hold the same signal: the
    // first stands for both, and the input is the two delayed samples' sum.
    const float a = DelayThrough(lines[0], x);
    if (std::abs(a) > kReverbGateTrigger)
    {
        gateTarget = 1.0f;
        auto n = static_cast<std::int64_t>(sampleRate * kReverbAttackSeconds);
        if (n < 33)
            n = 32;
        gateStep = std::abs((1.0f - gateGain) / static_cast<float>(n));
        attackLeft = n;
        releaseLeft = 0;
    }
    return a + a;
}

void ReverbState::AdvanceGate() noexcept
{
    const auto hold = static_cast<std::int64_t>(gateLength);
    if (releaseLeft != 0)
    {
        gateGain -= gateStep;
        if (--releaseLeft == 0)
        {
            gateGain = gateTarget;
            gateStep = 0.0f;
        }
    }
    if (holdLeft != 0)
    {
        if (--holdLeft == 0)
        {
            const float previous = gateTarget;
            gateGain = gateTarget;
            gateTarget = 0.0f;
            gateStep = std::abs(previous * -0.03125f);
            releaseLeft = 32;
            attackLeft = 0;
            return;
        }
    }
    if (attackLeft != 0)
    {
        gateGain += gateStep;
        if (--attackLeft == 0)
        {
            gateGain = gateTarget;
            holdLeft = hold;
        }
    }
}
} // namespace vyr
