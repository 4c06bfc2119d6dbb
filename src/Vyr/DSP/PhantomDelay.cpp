#include "Vyr/DSP/PhantomDelay.h"

#include "Vyr/DSP/Vector/VectorPrefetch.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr::dsp
{
namespace
{
// Each kernel is written once over the four neighbours of a position's whole part (A B C D: samples -1 .. 2) and
// its fraction t, for single floats and for four lanes at once; kTaps says which neighbours it reads (1: B, 2: B
// and C, 4: all), so a read touches the same samples either way. The lanes round as the single floats do.
struct Neighbours
{
    float A, B, C, D;
};

struct LaneNeighbours
{
    __m128 A, B, C, D;
};

struct Truncate
{
    static constexpr int kTaps = 1;
    template <class N, class T> T operator()(const N& v, T) const noexcept { return v.B; }
};

struct Linear
{
    static constexpr int kTaps = 2;
    template <class N, class T> T operator()(const N& v, T t) const noexcept { return v.B + (v.C - v.B) * t; }
};

struct Lagrange
{
    static constexpr int kTaps = 4;
    template <class N, class T> T operator()(const N& v, T t) const noexcept
    {
        const auto [A, B, C, D] = v;
        return B + t * (C - A * 0.33333334f - B * 0.5f - D * 0.16666667f) + t * t * ((A + C) * 0.5f - B) +
               t * t * t * ((D - A) * 0.16666667f + (B - C) * 0.5f);
    }
};

struct Hermite
{
    static constexpr int kTaps = 4;
    template <class N, class T> T operator()(const N& v, T t) const noexcept
    {
        const auto [A, B, C, D] = v;
        const T c1 = (C - A) * 0.5f;
        const T c2 = A - 2.5f * B + 2.0f * C - 0.5f * D;
        const T c3 = 1.5f * (B - C) + 0.5f * (D - A);
        return ((c3 * t + c2) * t + c1) * t + B;
    }
};

struct BSpline
{
    static constexpr int kTaps = 4;
    template <class N, class T> T operator()(const N& v, T t) const noexcept
    {
        const auto [A, B, C, D] = v;
        const T c0 = (A + C) * 0.16666667f + 0.6666667f * B;
        const T c1 = (C - A) * 0.5f;
        const T c2 = (A + C) * 0.5f - B;
        const T c3 = (D - A) * 0.16666667f + (B - C) * 0.5f;
        return ((c3 * t + c2) * t + c1) * t + c0;
    }
};

template <int taps> Neighbours Around(const float* p) noexcept
{
    if constexpr (taps == 1)
        return {0.0f, p[0], 0.0f, 0.0f};
    else if constexpr (taps == 2)
        return {0.0f, p[0], p[1], 0.0f};
    else
        return {p[-1], p[0], p[1], p[2]};
}

/** The neighbours of four positions' whole parts, lane j around q[j]. */
template <int taps> LaneNeighbours Around(const float* const* q) noexcept
{
    if constexpr (taps == 1)
        return {__m128{}, _mm_setr_ps(q[0][0], q[1][0], q[2][0], q[3][0]), __m128{}, __m128{}};
    else if constexpr (taps == 2)
    {
        // Each pair in one 8-byte load; __m128i loads may alias the floats.
        const auto pair = [](const float* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        const __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(q[0]), pair(q[1])));
        const __m128 high = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(q[2]), pair(q[3])));
        return {__m128{}, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)),
                __m128{}};
    }
    else
    {
        __m128 a = _mm_loadu_ps(q[0] - 1);
        __m128 b = _mm_loadu_ps(q[1] - 1);
        __m128 c = _mm_loadu_ps(q[2] - 1);
        __m128 d = _mm_loadu_ps(q[3] - 1);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        return {a, b, c, d};
    }
}

/** The neighbours of four consecutive whole parts from p on: whole vector loads, the same values as Around. */
template <int taps> LaneNeighbours AroundRun(const float* p) noexcept
{
    if constexpr (taps == 1)
        return {__m128{}, _mm_loadu_ps(p), __m128{}, __m128{}};
    else if constexpr (taps == 2)
        return {__m128{}, _mm_loadu_ps(p), _mm_loadu_ps(p + 1), __m128{}};
    else
        return {_mm_loadu_ps(p - 1), _mm_loadu_ps(p), _mm_loadu_ps(p + 1), _mm_loadu_ps(p + 2)};
}

/** Floor without a library call (SSE2 has no rounding instruction): truncation, one down for negative
    fractions. Exact for the lines' positions and delays, far below 2^63. */
