#include "Vyr/Utils/RandomSource.h"

#include "Vyr/DSP/Vector/Int16Kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <immintrin.h>
#include <random>
#include <type_traits>

// GCC 12 reports the unset pass-through operand inside its own 512-bit intrinsics as used uninitialized.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace vyr
{
namespace
{
/** Entropy taken once per process; every default-made source then steps away from it. */
std::uint64_t ProcessSeed() noexcept
{
    static const std::uint64_t seed = []
    {
        std::uint64_t value =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try
        {
            std::random_device device;
            value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        }
        catch (...)
        {
            // No entropy device: the clock alone still gives every run its own sequence.
        }
        return value;
    }();
    return seed;
}

/** The sequence's step, x -> (x * multiplier + 11) mod 2^48. */
constexpr std::uint64_t kStepMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t kStepMultiplier = 25214903917ULL;

/** k + 1 steps as one, for k = 0 to 63: the runs start from one state each on its own. */
struct Jump
{
    std::uint64_t multiplier;
    std::uint64_t increment;
};
constexpr std::size_t kMostRuns = 64;
constexpr std::array<Jump, kMostRuns> kJumps = []
{
    std::array<Jump, kMostRuns> jumps{};
    Jump jump{1, 0};
    for (Jump& next : jumps)
    {
        jump = {(jump.multiplier * kStepMultiplier) & kStepMask, (jump.increment * kStepMultiplier + 11) & kStepMask};
        next = jump;
    }
    return jumps;
}();

constexpr float kTwoToMinus32 = 2.3283064e-10f;
constexpr float kLargestBelowOne = 0.99999988f;

/** x * a + c mod 2^48 in each 64-bit lane, from 32-bit multiplies: the low word's product plus the cross
    products' low words shifted up (a < 2^48, so its high word has 16 bits). */
inline __m128i StepLanes(__m128i x, __m128i aLow, __m128i aHigh, __m128i c, __m128i mask) noexcept
{
    const __m128i low = _mm_mul_epu32(x, aLow);
    const __m128i cross = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), aLow), _mm_mul_epu32(x, aHigh));
    return _mm_and_si128(_mm_add_epi64(_mm_add_epi64(low, _mm_slli_epi64(cross, 32)), c), mask);
}

/** The floats of four states (two lanes of each input), as NextFloat makes them: the top 32 bits, turned to
    float through their two 16-bit halves (each exact, so their sum rounds once, as the direct conversion
    does), scaled by 2^-32 and kept below 1. */
inline __m128 LaneFloats(__m128i first, __m128i second, __m128 scale, __m128 largest) noexcept
{
    const __m128 packed = _mm_shuffle_ps(_mm_castsi128_ps(_mm_srli_epi64(first, 16)),
                                         _mm_castsi128_ps(_mm_srli_epi64(second, 16)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i top = _mm_castps_si128(packed);
    const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(top, 16));
    const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(top, _mm_set1_epi32(0xFFFF)));
    const __m128 value = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), low), scale);
    return _mm_min_ps(value, largest);
}
/** The multiplier's words for StepLanesFour's cross products, in each 64-bit lane: its word 2 beside the
    state's word 0 and its word 0 beside the state's word 2. */
inline std::int64_t CrossWords(std::uint64_t multiplier) noexcept
{
    return static_cast<std::int64_t>(((multiplier >> 32) & 0xFFFF) | ((multiplier & 0xFFFF) << 32));
}

/** StepLanes four lanes to a vector (AVX2), with one 32-bit multiply fewer: of the cross products only their
    low 16 bits reach the 48 kept, and those are the low 16 bits of word 0 x word 2 + word 2 x word 0 of the
    state and the multiplier, which one multiply-add of 16-bit words gives (signed or not, the same low
    bits). The state's word 3 is 0. */
