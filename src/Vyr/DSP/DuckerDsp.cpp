#include "Vyr/DSP/DuckerDsp.h"

#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vyr
{
namespace
{
constexpr double kLn3 = 1.0986122886681098;
/** The detector falls to a third of its distance in this many seconds. */
constexpr double kDetectorReleaseSeconds = 0.05;
/** The detector's floor: the level of a silent key. */
constexpr float kDetectorFloor = 1e-10f;
/** Floats of one one-pole record. */
constexpr std::size_t kFilterFloats = sizeof(OnePoleFilter) / sizeof(float);
static_assert(sizeof(OnePoleFilter) == kFilterFloats * sizeof(float) && alignof(OnePoleFilter) == alignof(float));

float ThirdOfTheWayIn(double samples) noexcept
{
    return samples > 0.0 ? static_cast<float>(std::exp(-kLn3 / samples)) : 0.0f;
}
} // namespace

std::size_t DuckerDsp::FloatsFor(std::size_t blockSize, std::size_t channels) noexcept
{
    return 2 * channels * kFilterFloats + 2 * blockSize;
}

void DuckerDsp::Prepare(std::size_t newBlockSize, std::size_t channels, float rate)
{
    storage.assign(FloatsFor(newBlockSize, channels), 0.0f);
    Prepare(newBlockSize, channels, rate, storage.data());
}

void DuckerDsp::Prepare(std::size_t newBlockSize, std::size_t channels, float rate, float* memory) noexcept
{
    prepared = false;
    blockSize = newBlockSize;
    channelCount = channels;
    sampleRate = rate;
    if (memory != nullptr)
        std::fill(memory, memory + FloatsFor(blockSize, channels), 0.0f);
    Attach(memory);
    detectorEnvelope = 0.0f;
    duckingEnvelope = 0.0f;
    active = 1;
    holdCounter = 0;
    dirty = true;
    prepared = blockSize > 0 && rate > 0.0f && memory != nullptr;
}

void DuckerDsp::Attach(float* memory) noexcept
{
    highPass = memory != nullptr ? new (memory) OnePoleFilter[channelCount] : nullptr;
    lowPass = memory != nullptr ? new (memory + channelCount * kFilterFloats) OnePoleFilter[channelCount] : nullptr;
    detector = memory != nullptr ? memory + 2 * channelCount * kFilterFloats : nullptr;
    scratch = detector != nullptr ? detector + blockSize : nullptr;
}

void DuckerDsp::CloneFrom(const DuckerDsp& source, float* memory) noexcept
{
    prepared = source.prepared;
    sampleRate = source.sampleRate;
    channelCount = source.channelCount;
    blockSize = source.blockSize;
    thresholdDb = source.thresholdDb;
    attackMs = source.attackMs;
    holdMs = source.holdMs;
    decayMs = source.decayMs;
    attenuationDb = source.attenuationDb;
    lowCutHz = source.lowCutHz;
    highCutHz = source.highCutHz;
    hysteresisDb = source.hysteresisDb;
    gainScale = source.gainScale;
    dirty = true;
    detectorEnvelope = source.detectorEnvelope;
    duckingEnvelope = source.duckingEnvelope;
    active = source.active;
    holdCounter = source.holdCounter;
    envelopeTap = source.envelopeTap;
    gainTap = source.gainTap;
    Attach(memory);
    if (memory != nullptr && source.highPass != nullptr)
    {
        std::memcpy(highPass, source.highPass, channelCount * sizeof(OnePoleFilter));
        std::memcpy(lowPass, source.lowPass, channelCount * sizeof(OnePoleFilter));
    }
}

void DuckerDsp::Reset() noexcept
{
    if (!prepared)
        return;
    detectorEnvelope = 0.0f;
    duckingEnvelope = 0.0f;
    active = 1;
    holdCounter = 0;
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        highPass[c].SetState(0.0f);
        lowPass[c].SetState(0.0f);
    }
}

void DuckerDsp::Store(float& field, float value, float low, float high) noexcept
{
    if (!std::isnan(value))
        field = std::clamp(value, low, high);
    dirty = true;
}