inline double Floor(double x) noexcept
{
    auto k = static_cast<std::int64_t>(x);
    k -= static_cast<std::int64_t>(x < static_cast<double>(k));
    return static_cast<double>(k);
}

/** Two positions' truncations, and whether each lies below its truncation (all ones: a negative fraction). */
struct TruncatedPair
{
    __m128i whole;
    __m128d truncated;
    __m128d below;
};

inline TruncatedPair Truncated(__m128d x) noexcept
{
    const __m128i whole = _mm_cvttpd_epi32(x);
    const __m128d truncated = _mm_cvtepi32_pd(whole);
    return {whole, truncated, _mm_cmplt_pd(x, truncated)};
}

/** Outputs begin .. end - 1 of a read whose output i stands at start + i step from src. Positions stay in double
    precision (four lanes as two pairs) and below 2^31, the lines' lengths. */
template <class Kernel>
void InterpolateRange(float* dst, const float* src, std::size_t begin, std::size_t end, double start, double step,
                      Kernel kernel) noexcept
{
    std::size_t i = begin;
    if (i + 4 <= end)
    {
        const __m128d starts = _mm_set1_pd(start);
        const __m128d steps = _mm_set1_pd(step);
        const __m128d two = _mm_set1_pd(2.0);
        __m128d index = _mm_setr_pd(static_cast<double>(i), static_cast<double>(i + 1));
        for (; i + 4 <= end; i += 4)
        {
            const __m128d x01 = _mm_add_pd(starts, _mm_mul_pd(index, steps));
            index = _mm_add_pd(index, two);
            const __m128d x23 = _mm_add_pd(starts, _mm_mul_pd(index, steps));
            index = _mm_add_pd(index, two);
            const TruncatedPair a = Truncated(x01);
            const TruncatedPair b = Truncated(x23);
            const __m128d one = _mm_set1_pd(1.0);
            const __m128d k01 = _mm_sub_pd(a.truncated, _mm_and_pd(a.below, one));
            const __m128d k23 = _mm_sub_pd(b.truncated, _mm_and_pd(b.below, one));
            const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(x01, k01)), _mm_cvtpd_ps(_mm_sub_pd(x23, k23)));
            // The integer wholes step down where the masks (-1 in each lane's low half) are set.
            const __m128i below = _mm_castps_si128(
                _mm_shuffle_ps(_mm_castpd_ps(a.below), _mm_castpd_ps(b.below), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i wholes = _mm_add_epi32(_mm_unpacklo_epi64(a.whole, b.whole), below);
            // A delay that holds or glides slowly reads four neighbouring samples: whole loads, not gathers.
            const __m128i run = _mm_add_epi32(_mm_shuffle_epi32(wholes, 0), _mm_setr_epi32(0, 1, 2, 3));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(wholes, run)) == 0xFFFF)
            {
                _mm_storeu_ps(dst + i, kernel(AroundRun<Kernel::kTaps>(src + _mm_cvtsi128_si32(wholes)), t));
                continue;
            }
            alignas(16) std::int32_t k[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(k), wholes);
            const float* const q[4] = {src + k[0], src + k[1], src + k[2], src + k[3]};
            _mm_storeu_ps(dst + i, kernel(Around<Kernel::kTaps>(q), t));
        }
    }
    for (; i < end; ++i)
    {
        const double x = start + static_cast<double>(i) * step;
        // floor without a library call: truncation, one down for negative fractions.
        auto k = static_cast<std::int64_t>(x);
        k -= static_cast<std::int64_t>(x < static_cast<double>(k));
        const auto t = static_cast<float>(x - static_cast<double>(k));
        dst[i] = kernel(Around<Kernel::kTaps>(src + k), t);
    }
}

/** A read in two ranges: outputs before split from first, the rest from second. */
template <class Kernel>
void ReadRanges(float* dst, const float* first, const float* second, std::size_t n, std::size_t split, double start,
                double step, Kernel kernel) noexcept
{
    InterpolateRange(dst, first, 0, split, start, step, kernel);
    InterpolateRange(dst, second, split, n, start, step, kernel);
}

template <class Kernel>
void InterpolateAt(float* dst, const float* src, std::size_t n, double start, double step, Kernel kernel) noexcept
{
    InterpolateRange(dst, src, 0, n, start, step, kernel);
}

/** How far (in samples) a near read's positions may drift from one sample a step across a call. */
constexpr double kNearDrift = 4.0;

/** Linear reads of src at start + i step, i < n, with step within kNearDrift / n of 1: position i is the whole
    part k + i plus the fraction t + i (step - 1), the fraction in single precision and stepped out of its
    interval (either way) into the whole part. Four outputs whose wholes step by one read two whole vectors. */
