/*
 * Transposes audio in place with overlapping windowed grains read from per-channel delay lines.
 * Prepare attaches the lines and derives grain length, spread and ratio, which the setters then
 * keep up to date. Process records the block, clears the buffers, adds the grains piece by piece,
 * then scales them and mixes in the input read back from the same lines. Grain phases and offsets
 * carry over from block to block and are shared by the channels.
 */
#include "Vyr/DSP/PitchShifterGrains.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>

namespace vyr::dsp
{
namespace
{
float Held(float value, float low, float high) noexcept
{
    // Written as a negated comparison so that NaN also gives low.
    if (!(value >= low))
        return low;
    return value <= high ? value : high;
}

/** Samples the line holds beyond the block: twice the longest delay asked for. */
std::uint64_t ExtraLength(float sampleRate, float maxDelayMs) noexcept
{
    const auto oneWay = static_cast<float>(static_cast<double>(maxDelayMs * sampleRate) * 0.001);
    return static_cast<std::uint64_t>(2.0f * oneWay);
}
} // namespace

std::size_t PitchShifterGrains::FloatsFor(std::size_t channels, std::uint32_t block, float rate,
                                          float maxDelayMs) noexcept
{
    channels = std::min(channels, kMaxChannels);
    return channels *
               FloatCarver::Rounded(PhantomDelay::FloatsFor(block, block + ExtraLength(rate, maxDelayMs))) +
           FloatCarver::kSlack;
}

void PitchShifterGrains::Prepare(std::uint32_t block, std::uint32_t maxVoices, std::uint32_t channels,
                                 float rate, float maxDelayMs, float* memory) noexcept
{
    blockSize = block;
    maxVoiceCount = std::clamp(maxVoices, 1u, kMaxVoices);
    sampleRate = rate;
    channelCount = 0;
    prepared = memory != nullptr && block > 0 && rate > 0.0f;
    if (!prepared)
        return;
    channelCount = std::min<std::size_t>(channels, kMaxChannels);
    FloatCarver carver(memory);
    const std::uint64_t extra = ExtraLength(rate, maxDelayMs);
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        lines[c].interpolation = 1;
        lines[c].Attach(carver.Take(PhantomDelay::FloatsFor(block, block + extra)), block, block + extra);
    }
    random.seed(0u);
    InitGrains(true);
    SetDetune(detune);
}

float PitchShifterGrains::GetBaseDelay() const noexcept
{
    // Process adds the block length n to this, because it reads after the lines have advanced by
    // n. With L 4800, ratio 2 and no spread it is 2400.
    return grainLength * 0.5f * std::fabs(1.0f - ratio) + spread;
}

void PitchShifterGrains::SetDetune(float cents) noexcept
{
    // The value is kept as given and only the ratio uses the held one: 1200 cents give 2, -1200
    // give 0.5.
    detune = cents;
    ratio =
        static_cast<float>(std::exp2(static_cast<double>(Held(cents, -1200.0f, 1200.0f) * 0.00083333335f)));
}

void PitchShifterGrains::SetPositionVariation(float fraction) noexcept
{
    positionVariation = fraction;
    spread = Held(fraction, 0.0f, kMaxVariation) * grainLength;
}

void PitchShifterGrains::SetGrainSize(float milliseconds) noexcept
{
    grainSize = milliseconds;
    // The spread is a fraction of the grain length, so it is worked out again along with it; the
    // phases stay as they are.
    InitGrains(false);
}

void PitchShifterGrains::SetNumVoices(std::int32_t count) noexcept
{
    voiceCount = count;
    const auto held = static_cast<std::uint32_t>(
        std::clamp<std::int32_t>(count, 1, static_cast<std::int32_t>(maxVoiceCount)));
    // Compared after holding, so that asking for 20 voices when the maximum of 8 is already
    // running does not clear the lines.
    if (held != grainCount)
        InitGrains(true);
}

void PitchShifterGrains::InitGrains(bool clearLines) noexcept
{
    grainLength = sampleRate * 0.001f * Held(grainSize, kShortestGrainMs, kLongestGrainMs);
    spread = Held(positionVariation, 0.0f, kMaxVariation) * grainLength;
    const auto count = static_cast<std::uint32_t>(
        std::clamp<std::int32_t>(voiceCount, 1, static_cast<std::int32_t>(maxVoiceCount)));
    // Added grains read without an offset until a restart draws one.
    for (std::uint32_t j = grainCount; j < count && j < kMaxVoices; ++j)
        offsets[j] = 0.0f;
    if (clearLines)
    {
        // A new count (or a new preparation): the grains spread evenly over the window from grain 0's phase.
        for (std::uint32_t j = 0; j < count; ++j)
            grainPhases[j] = std::fmod(static_cast<double>(j) / static_cast<double>(count) + phase, 1.0);
        ClearLines();
    }
    grainCount = count;
}

