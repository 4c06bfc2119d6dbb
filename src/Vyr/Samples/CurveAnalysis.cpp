#include "Vyr/Samples/CurveAnalysis.h"

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleReader.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vyr
{
namespace
{
constexpr double kLnThree = 1.0986122886681098;
constexpr double kOneOverLnThousand = 0.14476482730108395;
constexpr double kLnTwentyOverLnThousand = 0.4336766652213271;
constexpr float kVoicedThreshold = 0.1f;

/** The file decoded into memory, or null when the path gives no reader. */
std::unique_ptr<MemorySample> Load(const Path& file)
{
    const std::shared_ptr<SampleReader> reader = file.CreateSampleReader();
    if (reader == nullptr)
        return nullptr;
    return std::unique_ptr<MemorySample>(reader->LoadIntoMemory());
}

/** n frames from `position` into the interleaved buffer (cleared first), with values that are not finite made
 * 0. */
void ReadHop(const MemorySample& sample, uint32_t position, uint32_t n, std::vector<float>& buffer)
{
    VecZero(buffer.size(), buffer.data());
    sample.ReadFrames(position, buffer.data(), n);
    for (float& value : buffer)
        value = std::isfinite(value) ? value : 0.0f;
}

/** The sum of (a[i] - b[i])^2 over n values, in eight running sums: this is the analysis's whole cost (W^2 /
   2 per block), and independent sums let the processor and the compiler work on several values at once. */
float SquaredDifference(const float* a, const float* b, uint32_t n)
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f, s6 = 0.0f, s7 = 0.0f;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const float d0 = a[i] - b[i], d1 = a[i + 1] - b[i + 1], d2 = a[i + 2] - b[i + 2],
                    d3 = a[i + 3] - b[i + 3];
        const float d4 = a[i + 4] - b[i + 4], d5 = a[i + 5] - b[i + 5], d6 = a[i + 6] - b[i + 6];
        const float d7 = a[i + 7] - b[i + 7];
        s0 += d0 * d0, s1 += d1 * d1, s2 += d2 * d2, s3 += d3 * d3;
        s4 += d4 * d4, s5 += d5 * d5, s6 += d6 * d6, s7 += d7 * d7;
    }
    float total = ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
    for (; i < n; ++i)
    {
        const float d = a[i] - b[i];
        total += d * d;
    }
    return total;
}

/** The largest magnitude (peak) or the sum of squares of count values times scale; values that are not finite
    count as 0. Four running sums, so that the loop is not one long chain of dependent additions. */
template <typename T> float HopLevel(const T* values, std::size_t count, bool peak, float scale)
{
    const auto clean = [scale](T raw)
    {
        const float x = static_cast<float>(raw) * scale;
        return std::isfinite(x) ? x : 0.0f;
    };
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    std::size_t i = 0;
    if (peak)
    {
        for (; i + 4 <= count; i += 4)
        {
            s0 = std::max(s0, std::abs(clean(values[i])));
            s1 = std::max(s1, std::abs(clean(values[i + 1])));
            s2 = std::max(s2, std::abs(clean(values[i + 2])));
            s3 = std::max(s3, std::abs(clean(values[i + 3])));
        }
        for (; i < count; ++i)
            s0 = std::max(s0, std::abs(clean(values[i])));
        return std::max(std::max(s0, s1), std::max(s2, s3));
    }
    for (; i + 4 <= count; i += 4)
    {
        const float x0 = clean(values[i]);
        const float x1 = clean(values[i + 1]);
        const float x2 = clean(values[i + 2]);
        const float x3 = clean(values[i + 3]);
        s0 += x0 * x0;
        s1 += x1 * x1;
        s2 += x2 * x2;
        s3 += x3 * x3;
    }
    for (; i < count; ++i)
    {
        const float x = clean(values[i]);
        s0 += x * x;
    }
    return (s0 + s1) + (s2 + s3);
}

float FollowerCoefficient(double timeInValues)
{
    const auto t = static_cast<float>(timeInValues);
    return t > 0.0f ? static_cast<float>(std::exp(-kLnThree / t)) : 0.0f;
}
} // namespace