__attribute__((target("avx2"))) inline __m256i StepLanesFour(__m256i x, __m256i aLow, __m256i crossWords, __m256i c,
                                                             __m256i mask) noexcept
{
    const __m256i low = _mm256_mul_epu32(x, aLow);
    const __m256i products = _mm256_madd_epi16(x, crossWords);
    // The two products' sum in the lower word (what lands above it is shifted out or masked off).
    const __m256i cross = _mm256_add_epi64(products, _mm256_srli_epi64(products, 32));
    return _mm256_and_si256(_mm256_add_epi64(_mm256_add_epi64(low, _mm256_slli_epi64(cross, 32)), c), mask);
}

/** The floats of eight states as LaneFloats makes them, in the order of one in-lane shuffle: first's lanes 0 and
    1, second's 0 and 1, first's 2 and 3, then second's 2 and 3. */
__attribute__((target("avx2"))) inline __m256 LaneFloatsShuffled(__m256i first, __m256i second, __m256 scale,
                                                                 __m256 largest) noexcept
{
    const __m256i top = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srli_epi64(first, 16)),
                                                              _mm256_castsi256_ps(_mm256_srli_epi64(second, 16)),
                                                              _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256 high = _mm256_cvtepi32_ps(_mm256_srli_epi32(top, 16));
    const __m256 low = _mm256_cvtepi32_ps(_mm256_and_si256(top, _mm256_set1_epi32(0xFFFF)));
    const __m256 value = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(high, _mm256_set1_ps(65536.0f)), low), scale);
    return _mm256_min_ps(value, largest);
}

/** LaneFloats of eight states, runs 0 to 3 in `first` and 4 to 7 in `second`, in run order. */
__attribute__((target("avx2"))) inline __m256 LaneFloatsEight(__m256i first, __m256i second, __m256 scale,
                                                              __m256 largest) noexcept
{
    // The shuffle leaves runs 0, 1, 4, 5 below and 2, 3, 6, 7 above; the pairs then go back in order.
    const __m256 shuffled = LaneFloatsShuffled(first, second, scale, largest);
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(shuffled), _MM_SHUFFLE(3, 1, 2, 0)));
}

/** Eight runs, two to a vector, each eight steps at a time, for n of at least 16: how many it drew. */
std::size_t NextFloatsSse2(std::uint64_t& state, float* out, std::size_t n) noexcept
{
    alignas(16) std::uint64_t runs[8];
    for (std::size_t k = 0; k < 8; ++k)
        runs[k] = (state * kJumps[k].multiplier + kJumps[k].increment) & kStepMask;
    __m128i lanes[4];
    for (int v = 0; v < 4; ++v)
        lanes[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(runs + 2 * v));
    const __m128i aLow = _mm_set1_epi64x(static_cast<long long>(kJumps[7].multiplier & 0xFFFFFFFFu));
    const __m128i aHigh = _mm_set1_epi64x(static_cast<long long>(kJumps[7].multiplier >> 32));
    const __m128i c = _mm_set1_epi64x(static_cast<long long>(kJumps[7].increment));
    const __m128i mask = _mm_set1_epi64x(static_cast<long long>(kStepMask));
    const __m128 scale = _mm_set1_ps(kTwoToMinus32);
    const __m128 largest = _mm_set1_ps(kLargestBelowOne);
    std::size_t i = 0;
    for (;; i += 8)
    {
        _mm_storeu_ps(out + i, LaneFloats(lanes[0], lanes[1], scale, largest));
        _mm_storeu_ps(out + i + 4, LaneFloats(lanes[2], lanes[3], scale, largest));
        if (i + 16 > n)
            break;
        for (__m128i& lane : lanes)
            lane = StepLanes(lane, aLow, aHigh, c, mask);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(runs + 6), lanes[3]);
    state = runs[7];
    return i + 8;
}

/** StepLanesFour's constants for a jump of kJumps[jump] in every lane. */
struct JumpLanes
{
    __m256i low;
    __m256i cross;
    __m256i increment;
    __m256i mask;
};
__attribute__((target("avx2"))) inline JumpLanes JumpLanesOf(std::size_t jump) noexcept
{
    return {_mm256_set1_epi64x(static_cast<long long>(kJumps[jump].multiplier & 0xFFFFFFFFu)),
            _mm256_set1_epi64x(CrossWords(kJumps[jump].multiplier)),
            _mm256_set1_epi64x(static_cast<long long>(kJumps[jump].increment)),
            _mm256_set1_epi64x(static_cast<long long>(kStepMask))};
}
__attribute__((target("avx2"))) inline __m256i StepLanesFour(__m256i x, const JumpLanes& jump) noexcept
{
    return StepLanesFour(x, jump.low, jump.cross, jump.increment, jump.mask);
}