void DuckerDsp::UpdateCoefficients() noexcept
{
    dirty = false;
    const double fs = sampleRate;
    const double perMs = fs * 0.001;
    const double attack = attackMs * perMs;
    const double hold = holdMs * perMs;
    const double decay = decayMs * perMs;
    onThreshold = static_cast<float>(std::pow(10.0, thresholdDb / 20.0));
    offThreshold = static_cast<float>(std::pow(10.0, (thresholdDb - hysteresisDb) / 20.0));
    floorGain = static_cast<float>(std::pow(10.0, -attenuationDb / 20.0));
    detectorRelease = ThirdOfTheWayIn(kDetectorReleaseSeconds * fs);
    gainAttack = ThirdOfTheWayIn(attack);
    gainRelease = ThirdOfTheWayIn(decay);
    highPassPole = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(lowCutHz / fs));
    lowPassPole = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(highCutHz / fs));
    // The hold lasts at least the attack (at most a second of it), so a short hold still ducks fully.
    holdSamples = static_cast<std::int32_t>(std::max(hold, std::min(fs, attack)));
}

void DuckerDsp::Process(std::size_t frames, float* const* main, std::size_t mainChannels, const float* const* key,
                        std::size_t keyChannels) noexcept
{
    if (!prepared)
        return;
    if (dirty)
        UpdateCoefficients();
    mainChannels = main != nullptr ? std::min(mainChannels, channelCount) : 0;
    keyChannels = key != nullptr ? std::min(keyChannels, channelCount) : 0;
    for (std::size_t offset = 0; offset < frames; offset += blockSize)
        ProcessBlock(offset, std::min(blockSize, frames - offset), main, mainChannels, key, keyChannels);
}

void DuckerDsp::Detect(std::size_t offset, std::size_t n, const float* const* key, std::size_t keyChannels) noexcept
{
    VecFill(n, detector, kDetectorFloor);
    const float highStep = 1.0f - highPassPole;
    const float lowStep = 1.0f - lowPassPole;
    for (std::size_t c = 0; c < keyChannels; ++c)
    {
        OnePoleFilter& high = highPass[c];
        OnePoleFilter& low = lowPass[c];
        high.c = highPassPole;
        low.c = lowPassPole;
        // The band filter and the level in one pass (a side chain runs beside every block of a delay's loop).
        const float* x = key[c] + offset;
        float h = high.s;
        float l = low.s;
        for (std::size_t i = 0; i < n; ++i)
        {
            h = h + (x[i] - h) * highStep;
            const float band = x[i] - h;
            l = l + (band - l) * lowStep;
            scratch[i] = std::fabs(l);
        }
        high.s = h;
        low.s = l;
        // A key that is not a number would hold the filters there for good: that block reads as silence.
        if (!std::isfinite(high.s) || !std::isfinite(low.s))
        {
            high.SetState(0.0f);
            low.SetState(0.0f);
            continue;
        }
        VecMaxEvery(scratch, detector, n);
    }
    float e = detectorEnvelope;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = detector[i];
        e = x + (e - x) * (x >= e ? detectorAttack : detectorRelease);
        detector[i] = e;
    }
    detectorEnvelope = e;
}

void DuckerDsp::ProcessBlock(std::size_t offset, std::size_t n, float* const* main, std::size_t mainChannels,
                             const float* const* key, std::size_t keyChannels) noexcept
{
    Detect(offset, n, key, keyChannels);
    if (envelopeTap.function != nullptr)
        envelopeTap.function(envelopeTap.context, detector, n);

    // Gate, ducking envelope and gain, the curve replacing the envelope in the detector buffer.
    float g = duckingEnvelope;
    std::int32_t counter = holdCounter;
    std::int32_t open = active;
    const std::int32_t closingHold = holdSamples >= 2 ? holdSamples - 1 : 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = detector[i];
        float v;
        if (open != 0 && x < offThreshold)
        {
            open = 0;
            counter = closingHold;
            v = counter != 0 ? 1.0f : 0.0f;
        }
        else
        {
            counter = std::max(counter - 1, 0);
            if (open == 0 && x > onThreshold)
                open = 1;
            v = (open != 0 || counter != 0) ? 1.0f : 0.0f;
        }
        g = v + (g - v) * (v >= g ? gainAttack : gainRelease);
        detector[i] = g;
    }
    duckingEnvelope = g;
    holdCounter = counter;
    active = open;

    if (gainScale == kDecibels)
    {
        const float perAmount = -attenuationDb / 20.0f * 2.30258509f;
        for (std::size_t i = 0; i < n; ++i)
            detector[i] = std::exp(detector[i] * perAmount);
    }
    else
    {
        const float depth = 1.0f - floorGain;
        for (std::size_t i = 0; i < n; ++i)
            detector[i] = (1.0f - detector[i]) * depth + floorGain;
    }
    if (gainTap.function != nullptr)
        gainTap.function(gainTap.context, detector, n);
    for (std::size_t c = 0; c < mainChannels; ++c)
        VecMulInPlace(n, detector, main[c] + offset);
}
} // namespace vyr