std::vector<float> AnalyzeLevelCurve(const Path& file, uint32_t hop, bool peak, float& valuesPerSecond,
                                     float attackMs, float releaseMs)
{
    valuesPerSecond = 0.0f;
    std::vector<float> curve;
    const std::unique_ptr<MemorySample> sample = Load(file);
    if (sample == nullptr || hop == 0)
        return curve;
    const uint32_t channels = sample->GetInfo().channels;
    const uint32_t frames = sample->GetInfo().frames;
    const float rate = sample->GetInfo().sampleRate;
    if (channels == 0 || frames == 0 || !(rate > 0.0f))
        return curve;
    valuesPerSecond = rate / static_cast<float>(hop);
    const double perMs = static_cast<double>(valuesPerSecond) * 0.001;
    const float attack = FollowerCoefficient(attackMs * perMs);
    const float release = FollowerCoefficient(releaseMs * perMs);

    // The hop's values straight from the sample's buffer: the zeros a short last hop is padded with add
    // nothing to either measure, and count only in the mean's divisor.
    const void* raw = sample->GetRawData();
    const bool shorts = sample->GetInfo().bitsPerSample == 16;
    const std::size_t hopValues = std::size_t{hop} * channels;
    curve.reserve(frames / hop + 1);
    for (uint32_t position = 0; position < frames;)
    {
        const uint32_t n = std::min(frames - position, hop);
        const std::size_t first = std::size_t{channels} * (position + 1);
        const std::size_t count = std::size_t{n} * channels;
        const float value =
            shorts ? HopLevel(static_cast<const int16_t*>(raw) + first, count, peak, 1.0f / 32768.0f)
                   : HopLevel(static_cast<const float*>(raw) + first, count, peak, 1.0f);
        curve.push_back(peak ? value : value / static_cast<float>(hopValues));
        position += n;
    }
    float y = 0.0f;
    for (float& x : curve)
    {
        const float coefficient = x < y ? release : attack;
        y = (y - x) * coefficient + x;
        x = y;
    }
    if (!peak)
        VecSqrtInPlace(curve.data(), curve.size());
    return curve;
}

std::vector<CurvePoint> AnalyzeBrightnessCurve(const Path& file, uint32_t hop)
{
    std::vector<CurvePoint> curve;
    const std::unique_ptr<MemorySample> sample = Load(file);
    if (sample == nullptr || hop == 0)
        return curve;
    const uint32_t channels = sample->GetInfo().channels;
    const uint32_t frames = sample->GetInfo().frames;
    const float rate = sample->GetInfo().sampleRate;
    if (frames == 0 || !(rate > 0.0f))
        return curve;
    uint32_t order = 0;
    while ((1u << order) < hop)
        ++order;
    const std::unique_ptr<FftWorkBuffers> fft = MakeRealFft(std::max(order, 1u));
    const uint32_t size = fft->GetSize();
    std::vector<float> interleaved(std::size_t{hop} * std::max(channels, 1u));
    std::vector<std::vector<float>> planes(channels, std::vector<float>(size));
    std::vector<float*> planePointers;
    for (auto& plane : planes)
        planePointers.push_back(plane.data());
    std::vector<float> spectrum(size + 2);
    curve.reserve(frames / hop + 1);
    for (uint32_t position = 0; position < frames;)
    {
        const uint32_t n = std::min(frames - position, hop);
        float brightness = 0.0f;
        if (channels > 0)
        {
            ReadHop(*sample, position, n, interleaved);
            for (auto& plane : planes)
                VecZero(plane.size(), plane.data());
            VecDeinterleave(channels, std::min(hop, size), interleaved.data(), planePointers.data());
            float powerSum = 0.0f;
            float weightedSum = 0.0f;
            for (auto& plane : planes)
            {
                fft->Forward(plane.data(), spectrum.data());
                for (uint32_t bin = 0; bin <= size / 2; ++bin)
                {
                    const float re = spectrum[2 * bin];
                    const float im = spectrum[2 * bin + 1];
                    const float power = re * re + im * im;
                    powerSum += power;
                    weightedSum += static_cast<float>(bin) * power;
                }
            }
            const float centroid = powerSum > 0.0f ? weightedSum / powerSum : 0.00001f;
            const float logFrequency = std::log(centroid * rate * (1.0f / static_cast<float>(size)));
            brightness = std::clamp(
                static_cast<float>(logFrequency * kOneOverLnThousand - kLnTwentyOverLnThousand), 0.0f, 1.0f);
        }
        curve.push_back({static_cast<float>(position) * (1.0f / rate), brightness});
        position += n;
    }
    return curve;
}

