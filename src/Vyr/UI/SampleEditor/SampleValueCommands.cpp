#include "Vyr/UI/SampleEditor/SampleValueCommands.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/UI/SampleEditor/SampleFadeKernel.h"
#include "Vyr/Utils/PassInParts.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vyr
{
namespace
{
/** The first stored value of frame start. */
template <typename T> T* RangeValues(MemorySampleImpl<T>& sample, uint32_t start)
{
    const uint32_t channels = sample.GetInfo().channels;
    return sample.GetData() + std::size_t{channels} * (start + 1);
}

template <typename T> void Silence(MemorySampleImpl<T>& sample, uint32_t start, uint32_t length)
{
    std::fill_n(RangeValues(sample, start), std::size_t{length} * sample.GetInfo().channels, T{});
}

template <typename T> void Reverse(MemorySampleImpl<T>& sample, uint32_t start, uint32_t length)
{
    const uint32_t channels = sample.GetInfo().channels;
    T* values = RangeValues(sample, start);
    if (channels == 1)
    {
        std::reverse(values, values + length);
        return;
    }
    for (uint32_t i = 0; i < length / 2; ++i)
        std::swap_ranges(values + std::size_t{i} * channels, values + std::size_t{i + 1} * channels,
                         values + std::size_t{length - 1 - i} * channels);
}

/** From this many values (16 MB) a pass runs in kPassParts parts at once; the parts meet on multiples of the
    grain. */
constexpr std::size_t kPartsFromValues = std::size_t{1} << 22;
constexpr std::size_t kPassParts = 4;
constexpr std::size_t kPartsGrain = 16;

template <typename T> void PeakRange(const T* values, std::size_t count, T& smallest, T& largest)
{
    smallest = values[0];
    largest = values[0];
    for (std::size_t i = 1; i < count; ++i)
    {
        smallest = std::min(smallest, values[i]);
        largest = std::max(largest, values[i]);
    }
}
/** PeakRange over floats from a seed, four lanes at a time: minps(v, m) is exactly std::min(m, v) (v < m ? v :
    m, a NaN value ignored and a NaN seed kept), so the lanes' results combine to the serial scan's (a minimum
    does not depend on the order; only the sign of a zero could, which the peak's comparison with 0 ignores).
    Parts of a range, each scanned from the range's first value, combine the same way. */
void PeakRangeFloat(const float* values, std::size_t count, float seed, float& smallest, float& largest)
{
    // Two pairs of accumulators in registers, so that each minps does not wait on the one before.
    __m128 low = _mm_set1_ps(seed);
    __m128 high = low;
    __m128 low2 = low;
    __m128 high2 = low;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128 a = _mm_loadu_ps(values + i);
        const __m128 b = _mm_loadu_ps(values + i + 4);
        low = _mm_min_ps(a, low);
        high = _mm_max_ps(a, high);
        low2 = _mm_min_ps(b, low2);
        high2 = _mm_max_ps(b, high2);
    }
    low = _mm_min_ps(low2, low);
    high = _mm_max_ps(high2, high);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_loadu_ps(values + i);
        low = _mm_min_ps(v, low);
        high = _mm_max_ps(v, high);
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    smallest = lows[0];
    largest = highs[0];
    for (int lane = 1; lane < 4; ++lane)
    {
        smallest = std::min(smallest, lows[lane]);
        largest = std::max(largest, highs[lane]);
    }
    for (; i < count; ++i)
    {
        smallest = std::min(smallest, values[i]);
        largest = std::max(largest, values[i]);
    }
}
/** values *= scale, the old values first written to copy when there is one; rounds as VecScaleInPlace. */
void ScaleCopying(float* values, float* copy, std::size_t count, float scale)
{
    if (copy == nullptr)
    {
        VecScaleInPlace(count, values, scale);
        return;
    }
    const __m128 gain = _mm_set1_ps(scale);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_loadu_ps(values + i);
        _mm_storeu_ps(copy + i, v);
        _mm_storeu_ps(values + i, _mm_mul_ps(v, gain));
    }
    for (; i < count; ++i)
    {
        copy[i] = values[i];
        values[i] *= scale;
    }
}
} // namespace

void SampleNormalizeCommand::PrepareOutsideLock()
{
    ReserveCopyForPass();
}

void SampleFadeCommand::PrepareOutsideLock()
{
    ReserveCopyForPass();
}

void SampleSilenceCommand::Visit(MemorySampleImpl<float>& sample)
{
    Silence(sample, start_, length_);
}

void SampleSilenceCommand::Visit(MemorySampleImpl<short>& sample)
{
    Silence(sample, start_, length_);
}

void SampleReverseCommand::Execute()
{
    Memory().Accept(*this);
}

void SampleReverseCommand::Undo()
{
    Memory().Accept(*this);
}

void SampleReverseCommand::Visit(MemorySampleImpl<float>& sample)
{
    Reverse(sample, start_, length_);
}