/** StepLanesFour's state below bit 48, the words above left as the sums leave them. */
__attribute__((target("avx2"))) inline __m256i StepLanesFourUnmasked(__m256i x, const JumpLanes& jump) noexcept
{
    const __m256i low = _mm256_mul_epu32(x, jump.low);
    const __m256i products = _mm256_madd_epi16(x, jump.cross);
    const __m256i cross = _mm256_add_epi64(products, _mm256_srli_epi64(products, 32));
    return _mm256_add_epi64(_mm256_add_epi64(low, _mm256_slli_epi64(cross, 32)), jump.increment);
}

/** The same eight runs four to a vector (AVX2), for n of at least 16: NextFloat's values (T float) or NextInt's
    (T std::int32_t, the top 31 bits). How many it drew. */
template <typename T>
__attribute__((target("avx2"))) std::size_t EightRunsAvx2(std::uint64_t& state, T* out, std::size_t n) noexcept
{
    alignas(32) std::uint64_t runs[8];
    for (std::size_t k = 0; k < 8; ++k)
        runs[k] = (state * kJumps[k].multiplier + kJumps[k].increment) & kStepMask;
    __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(runs));
    __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(runs + 4));
    const JumpLanes jump = JumpLanesOf(7);
    const __m256 scale = _mm256_set1_ps(kTwoToMinus32);
    const __m256 largest = _mm256_set1_ps(kLargestBelowOne);
    std::size_t i = 0;
    for (;; i += 8)
    {
        if constexpr (std::is_same_v<T, float>)
            _mm256_storeu_ps(out + i, LaneFloatsEight(first, second, scale, largest));
        else
        {
            // Bits 17 to 47 of each state in its lane's lower word; the pairs of lanes then back in run order.
            const __m256 halves = _mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srli_epi64(first, 17)),
                                                    _mm256_castsi256_ps(_mm256_srli_epi64(second, 17)),
                                                    _MM_SHUFFLE(2, 0, 2, 0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_permute4x64_epi64(_mm256_castps_si256(halves), _MM_SHUFFLE(3, 1, 2, 0)));
        }
        if (i + 16 > n)
            break;
        first = StepLanesFour(first, jump);
        second = StepLanesFour(second, jump);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(runs + 4), second);
    state = runs[7];
    return i + 8;
}

/** NextFloatPairs' draws for at least 8 pairs (AVX2): sixteen runs, four to a vector, each sixteen steps at a
    time, the even runs (the first of each pair) in the first two vectors and the odd ones in the other two, so
    that each side comes out in order with no pass to take them apart. Twice EightRunsAvx2's runs keep its
    multiplies' latency hidden. How many pairs it drew (a multiple of 8). */