void PitchShifterGrains::ClearLines() noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
        lines[c].Clear();
}

void PitchShifterGrains::Reset() noexcept
{
    ClearLines();
}

// Inverts a triangular distribution over -s .. s that peaks at 0. Over the lower half of u the
// result rises from -s to 0, over the upper half it falls from s towards 0: u = 0.125 gives -s / 2
// and u = 0.625 gives s / 2.
float PitchShifterGrains::DrawOffset(float s) noexcept
{
    // The largest 32-bit draws round to 1.0 as float, so they are drawn again.
    float u = 1.0f;
    while (u >= 1.0f)
        u = static_cast<float>(random()) * 2.3283064e-10f;
    if (u <= 0.5f)
        return -s + std::sqrt(2.0f * s * s * u);
    return s - std::sqrt(s * (2.0f * s * u - s));
}

void PitchShifterGrains::Process(float* const* buffers, std::size_t channels, std::uint32_t n) noexcept
{
    if (!prepared || n == 0)
        return;
    channels = std::min(channels, channelCount);
    n = std::min(n, blockSize);
    for (std::size_t c = 0; c < channels; ++c)
    {
        lines[c].Write(buffers[c], n);
        lines[c].Advance(n);
        VecZero(n, buffers[c]);
    }
    const float r = ratio;
    const float length = grainLength;
    const float step = 1.0f / length;
    const float s = spread;
    // The spread on top of the mean delay keeps every read on samples already written.
    const float base = length * 0.5f * std::fabs(1.0f - r) + s + static_cast<float>(n);
    const float sweep = (1.0f - r) * length;
    float window[kChunk];
    float read[kChunk];
    for (std::uint32_t j = 0; j < grainCount; ++j)
    {
        // Each grain keeps its own phase, unwrapped until it restarts, so that a window ending exactly at a
        // block's end still restarts (draws its offset) at the next block's start. Phases and delays are in
        // double precision, so that where the host cuts its blocks does not move the grains.
        double phi = grainPhases[j];
        std::uint32_t at = 0;
        for (;;)
        {
            if (phi >= 1.0 || phi == 0.0)
            {
                offsets[j] = DrawOffset(s);
                phi = std::fmod(phi, 1.0);
            }
            // Samples left in this window, at least 1 since phi is below 1. A piece also ends at
            // the block's end and at kChunk, the size of the two stack buffers.
            const auto remaining =
                static_cast<std::uint64_t>(std::ceil((1.0 - phi) * (1.0 / static_cast<double>(step))));
            const auto c = static_cast<std::uint32_t>(
                std::min<std::uint64_t>({static_cast<std::uint64_t>(n - at), remaining, kChunk}));
            const double phiEnd = phi + static_cast<double>(c) * static_cast<double>(step);
            // Delays count back from the end of the block, hence the - at. With L 4800, r 2, s 0
            // and n 256, base is 2656 and sweep -4800: a grain at phase 0 starts at delay 5056 and
            // reaches 4992 after 64 samples, so it moves through the input two samples for each
            // one put out.
            const double e = static_cast<double>(base) + static_cast<double>(offsets[j]) - at;
            const double d0 = e + (phi - 0.5) * static_cast<double>(sweep);
            const double d1 = e + (phiEnd - 0.5) * static_cast<double>(sweep);
            FillHannSegment(window, c, phi, static_cast<double>(step));
            for (std::size_t ch = 0; ch < channels; ++ch)
            {
                lines[ch].Read(read, c, d0, d1);
                VecAddProduct(c, read, window, buffers[ch] + at);
            }
            at += c;
            phi = phiEnd;
            if (at >= n)
                break;
        }
        grainPhases[j] = phi;
    }
    phase = std::fmod(grainPhases[0], 1.0);
    const float clampedMix = Held(mix, 0.0f, 1.0f);
    // A Hann window averages 1/2, so the grains sum to about count / 2, which the factor 2 / count
    // undoes. With two grains, a mix of 0.5 gives both paths a gain of 0.7071, whose squares add
    // to 1.
    const float wet = 2.0f * std::sqrt(clampedMix) / static_cast<float>(grainCount);
    const float dry = std::sqrt(1.0f - clampedMix);
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        VecScaleInPlace(n, buffers[ch], wet);
        for (std::uint32_t at = 0; at < n; at += kChunk)
        {
            const auto c = std::min<std::uint32_t>(kChunk, n - at);
            // The input has to come from the line, as the buffer now holds the grains; equal start
            // and end delays read it at speed 1.
            const double delay = static_cast<double>(base) - at;
            lines[ch].Read(read, c, delay, delay);
            VecAddScaled(buffers[ch] + at, read, c, dry);
        }
    }
}
} // namespace vyr::dsp