void SampleReverseCommand::Visit(MemorySampleImpl<short>& sample)
{
    Reverse(sample, start_, length_);
}

void SampleNormalizeCommand::Visit(MemorySampleImpl<float>& sample)
{
    const std::size_t count = std::size_t{length_} * sample.GetInfo().channels;
    if (count == 0)
        return;
    float* values = RangeValues(sample, start_);
    float* copy = TakeCopyTarget();
    // Both passes over a long range in parts at once (each value's result is the same).
    std::array<float, kMaxPassParts> lows;
    std::array<float, kMaxPassParts> highs;
    lows.fill(values[0]);
    highs.fill(values[0]);
    RunInParts(count, kPartsFromValues, kPartsGrain, kPassParts,
               [&](std::size_t begin, std::size_t end, std::size_t part)
               { PeakRangeFloat(values + begin, end - begin, values[0], lows[part], highs[part]); });
    const float smallest = *std::min_element(lows.begin(), lows.end());
    const float largest = *std::max_element(highs.begin(), highs.end());
    const float peak = std::max(-smallest, largest);
    if (!(peak > 0.0f))
    {
        if (copy != nullptr)
            std::copy(values, values + count, copy);
        return;
    }
    const float gain = 1.0f / peak;
    RunInParts(count, kPartsFromValues, kPartsGrain, kPassParts,
               [&](std::size_t begin, std::size_t end, std::size_t)
               { ScaleCopying(values + begin, copy != nullptr ? copy + begin : nullptr, end - begin, gain); });
}

void SampleNormalizeCommand::Visit(MemorySampleImpl<short>& sample)
{
    const std::size_t count = std::size_t{length_} * sample.GetInfo().channels;
    if (count == 0)
        return;
    short* values = RangeValues(sample, start_);
    short smallest = 0;
    short largest = 0;
    PeakRange(values, count, smallest, largest);
    const int peak = std::max(-int{smallest}, int{largest});
    if (peak == 0)
        return;
    const float divisor = static_cast<float>(peak);
    for (std::size_t i = 0; i < count; ++i)
    {
        const float scaled = static_cast<float>(values[i]) * 32767.0f / divisor;
        float result = std::floor(scaled);
        if (scaled < 0.0f)
            result += 1.0f;
        values[i] = static_cast<short>(result);
    }
}

SampleFadeCommand::SampleFadeCommand(SampleRef* sample, bool fadeIn, uint32_t start, uint32_t end,
                                     float referenceGain, float referencePosition)
    : SampleCommand(sample, start, end), fadeIn_(fadeIn), referencePosition_(referencePosition),
      referenceGain_(referenceGain)
{
}

float SampleFadeCommand::Exponent() const
{
    const float logGain = std::log(referenceGain_);
    return fadeIn_ ? logGain / std::log(referencePosition_) : logGain / std::log(1.0f - referencePosition_);
}

void SampleFadeCommand::Visit(MemorySampleImpl<float>& sample)
{
    // The editor's fades are linear (exponent 1), where pow(x, 1) is x exactly: the power is skipped.
    const uint32_t channels = sample.GetInfo().channels;
    float* values = RangeValues(sample, start_);
    float* copy = TakeCopyTarget();
    if (Exponent() == 1.0f)
    {
        ApplyLinearFade(values, copy, channels, length_, 1.0 / length_, fadeIn_);
        return;
    }
    if (copy != nullptr)
        std::copy(values, values + std::size_t{length_} * channels, copy);
    FadeThroughFloats(sample);
}

void SampleFadeCommand::Visit(MemorySampleImpl<short>& sample)
{
    FadeThroughFloats(sample);
}

void SampleFadeCommand::FadeThroughFloats(MemorySample& memory) const
{
    const uint32_t channels = memory.GetInfo().channels;
    const double step = 1.0 / length_;
    const float exponent = Exponent();
    const bool linear = exponent == 1.0f;
    // In chunks through a small buffer: a long range needs no second copy of itself.
    constexpr uint32_t kChunkFrames = 4096;
    std::vector<float> frames(std::size_t{std::min(length_, kChunkFrames)} * channels);
    double x = 0.0;
    for (uint32_t done = 0; done < length_; done += kChunkFrames)
    {
        const uint32_t count = std::min(length_ - done, kChunkFrames);
        memory.ReadFrames(start_ + done, frames.data(), count);
        for (uint32_t i = 0; i < count; ++i, x += step)
        {
            const double position = fadeIn_ ? x : 1.0 - x;
            const auto gain =
                static_cast<float>(linear ? position : std::pow(position, static_cast<double>(exponent)));
            float* frame = frames.data() + std::size_t{i} * channels;
            for (uint32_t c = 0; c < channels; ++c)
                frame[c] *= gain;
        }
        memory.WriteFrames(start_ + done, frames.data(), count);
    }
}
} // namespace vyr
