#include "Vyr/Samples/CurveAnalysis.h"

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/DSP/Vector/VectorSimd.h"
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

using detail::Float4;

/** Keeps the finite lanes of x and makes the others 0: x - x is 0 only for a finite x. */
inline Float4 FiniteOrZero(Float4 x)
{
    return _mm_and_ps(x, _mm_cmpeq_ps(_mm_sub_ps(x, x), _mm_setzero_ps()));
}

inline float FiniteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

/** Eight 16-bit values as two groups of four floats, unscaled. */
inline void Widen(const int16_t* p, Float4& low, Float4& high)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}

inline float HorizontalSum(Float4 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

inline float HorizontalMax(Float4 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

/** The largest magnitude (peak) or the sum of squares of count float values; values that are not finite count
    as 0. Eight values a step in two registers: the hops are the whole cost of the level curve. */
float HopLevel(const float* values, std::size_t count, bool peak)
{
    Float4 a = _mm_setzero_ps();
    Float4 b = _mm_setzero_ps();
    std::size_t i = 0;
    float tail = 0.0f;
    if (peak)
    {
        for (; i + 8 <= count; i += 8)
        {
            a = _mm_max_ps(a, detail::Abs(FiniteOrZero(detail::Load4(values + i))));
            b = _mm_max_ps(b, detail::Abs(FiniteOrZero(detail::Load4(values + i + 4))));
        }
        for (; i < count; ++i)
            tail = std::max(tail, std::fabs(FiniteOrZero(values[i])));
        return std::max(HorizontalMax(_mm_max_ps(a, b)), tail);
    }
    for (; i + 8 <= count; i += 8)
    {
        const Float4 x = FiniteOrZero(detail::Load4(values + i));
        const Float4 y = FiniteOrZero(detail::Load4(values + i + 4));
        a = _mm_add_ps(a, _mm_mul_ps(x, x));
        b = _mm_add_ps(b, _mm_mul_ps(y, y));
    }
    for (; i < count; ++i)
    {
        const float x = FiniteOrZero(values[i]);
        tail += x * x;
    }
    return HorizontalSum(_mm_add_ps(a, b)) + tail;
}

/** The same over 16-bit values, in their own units (every one is finite): scale afterwards. */
float HopLevel(const int16_t* values, std::size_t count, bool peak)
{
    Float4 a = _mm_setzero_ps();
    Float4 b = _mm_setzero_ps();
    std::size_t i = 0;
    float tail = 0.0f;
    for (; i + 8 <= count; i += 8)
    {
        Float4 x;
        Float4 y;
        Widen(values + i, x, y);
        if (peak)
        {
            a = _mm_max_ps(a, detail::Abs(x));
            b = _mm_max_ps(b, detail::Abs(y));
        }
        else
        {
            a = _mm_add_ps(a, _mm_mul_ps(x, x));
            b = _mm_add_ps(b, _mm_mul_ps(y, y));
        }
    }
    for (; i < count; ++i)
    {
        const auto x = static_cast<float>(values[i]);
        tail = peak ? std::max(tail, std::fabs(x)) : tail + x * x;
    }
    return peak ? std::max(HorizontalMax(_mm_max_ps(a, b)), tail) : HorizontalSum(_mm_add_ps(a, b)) + tail;
}

/** Channel `channel` of n frames of the sample's interleaved data from `first` (a value index) into out, as
    floats with the values that are not finite made 0; out[n ..) is left alone. */
void GatherChannel(const void* raw, bool shorts, uint32_t channels, uint32_t channel, std::size_t first,
                   uint32_t n, float* out)
{
    if (shorts)
    {
        const int16_t* in = static_cast<const int16_t*>(raw) + first + channel;
        if (channels == 1)
        {
            uint32_t i = 0;
            const Float4 scale = _mm_set1_ps(1.0f / 32768.0f);
            for (; i + 8 <= n; i += 8)
            {
                Float4 x;
                Float4 y;
                Widen(in + i, x, y);
                detail::Store4(out + i, _mm_mul_ps(x, scale));
                detail::Store4(out + i + 4, _mm_mul_ps(y, scale));
            }
            for (; i < n; ++i)
                out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
            return;
        }
        for (uint32_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(in[std::size_t{i} * channels]) * (1.0f / 32768.0f);
        return;
    }
    const float* in = static_cast<const float*>(raw) + first + channel;
    if (channels == 1)
    {
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
            detail::Store4(out + i, FiniteOrZero(detail::Load4(in + i)));
        for (; i < n; ++i)
            out[i] = FiniteOrZero(in[i]);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] = FiniteOrZero(in[std::size_t{i} * channels]);
}

/** Adds the power re^2 + im^2 of bins 0 to bins - 1 of a CCS spectrum to powerSum, and bin x power to
    weightedSum; four bins a step. */
void AddSpectrumPower(const float* spectrum, uint32_t bins, float& powerSum, float& weightedSum)
{
    Float4 power = _mm_setzero_ps();
    Float4 weighted = _mm_setzero_ps();
    Float4 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const Float4 four = _mm_set1_ps(4.0f);
    uint32_t bin = 0;
    for (; bin + 4 <= bins; bin += 4)
    {
        const Float4 first = detail::Load4(spectrum + 2 * bin);
        const Float4 second = detail::Load4(spectrum + 2 * bin + 4);
        const Float4 firstSquares = _mm_mul_ps(first, first);
        const Float4 secondSquares = _mm_mul_ps(second, second);
        const Float4 p = _mm_add_ps(_mm_shuffle_ps(firstSquares, secondSquares, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(firstSquares, secondSquares, _MM_SHUFFLE(3, 1, 3, 1)));
        power = _mm_add_ps(power, p);
        weighted = _mm_add_ps(weighted, _mm_mul_ps(index, p));
        index = _mm_add_ps(index, four);
    }
    float powerTail = 0.0f;
    float weightedTail = 0.0f;
    for (; bin < bins; ++bin)
    {
        const float re = spectrum[2 * bin];
        const float im = spectrum[2 * bin + 1];
        const float p = re * re + im * im;
        powerTail += p;
        weightedTail += static_cast<float>(bin) * p;
    }
    powerSum += HorizontalSum(power) + powerTail;
    weightedSum += HorizontalSum(weighted) + weightedTail;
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
        // 16-bit values are scaled once per hop: 2^-15 and its square are exact, so the result is that of
        // scaling every value.
        const float value = shorts ? HopLevel(static_cast<const int16_t*>(raw) + first, count, peak) *
                                         (peak ? 1.0f / 32768.0f : 1.0f / 1073741824.0f)
                                   : HopLevel(static_cast<const float*>(raw) + first, count, peak);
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
    // Aligned as the transform's plans want, so that it reads and writes them without copies.
    AlignedFloats plane(size);
    AlignedFloats spectrum(size + 2);
    const void* raw = sample->GetRawData();
    const bool shorts = sample->GetInfo().bitsPerSample == 16;
    curve.reserve(frames / hop + 1);
    for (uint32_t position = 0; position < frames;)
    {
        const uint32_t n = std::min(frames - position, hop);
        float brightness = 0.0f;
        if (channels > 0)
        {
            // The hop's frames, then zeros up to the transform's size: a short last hop is padded as well.
            const uint32_t used = std::min(n, size);
            float powerSum = 0.0f;
            float weightedSum = 0.0f;
            for (uint32_t c = 0; c < channels; ++c)
            {
                GatherChannel(raw, shorts, channels, c, std::size_t{channels} * (position + 1), used,
                              plane.data());
                VecZero(size - used, plane.data() + used);
                fft->Forward(plane.data(), spectrum.data());
                AddSpectrumPower(spectrum.data(), size / 2 + 1, powerSum, weightedSum);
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