void InterpolateLinearNear(float* dst, const float* src, std::size_t n, double start, double step) noexcept
{
    const double anchor = Floor(start);
    const float* p = src + static_cast<std::int64_t>(anchor);
    const auto t0 = static_cast<float>(start - anchor);
    const auto drift = static_cast<float>(step - 1.0);
    std::size_t i = 0;
    if (n >= 4)
    {
        const __m128 fractions = _mm_set1_ps(t0);
        const __m128 drifts = _mm_set1_ps(drift);
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
        const __m128 four = _mm_set1_ps(4.0f);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_add_ps(fractions, _mm_mul_ps(index, drifts));
            index = _mm_add_ps(index, four);
            // floor without SSE4.1: truncation, one down where that rounded a negative fraction up.
            const __m128i truncated = _mm_cvttps_epi32(x);
            const __m128 below = _mm_cmplt_ps(x, _mm_cvtepi32_ps(truncated));
            const __m128i whole = _mm_add_epi32(truncated, _mm_castps_si128(below));
            const __m128 t = _mm_sub_ps(x, _mm_cvtepi32_ps(whole));
            const __m128i first = _mm_shuffle_epi32(whole, _MM_SHUFFLE(0, 0, 0, 0));
            __m128 B;
            __m128 C;
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(whole, first)) == 0xFFFF)
            {
                const float* q = p + static_cast<std::ptrdiff_t>(i) + _mm_cvtsi128_si32(whole);
                B = _mm_loadu_ps(q);
                C = _mm_loadu_ps(q + 1);
            }
            else
            {
                alignas(16) std::int32_t k[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_add_epi32(whole, lanes));
                const float* const at = p + static_cast<std::ptrdiff_t>(i);
                const float* const q[4] = {at + k[0], at + k[1], at + k[2], at + k[3]};
                const LaneNeighbours v = Around<2>(q);
                B = v.B;
                C = v.C;
            }
            _mm_storeu_ps(dst + i, _mm_add_ps(B, _mm_mul_ps(_mm_sub_ps(C, B), t)));
        }
    }
    for (; i < n; ++i)
    {
        const float x = t0 + static_cast<float>(i) * drift;
        auto whole = static_cast<std::int32_t>(x);
        whole -= static_cast<std::int32_t>(x < static_cast<float>(whole));
        const float t = x - static_cast<float>(whole);
        const float* q = p + static_cast<std::ptrdiff_t>(i) + whole;
        dst[i] = q[0] + (q[1] - q[0]) * t;
    }
}
} // namespace

void InterpolateLinear(float* dst, const float* src, std::size_t n, double start, double end) noexcept
{
    InterpolateLinearStep(src, n, dst, start, (end - start) / static_cast<double>(n));
}

void InterpolateLinearStep(const float* src, std::size_t n, float* dst, double start, double step) noexcept
{
    InterpolateAt(dst, src, n, start, step, Linear{});
}

void InterpolateLagrange(float* dst, const float* src, std::size_t n, double start, double end) noexcept
{
    InterpolateAt(dst, src, n, start, (end - start) / static_cast<double>(n), Lagrange{});
}

std::uint64_t PhantomDelay::FloatsFor(std::uint64_t blockSize, std::uint64_t requestedMaxDelay) noexcept
{
    const std::uint64_t longest = std::max(requestedMaxDelay, blockSize + 3);
    return longest + 2 * (blockSize + 3);
}

void PhantomDelay::Resize(std::uint64_t blockSize, std::uint64_t requestedMaxDelay)
{
    storage.assign(FloatsFor(blockSize, requestedMaxDelay), 0.0f);
    Attach(storage.data(), blockSize, requestedMaxDelay);
}

void PhantomDelay::Attach(float* memory, std::uint64_t blockSize, std::uint64_t requestedMaxDelay, bool clear) noexcept
{
    maxDelay = std::max(requestedMaxDelay, blockSize + 3);
    ringLength = maxDelay + blockSize + 3;
    guard = blockSize + 3;
    writePos = 0;
    data = memory;
    total = ringLength + guard;
    if (clear)
        Clear();
}

void PhantomDelay::Clear() noexcept
{
    if (data != nullptr)
        std::fill(data, data + total, 0.0f);
}

void PhantomDelay::Write(const float* src, std::size_t n) noexcept
{
    std::memcpy(data + writePos, src, n * sizeof(float));
    if (writePos < guard)
    {
        const std::uint64_t count = std::min<std::uint64_t>(guard - writePos, n);
        std::memcpy(data + ringLength + writePos, data + writePos, count * sizeof(float));
    }
    else if (writePos + n >= ringLength)
    {
        const std::uint64_t over = writePos + n - ringLength;
        std::memcpy(data, data + ringLength, over * sizeof(float));
    }
}