__attribute__((target("avx2"))) std::size_t NextFloatPairsAvx2(std::uint64_t& state, float* first, float* second,
                                                              std::size_t pairs) noexcept
{
    // The pairs of each vector in the order LaneFloatsShuffled gives them back: pairs 0, 1, 4 and 5 in the
    // first of two vectors, 2, 3, 6 and 7 in the second.
    constexpr std::size_t kPairOfLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    alignas(32) std::uint64_t runs[16];
    for (std::size_t k = 0; k < 8; ++k)
    {
        const std::size_t run = 2 * kPairOfLane[k];
        runs[k] = (state * kJumps[run].multiplier + kJumps[run].increment) & kStepMask;
        runs[8 + k] = (state * kJumps[run + 1].multiplier + kJumps[run + 1].increment) & kStepMask;
    }
    __m256i lanes[4];
    for (int v = 0; v < 4; ++v)
        lanes[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(runs + 4 * v));
    const JumpLanes jump = JumpLanesOf(15);
    const __m256 scale = _mm256_set1_ps(kTwoToMinus32);
    const __m256 largest = _mm256_set1_ps(kLargestBelowOne);
    std::size_t i = 0;
    for (;; i += 8)
    {
        _mm256_storeu_ps(first + i, LaneFloatsShuffled(lanes[0], lanes[1], scale, largest));
        _mm256_storeu_ps(second + i, LaneFloatsShuffled(lanes[2], lanes[3], scale, largest));
        if (i + 16 > pairs)
            break;
        // Unrolled, so that the lanes stay in registers. The states' words above bit 47 are left as they come:
        // a step reads only the bits below (the low word's product and the cross words' 0 and 2, beside a
        // multiplier word of 0 for words 1 and 3), and a float takes bits 16 to 47.
#pragma GCC unroll 4
        for (__m256i& lane : lanes)
            lane = StepLanesFourUnmasked(lane, jump);
    }
    // The last draw is run 15's (pair 7's second), the last lane of the last vector.
    _mm256_store_si256(reinterpret_cast<__m256i*>(runs + 12), lanes[3]);
    state = runs[15] & kStepMask;
    return i + 8;
}

/** The jumps of Runs runs (32 or 64) laid out as vectors of eight lanes: in draw order, or (Pairs) the even
    runs in the first half of the vectors and the odd ones in the second, so that each side of the pairs comes
    out of one half. The last run is the last lane of the last vector in both. */
template <bool Pairs, std::size_t Runs>
struct alignas(64) WideRuns
{
    static constexpr std::size_t kVectors = Runs / 8;
    std::uint64_t multiplier[kVectors][8];
    std::uint64_t increment[kVectors][8];
};
template <bool Pairs, std::size_t Runs>
constexpr WideRuns<Pairs, Runs> kWideRunsOf = []
{
    WideRuns<Pairs, Runs> runs{};
    constexpr std::size_t half = Runs / 16;
    for (std::size_t v = 0; v < Runs / 8; ++v)
        for (std::size_t k = 0; k < 8; ++k)
        {
            const std::size_t run = Pairs ? 2 * ((v % half) * 8 + k) + v / half : 8 * v + k;
            runs.multiplier[v][k] = kJumps[run].multiplier;
            runs.increment[v][k] = kJumps[run].increment;
        }
    return runs;
}();

/** The floats of sixteen states, `first`'s lanes then `second`'s: the top 32 bits of each 48 (bits 16 to 47,
    whatever lies above them), converted once as NextFloat does, scaled and kept below 1. */
__attribute__((target("avx512f,avx512dq"))) inline __m512 LaneFloatsSixteen(__m512i first, __m512i second) noexcept
{
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i top = _mm512_permutex2var_epi32(_mm512_srli_epi64(first, 16), even, _mm512_srli_epi64(second, 16));
    return _mm512_min_ps(_mm512_mul_ps(_mm512_cvtepu32_ps(top), _mm512_set1_ps(kTwoToMinus32)),
                         _mm512_set1_ps(kLargestBelowOne));
}

/** Runs runs (32 or 64), eight to a vector (AVX-512 F and DQ), each Runs steps at a time: NextFloats' draws
    into first for n of at least Runs, or (Pairs) NextFloatPairs' for n of at least Runs / 2 pairs. How many it
    drew (or pairs). 64 runs keep enough multiplies in flight to hide their latency. The lanes step mod 2^64:
    the low 48 bits, all that the draws read, are the sequence's. */
