#include "Vyr/UI/SampleEditor/SampleValueCommands.h"

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"

#include <algorithm>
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
} // namespace

void SampleSilenceCommand::Visit(MemorySampleImpl<float>& sample)
{
    Silence(sample, start_, length_);
}

void SampleSilenceCommand::Visit(MemorySampleImpl<short>& sample)
{
    Silence(sample, start_, length_);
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
    float smallest = 0.0f;
    float largest = 0.0f;
    PeakRange(values, count, smallest, largest);
    const float peak = std::max(-smallest, largest);
    if (!(peak > 0.0f))
        return;
    const float scale = 1.0f / peak;
    for (std::size_t i = 0; i < count; ++i)
        values[i] *= scale;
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
    : SampleStepCommand(sample, start, end), fadeIn_(fadeIn), referencePosition_(referencePosition),
      referenceGain_(referenceGain)
{
}

void SampleFadeCommand::Execute()
{
    SaveRange();
    MemorySample& memory = Memory();
    const uint32_t channels = memory.GetInfo().channels;
    const double step = 1.0 / length_;
    const float logGain = std::log(referenceGain_);
    const float exponent = fadeIn_ ? logGain / std::log(referencePosition_)
                                   : logGain / std::log(1.0f - referencePosition_);
    // The editor's fades are linear (exponent 1), where pow(x, 1) is x exactly: the power is skipped.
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
    EmitContentChange();
}
} // namespace vyr