bool PhantomDelay::CopyWhole(float* dst, std::size_t n, double a, double b) const noexcept
{
    if (!(a == b && a == Floor(a)))
        return false;
    const auto whole = static_cast<std::uint64_t>(a);
    const std::uint64_t from = (ringLength + writePos - whole % ringLength) % ringLength;
    std::memcpy(dst, data + from, n * sizeof(float));
    return true;
}

double PhantomDelay::Positions(std::size_t n, double a, double b, double& f, double& g) const noexcept
{
    const auto ring = static_cast<double>(ringLength);
    f = ring + static_cast<double>(writePos) - a - 1.0;
    g = f + (a - b) + static_cast<double>(n);
    while (std::min(f, g) >= ring)
    {
        f -= ring;
        g -= ring;
    }
    f += 1.0;
    g += 1.0;
    return Floor(std::min(f, g));
}

PhantomDelay::Span PhantomDelay::Locate(std::size_t n, double a, double b) const noexcept
{
    double f = 0.0;
    double g = 0.0;
    const double base = Positions(n, a, b, f, g);
    const float* p = data + static_cast<std::int64_t>(base);
    // Positions in double precision: a truncating read then picks the same sample however a block is cut.
    const double start = f - base;
    const double step = ((g - base) - start) / static_cast<double>(n);
    // A delay that moves by more than a block across the block reads faster (or backwards faster) than the ring is
    // written, and its span can run past the guard's end: the outputs there read the same samples one ring earlier.
    const double limit = static_cast<double>(total) - 2.0 - base;
    const auto at = [&](std::size_t i) { return start + static_cast<double>(i) * step; };
    const bool firstBeyond = at(0) >= limit;
    const bool lastBeyond = at(n - 1) >= limit;
    Span span{p, p, n, start, step};
    if (firstBeyond && lastBeyond)
        span.first = p - ringLength;
    else if (firstBeyond || lastBeyond)
    {
        std::size_t split =
            static_cast<std::size_t>(std::clamp(std::ceil((limit - start) / step), 0.0, static_cast<double>(n)));
        while (split > 0 && (at(split - 1) >= limit) != firstBeyond)
            --split;
        while (split < n && (at(split) >= limit) == firstBeyond)
            ++split;
        span.split = split;
        (firstBeyond ? span.first : span.second) = p - ringLength;
    }
    return span;
}

void PhantomDelay::Read(float* dst, std::size_t n, double a, double b) const noexcept
{
    if (CopyWhole(dst, n, a, b))
        return;
    const auto [first, second, split, start, step] = Locate(n, a, b);
    switch (interpolation)
    {
    case 0:
        ReadRanges(dst, first, second, n, split, start, step, Truncate{});
        break;
    case 2:
        ReadRanges(dst, first, second, n, split, start, step, Lagrange{});
        break;
    case 3:
        ReadRanges(dst, first, second, n, split, start, step, Hermite{});
        break;
    case 4:
        ReadRanges(dst, first, second, n, split, start, step, BSpline{});
        break;
    default:
        ReadRanges(dst, first, second, n, split, start, step, Linear{});
        break;
    }
}

void PhantomDelay::ReadLinearNear(float* dst, std::size_t n, double a, double b) const noexcept
{
    if (CopyWhole(dst, n, a, b))
        return;
    const Span span = Locate(n, a, b);
    // Past a few samples of drift the float fraction would lose bits it needs: the double positions then.
    if (span.split == n && std::abs(span.step - 1.0) * static_cast<double>(n) <= kNearDrift)
        InterpolateLinearNear(dst, span.first, n, span.start, span.step);
    else
        ReadRanges(dst, span.first, span.second, n, span.split, span.start, span.step, Linear{});
}

namespace
{
/** dst[i] = (p[i] + (p[i + 1] - p[i]) t) gain from `from` on, one sample at a time. */
void HeldLinearFrom(std::size_t from, float* dst, const float* p, std::size_t n, float t, float gain) noexcept
{
    for (std::size_t i = from; i < n; ++i)
        dst[i] = (p[i] + (p[i + 1] - p[i]) * t) * gain;
}

/** The same eight lanes at a time: each lane rounds as one sample at a time. */
__attribute__((target("avx"))) void HeldLinearAvx(float* dst, const float* p, std::size_t n, float t,
                                                  float gain) noexcept
{
    const __m256 fractions = _mm256_set1_ps(t);
    const __m256 gains = _mm256_set1_ps(gain);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 b = _mm256_loadu_ps(p + i);
        const __m256 c = _mm256_loadu_ps(p + i + 1);
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_add_ps(b, _mm256_mul_ps(_mm256_sub_ps(c, b), fractions)), gains));
    }
    _mm256_zeroupper();
    HeldLinearFrom(i, dst, p, n, t, gain);
}