std::vector<CurvePoint> AnalyzePitchCurve(const Path& file)
{
    std::vector<CurvePoint> curve;
    const std::unique_ptr<MemorySample> sample = Load(file);
    if (sample == nullptr)
        return curve;
    const uint32_t channels = sample->GetInfo().channels;
    const uint32_t frames = sample->GetInfo().frames;
    const float rate = sample->GetInfo().sampleRate;
    // 40 ms blocks: a rate below 12.5 Hz (or a damaged header's 0) leaves no block to analyse.
    const auto width = static_cast<uint32_t>(std::floor(static_cast<double>(rate) * 0.04 + 0.5));
    if (channels == 0 || frames == 0 || !(rate > 0.0f) || width < 3)
        return curve;

    std::vector<float> interleaved(std::size_t{width} * channels);
    std::vector<std::vector<float>> planes(channels, std::vector<float>(width));
    std::vector<float*> planePointers;
    for (auto& plane : planes)
        planePointers.push_back(plane.data());
    std::vector<float> normalised(width);
    enum class Result
    {
        None,
        Voiced,
        Unvoiced
    };
    Result previous = Result::None;
    for (uint32_t position = 0; position < frames;)
    {
        const uint32_t n = std::min(frames - position, width);
        ReadHop(*sample, position, n, interleaved);
        VecDeinterleave(channels, width, interleaved.data(), planePointers.data());
        for (uint32_t c = 1; c < channels; ++c)
            VecAddInPlace(width, planes[c].data(), planes[0].data());
        const float* x = planes[0].data();

        normalised[0] = 1.0f;
        float runningSum = 0.0f;
        uint32_t best = width;
        float bestValue = 1.0f;
        bool crossed = false;
        float last = 1.0f;
        for (uint32_t lag = 1; lag < width; ++lag)
        {
            const float difference = SquaredDifference(x + lag, x, width - lag);
            runningSum += difference;
            const float value = runningSum > 0.0f ? difference * static_cast<float>(lag) / runningSum : 1.0f;
            normalised[lag] = value;
            if (value < kVoicedThreshold)
                crossed = true;
            if (crossed && value > last)
            {
                best = lag - 1;
                bestValue = normalised[lag - 1];
                break;
            }
            if (value < bestValue)
            {
                best = lag;
                bestValue = value;
            }
            last = value;
        }
        float lagFound = static_cast<float>(best);
        if (best >= 1 && best + 1 < width)
        {
            const float a = normalised[best - 1];
            const float b = normalised[best];
            const float c = normalised[best + 1];
            if (a >= b && b <= c && 2.0f * b - (a + c) != 0.0f)
            {
                const float delta = (c - a) / (2.0f * (2.0f * b - (a + c)));
                lagFound = static_cast<float>(best) + delta;
                bestValue = b + 0.25f * (c - a) * delta;
            }
        }
        if (bestValue < kVoicedThreshold && lagFound > 0.0f)
        {
            const float time = static_cast<float>(position) / rate;
            const float f0 = rate / lagFound;
            if (f0 > 50.0f && f0 < 4000.0f)
            {
                const float note = 12.0f * std::log2(f0 * 0.0022727272f) + 69.0f;
                if (curve.empty() && time > 0.0f)
                    curve.push_back({0.0f, note});
                else if (previous == Result::Unvoiced && !curve.empty())
                    curve.push_back({time, curve.back().value});
                curve.push_back({time, note});
                previous = Result::Voiced;
            }
            else
                previous = Result::Unvoiced;
        }
        position += n;
    }
    return curve;
}
} // namespace vyr