template <bool Pairs, std::size_t Runs>
__attribute__((target("avx512f,avx512dq"))) std::size_t DrawWide(std::uint64_t& state, float* first, float* second,
                                                                std::size_t n) noexcept
{
    using Layout = WideRuns<Pairs, Runs>;
    constexpr std::size_t vectors = Layout::kVectors;
    const Layout& layout = kWideRunsOf<Pairs, Runs>;
    const __m512i start = _mm512_set1_epi64(static_cast<long long>(state));
    __m512i runs[vectors];
    for (std::size_t v = 0; v < vectors; ++v)
        runs[v] = _mm512_add_epi64(_mm512_mullo_epi64(start, _mm512_load_si512(layout.multiplier[v])),
                                   _mm512_load_si512(layout.increment[v]));
    const __m512i a = _mm512_set1_epi64(static_cast<long long>(kJumps[Runs - 1].multiplier));
    const __m512i c = _mm512_set1_epi64(static_cast<long long>(kJumps[Runs - 1].increment));
    constexpr std::size_t turn = Pairs ? Runs / 2 : Runs;
    std::size_t i = 0;
    for (;; i += turn)
    {
        if constexpr (Pairs)
            for (std::size_t h = 0; h < vectors / 2; h += 2)
            {
                _mm512_storeu_ps(first + i + 8 * h, LaneFloatsSixteen(runs[h], runs[h + 1]));
                _mm512_storeu_ps(second + i + 8 * h, LaneFloatsSixteen(runs[vectors / 2 + h], runs[vectors / 2 + h + 1]));
            }
        else
            for (std::size_t v = 0; v < vectors; v += 2)
                _mm512_storeu_ps(first + i + 8 * v, LaneFloatsSixteen(runs[v], runs[v + 1]));
        if (i + 2 * turn > n)
            break;
        for (__m512i& run : runs)
            run = _mm512_add_epi64(_mm512_mullo_epi64(run, a), c);
    }
    state = static_cast<std::uint64_t>(_mm256_extract_epi64(_mm512_extracti64x4_epi64(runs[vectors - 1], 1), 3)) &
            kStepMask;
    return i + turn;
}

const bool kDrawsWithAvx2 = CpuSupportsAvx2();
const bool kDrawsWithAvx512 = CpuSupportsAvx512();
} // namespace

void RandomSource::NextFloats(float* out, std::size_t n) noexcept
{
    std::size_t i = 0;
    if (n >= 64 && kDrawsWithAvx512)
        i = DrawWide<false, 64>(state, out, nullptr, n);
    else if (n >= 32 && kDrawsWithAvx512)
        i = DrawWide<false, 32>(state, out, nullptr, n);
    if (n - i >= 16)
        i += kDrawsWithAvx2 ? EightRunsAvx2(state, out + i, n - i) : NextFloatsSse2(state, out + i, n - i);
    for (; i < n; ++i)
        out[i] = NextFloat();
}

void RandomSource::NextInts(std::int32_t* out, std::size_t n) noexcept
{
    std::size_t i = 0;
    if (n >= 16 && kDrawsWithAvx2)
        i = EightRunsAvx2(state, out, n);
    for (; i < n; ++i)
        out[i] = NextInt();
}

void RandomSource::NextFloatPairs(float* first, float* second, std::size_t pairs) noexcept
{
    std::size_t i = 0;
    if (pairs >= 32 && kDrawsWithAvx512)
        i = DrawWide<true, 64>(state, first, second, pairs);
    else if (pairs >= 16 && kDrawsWithAvx512)
        i = DrawWide<true, 32>(state, first, second, pairs);
    if (pairs - i >= 8 && kDrawsWithAvx2)
        i += NextFloatPairsAvx2(state, first + i, second + i, pairs - i);
    // The rest drawn in order a stretch at a time, then taken apart.
    constexpr std::size_t stretch = 32;
    float draws[2 * stretch];
    while (pairs - i >= 8)
    {
        const std::size_t count = std::min(stretch, pairs - i);
        NextFloats(draws, 2 * count);
        for (std::size_t k = 0; k < count; ++k)
        {
            first[i + k] = draws[2 * k];
            second[i + k] = draws[2 * k + 1];
        }
        i += count;
    }
    for (; i < pairs; ++i)
    {
        first[i] = NextFloat();
        second[i] = NextFloat();
    }
}

RandomSource::RandomSource() noexcept
{
    // Golden-ratio steps keep the seeds of sources made in a row far apart.
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t step = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    SetSeed(ProcessSeed() ^ (step * 0x9E3779B97F4A7C15ULL));
}
} // namespace vyr
