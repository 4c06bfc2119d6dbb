// Texture's stereo pair from two samples: both samples' cubic reads and their weighed sum in one pass straight
// into the pair, then the pair chain over it. Apart, the reads write four buffers that the mix reads back and
// writes again. The chain runs after the whole pass, not step by step inside it: its broadcasts of each step's
// input frames would then wait on the stores just made (measured slower than both apart). Each read computes
// what the streamed reader's eight-lane cubic does for the same frames (the frame offsets and fractions in
// the same integers, the same operations), so the pass gives the same samples as the reads, the mix and
// FilterTexturePair one after another.

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <immintrin.h>

#include <cstring>

namespace vyr
{
namespace
{
constexpr std::uint32_t kFrames = TextureChainKernels::kFrames;

/** The values times 2^16 (16-bit samples, the lower or upper half of each 32-bit lane) scale back by this:
    a power of two, so the scale rounds nothing. */
constexpr float kWideScale = kInt16ToFloatScale / 65536.0f;
constexpr float kHalfFraction = 1.0f / 2147483648.0f;

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 LowHalvesWide(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_slli_epi32(lanes, 16));
}
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 HighHalvesWide(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(lanes, _mm256_set1_epi32(static_cast<std::int32_t>(0xFFFF0000u))));
}

/** The four-point cubic at fractions t of the taps, each product fused with the sum it feeds. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 Cubic(__m256 xm1, __m256 x0, __m256 x1, __m256 x2,
                                                                    __m256 t) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(x1, xm1));
    __m256 c2 = _mm256_fmadd_ps(_mm256_set1_ps(2.0f), x1, xm1);
    c2 = _mm256_fnmadd_ps(_mm256_set1_ps(2.5f), x0, c2);
    c2 = _mm256_fnmadd_ps(half, x2, c2);
    const __m256 c3 = _mm256_fmadd_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x0, x1),
                                      _mm256_mul_ps(half, _mm256_sub_ps(x2, xm1)));
    return _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t, c2), t, c1), t, x0);
}

/** One sample's left and right at eight positions from `offset` (lane 0's, 32 fraction bits from the frame
    after `before`): a 128-bit load per position holds its four taps of both channels. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void ReadEight(const std::int16_t* before,
                                                                      std::int64_t offset,
                                                                      std::int64_t increment, __m256 (&lr)[2]) noexcept
{
    const std::int64_t half = increment * 4;
    // Rows of lanes k and k + 4, so that the in-lane transpose leaves the lanes in order.
    auto row = [&]() __attribute__((target("avx2,fma"), always_inline))
    {
        const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(before + (offset >> 32) * 2));
        const __m128 high = _mm_loadu_ps(reinterpret_cast<const float*>(before + ((offset + half) >> 32) * 2));
        offset += increment;
        return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    };
    const std::int64_t first = offset;
    const __m256 row0 = row();
    const __m256 row1 = row();
    const __m256 row2 = row();
    const __m256 row3 = row();
    const __m256 t0 = _mm256_unpacklo_ps(row0, row1);
    const __m256 t1 = _mm256_unpacklo_ps(row2, row3);
    const __m256 t2 = _mm256_unpackhi_ps(row0, row1);
    const __m256 t3 = _mm256_unpackhi_ps(row2, row3);
    const __m256i tap[4] = {_mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0))),
                            _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2))),
                            _mm256_castps_si256(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))),
                            _mm256_castps_si256(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2)))};
    // The lanes' fractions: the lower halves of their offsets, which wrap as the offsets do.
    const __m256i fractions =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(first)),
                         _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(increment)),
                                            _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 t =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 1)), _mm256_set1_ps(kHalfFraction));
    const __m256 scale = _mm256_set1_ps(kWideScale);
    lr[0] = _mm256_mul_ps(
        Cubic(LowHalvesWide(tap[0]), LowHalvesWide(tap[1]), LowHalvesWide(tap[2]), LowHalvesWide(tap[3]), t),
        scale);
    lr[1] = _mm256_mul_ps(
        Cubic(HighHalvesWide(tap[0]), HighHalvesWide(tap[1]), HighHalvesWide(tap[2]), HighHalvesWide(tap[3]), t),
        scale);
}

/** One read's walk through its frames, eight frames a step. */
struct ReadWalk
{
    const std::int16_t* before;
    std::int64_t offset;
    std::int64_t increment;
    __m256 factor[2];
};

/** Frames `at` to `at` + 7 of the weighed pair, channel by channel, as the mix ahead of the chain adds them:
    primary x factor + secondary x factor. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void MixEight(const ReadWalk& primary,
                                                                     const ReadWalk& secondary, std::uint32_t at,
                                                                     float* first, float* second) noexcept
{
    __m256 p[2], q[2];
    ReadEight(primary.before, primary.offset + static_cast<std::int64_t>(at) * primary.increment,
              primary.increment, p);
    ReadEight(secondary.before, secondary.offset + static_cast<std::int64_t>(at) * secondary.increment,
              secondary.increment, q);
    _mm256_storeu_ps(first, _mm256_add_ps(_mm256_mul_ps(p[0], primary.factor[0]),
                                          _mm256_mul_ps(q[0], secondary.factor[0])));
    _mm256_storeu_ps(second, _mm256_add_ps(_mm256_mul_ps(p[1], primary.factor[1]),
                                           _mm256_mul_ps(q[1], secondary.factor[1])));
}

/** The weighed reads into the pair's outputs, over n >= 8 frames. */
[[gnu::target("avx2,fma")]] void ReadMixPair(const TextureStereoRead (&reads)[2], float* first, float* second,
                                             std::uint32_t n) noexcept
{
    ReadWalk walks[2];
    for (int r = 0; r < 2; ++r)
        walks[r] = {reads[r].before, reads[r].offset, reads[r].increment,
                    {_mm256_set1_ps(reads[r].factor[0]), _mm256_set1_ps(reads[r].factor[1])}};
    const ReadWalk primary = walks[0];
    const ReadWalk secondary = walks[1];
    const std::uint32_t eights = n / kFrames;
    for (std::uint32_t step = 0; step < eights; ++step)
        MixEight(primary, secondary, step * kFrames, first + step * kFrames, second + step * kFrames);
    const auto rest = n - eights * kFrames;
    if (rest == 0)
        return;
    // The last eight frames of the call, of which those past the steps are kept: no read reaches past the
    // call's frames.
    float frames[2][kFrames];
    MixEight(primary, secondary, n - kFrames, frames[0], frames[1]);
    std::memcpy(first + eights * kFrames, frames[0] + (kFrames - rest), sizeof(float) * rest);
    std::memcpy(second + eights * kFrames, frames[1] + (kFrames - rest), sizeof(float) * rest);
}

const bool kPairReadWithFma = CpuSupportsAvx2() && (__builtin_cpu_init(), __builtin_cpu_supports("fma") != 0);
} // namespace

bool TexturePairReadsInOnePass() noexcept
{
    // Where the streamed reader's cubic takes its eight-lane loop, whose values the pass reproduces.
    return kPairReadWithFma && GetInt16ConversionPath() == Int16ConversionPath::Avx2;
}

[[gnu::target("avx2,fma")]] void ReadFilterTexturePair(TextureOscillatorState& state, float* first, float* second,
                                                       std::uint32_t n, const TextureStereoRead (&reads)[2]) noexcept
{
    if (n < kFrames)
        return;
    ReadMixPair(reads, first, second, n);
    FilterTexturePair(state, 0, first, second, n);
}
} // namespace vyr