const bool kHeldReadsWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
} // namespace

void PhantomDelay::ReadLinearHeld(float* dst, std::size_t n, double delay, float gain) const noexcept
{
    if (n == 0)
        return;
    if (CopyWhole(dst, n, delay, delay))
    {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = dst[i] * gain;
        return;
    }
    // Locate's arithmetic without its division: where a held delay's positions step exactly one sample (as
    // they do for a delay of float precision) and stay within the guard (as they do for a delay within the line
    // and a read within the block), all from one stretch. Anything else reads as ReadLinearNear, as does a
    // fraction that rounds to a whole sample in single precision (the near read then takes the next pair).
    const auto count = static_cast<double>(n);
    double f = 0.0;
    double g = 0.0;
    const double base = Positions(n, delay, delay, f, g);
    const double start = f - base;
    if ((g - base) - start != count || start + (count - 1.0) >= static_cast<double>(total) - 2.0 - base ||
        static_cast<float>(start) >= 1.0f)
    {
        ReadLinearNear(dst, n, delay, delay);
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = dst[i] * gain;
        return;
    }
    // InterpolateLinearNear's arithmetic with every position's whole part 0 and its fraction the first's.
    const float* p = data + static_cast<std::int64_t>(base);
    if (kHeldReadsWithAvx)
        HeldLinearAvx(dst, p, n, static_cast<float>(start), gain);
    else
        HeldLinearFrom(0, dst, p, n, static_cast<float>(start), gain);
}

void PhantomDelay::Prefetch(std::size_t n, double a, double b) const noexcept
{
    if (data == nullptr || ringLength == 0)
        return;
    VecPrefetch(data + writePos, std::min<std::uint64_t>(n, total - writePos));
    const double ring = static_cast<double>(ringLength);
    const double longest = std::max(a, b);
    if (!(longest >= 0.0 && longest < ring))
        return;
    // From the sample before the longest delay's whole part (a Lagrange read's first neighbour) to two past the
    // shortest's, as Read reaches them; without a division, since a hint must cost far less than a miss.
    const std::uint64_t back = std::min<std::uint64_t>(static_cast<std::uint64_t>(longest) + 2, ringLength);
    const std::uint64_t from = writePos >= back ? writePos - back : writePos + ringLength - back;
    const double swing = std::min(longest - std::min(a, b), ring);
    const std::uint64_t span = n + static_cast<std::uint64_t>(swing) + 5;
    VecPrefetch(data + from, std::min<std::uint64_t>(span, total - from));
}

std::uint64_t PhantomDelay::Advance(std::size_t n) noexcept
{
    // A step within the ring (every block's): a compare, not a 64-bit division per line and block.
    const std::uint64_t next = writePos + n;
    if (n < ringLength)
    {
        const bool wrapped = next >= ringLength;
        writePos = wrapped ? next - ringLength : next;
        return wrapped ? 1 : 0;
    }
    const std::uint64_t wraps = (writePos + n) / ringLength;
    writePos = (writePos + n) % ringLength;
    return wraps;
}
} // namespace vyr::dsp

namespace vyr
{
void MultiChannelDelayLine::Resize(std::size_t channels, std::uint64_t blockSize, std::uint64_t maxDelay)
{
    lines.assign(channels, dsp::PhantomDelay{});
    for (auto& line : lines)
        line.Resize(blockSize, maxDelay);
}

void MultiChannelDelayLine::ClearAll() noexcept
{
    for (auto& line : lines)
        line.Clear();
}

void MultiChannelDelayLine::AdvanceAll(std::size_t n) noexcept
{
    for (auto& line : lines)
        line.Advance(n);
}

void MultiChannelDelayLine::WriteAll(const float* const* channels, std::size_t n, std::size_t offset) noexcept
{
    for (std::size_t c = 0; c < lines.size(); ++c)
        lines[c].Write(channels[c] + offset, n);
}

void MultiChannelDelayLine::ReadAll(float* const* channels, std::size_t n, std::size_t offset, double delayStart,
                                    double delayEnd) const noexcept
{
    for (std::size_t c = 0; c < lines.size(); ++c)
        lines[c].Read(channels[c] + offset, n, delayStart, delayEnd);
}
} // namespace vyr
