/*
 * Copies grains into pooled voices and mixes them, resampled by linear interpolation, into output
 * blocks. AddGrain takes a voice index from the free stack and appends it to the active list;
 * Process clears the block, lets the active voices render and then returns the finished ones to
 * the stack. A grain may span several blocks, its voice carrying the remaining delay and the
 * produced count between them. Init has to run first, since it assigns the sample memory and fills
 * the free stack.
 */
#include "Vyr/DSP/PhaseVocoder/GrainOverlapper.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>
#include <cmath>

namespace vyr::dsp
{
void GrainOverlapper::Voice::Render(float* const* out, std::size_t channels, std::uint32_t n) noexcept
{
    if (IsFinished())
        return;
    std::uint32_t start = 0;
    if (delay != 0)
    {
        start = std::min(delay, n);
        delay -= start;
    }
    if (start >= n)
        return;
    // The output samples still to come, rounded up so that a last fractional position counts:
    // length 4 at step 1.5 gives ceil(2.67) = 3, for positions 0, 1.5 and 3.
    const auto count = static_cast<std::uint64_t>(std::ceil((static_cast<double>(length) - position) / step));
    const auto m = static_cast<std::uint32_t>(std::min<std::uint64_t>(n - start, count));
    for (std::size_t c = 0; c < channels; ++c)
    {
        const float* x = samples + c * stride;
        float* dst = out[c];
        // Each position counted from the grain's start: positions carried from sample to sample (or block to
        // block) would drift by where the blocks are cut.
        for (std::uint32_t k = 0; k < m; ++k)
        {
            const auto pf = static_cast<float>(static_cast<double>(produced + k) * step);
            const auto i = static_cast<std::uint32_t>(pf);
            const float fr = pf - static_cast<float>(i);
            // Past the last sample the grain ramps towards zero, so position 3.5 of a 4-sample
            // grain gives half of x[3]. Narrowing to float can round a position up to length; then
            // neither branch reads.
            if (i + 1 < length)
                dst[start + k] += x[i] + (x[i + 1] - x[i]) * fr;
            else if (i < length)
                dst[start + k] += (1.0f - fr) * x[i];
        }
    }
    produced += m;
    position = static_cast<double>(produced) * step;
}

std::size_t GrainOverlapper::FloatsFor(std::size_t channels, std::size_t maxLength) noexcept
{
    return kVoices * std::min(channels, kMaxChannels) * FloatCarver::Rounded(maxLength);
}

void GrainOverlapper::Init(std::size_t channels, std::size_t maxLength, FloatCarver& carver) noexcept
{
    channelCount = std::min(channels, kMaxChannels);
    maxGrainLength = maxLength;
    const std::size_t stride = FloatCarver::Rounded(maxLength);
    for (Voice& voice : voices)
    {
        voice = Voice{};
        voice.samples = carver.Take(channelCount * stride);
        voice.stride = stride;
        VecZero(channelCount * stride, voice.samples);
    }
    activeCount = 0;
    freeCount = 0;
    Reset();
}

bool GrainOverlapper::AddGrain(const float* const* source, std::uint32_t length, std::uint32_t delay,
                               double step) noexcept
{
    // The step test is written as a negation so that NaN is refused too.
    if (freeCount == 0 || length > maxGrainLength || !(step > 0.0))
        return false;
    const std::uint8_t index = freeStack[--freeCount];
    Voice& voice = voices[index];
    voice.delay = delay;
    voice.step = step;
    voice.position = 0.0;
    voice.produced = 0;
    voice.length = length;
    for (std::size_t c = 0; c < channelCount; ++c)
        VecCopy(length, source[c], voice.samples + c * voice.stride);
    active[activeCount++] = index;
    return true;
}

void GrainOverlapper::Process(float* const* out, std::size_t channels, std::uint32_t n) noexcept
{
    channels = std::min(channels, channelCount);
    for (std::size_t c = 0; c < channels; ++c)
        VecZero(n, out[c]);
    for (std::size_t k = 0; k < activeCount; ++k)
        voices[active[k]].Render(out, channels, n);
    Recycle();
}

void GrainOverlapper::Recycle() noexcept
{
    // Compacts in place: kept never passes k, so no unread index is overwritten. {5, 2, 7} with 2
    // finished becomes {5, 7}.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < activeCount; ++k)
    {
        const std::uint8_t index = active[k];
        if (voices[index].IsFinished())
            freeStack[freeCount++] = index;
        else
            active[kept++] = index;
    }
    activeCount = kept;
}

void GrainOverlapper::Reset() noexcept
{
    // Init leaves both counts at zero, which selects this branch; afterwards the two sum to
    // kVoices. Filled downwards, the stack hands out voice 0 first.
    if (freeCount + activeCount < kVoices)
    {
        // Never initialised (or initialised anew): the whole pool is free, in index order.
        for (std::size_t k = 0; k < kVoices; ++k)
            freeStack[k] = static_cast<std::uint8_t>(kVoices - 1 - k);
        freeCount = kVoices;
        activeCount = 0;
        return;
    }
    for (std::size_t k = 0; k < activeCount; ++k)
        freeStack[freeCount++] = active[k];
    activeCount = 0;
}
} // namespace vyr::dsp
