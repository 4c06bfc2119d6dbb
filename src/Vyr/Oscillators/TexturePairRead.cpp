// Texture's stereo pair from two samples: both samples' cubic reads and their weighed sum in one pass straight
// into the pair, then the pair chain over it. Apart, the reads write four buffers that the mix reads back and
// writes again. The chain runs after the whole pass, not step by step inside it: its broadcasts of each step's
// input frames would then wait on the stores just made (measured slower than both apart). Each read computes
// what the streamed reader's eight-lane cubic does for the same frames (the frame offsets and fractions in
// the same integers, the same operations), so the pass gives the same samples as the reads, the mix and
// FilterTexturePair one after another.

#include "Vyr/Oscillators/Grain/StereoCubicReads.h"
#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <immintrin.h>

#include <cstring>

namespace vyr
{
namespace
{
constexpr std::uint32_t kFrames = TextureChainKernels::kFrames;

/** One read's walk through its frames, eight frames a step. */
struct ReadWalk
{
    const std::int16_t* before;
    std::int64_t offset;
    std::int64_t increment;
    __m256 factor[2];
};

/** Where a walk stands: lane 0's offset and the lanes' fractions. */
struct ReadAt
{
    std::int64_t offset;
    __m256i fractions;
};

/** Frames `at` to `at` + 7 of the weighed pair, channel by channel, as the mix ahead of the chain adds them:
    primary x factor + secondary x factor. */
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void MixEight(const ReadWalk& primary, const ReadAt& p,
                                                                     const ReadWalk& secondary, const ReadAt& q,
                                                                     float* first, float* second) noexcept
{
    __m256 a[2], b[2];
    stereo_cubic::ReadEight(primary.before, p.offset, primary.increment, p.fractions, a);
    stereo_cubic::ReadEight(secondary.before, q.offset, secondary.increment, q.fractions, b);
    _mm256_storeu_ps(first, _mm256_add_ps(_mm256_mul_ps(a[0], primary.factor[0]),
                                          _mm256_mul_ps(b[0], secondary.factor[0])));
    _mm256_storeu_ps(second, _mm256_add_ps(_mm256_mul_ps(a[1], primary.factor[1]),
                                           _mm256_mul_ps(b[1], secondary.factor[1])));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline ReadAt ReadAtFrame(const ReadWalk& walk,
                                                                          std::uint32_t frame) noexcept
{
    const std::int64_t offset = walk.offset + static_cast<std::int64_t>(frame) * walk.increment;
    return {offset, reader_lanes::FractionLanes(offset, walk.increment)};
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline void NextEight(const ReadWalk& walk, ReadAt& at,
                                                                      __m256i eight) noexcept
{
    at.offset += walk.increment * 8;
    at.fractions = _mm256_add_epi32(at.fractions, eight);
}

/** The weighed reads into the pair's outputs, over n >= 8 frames. */
[[gnu::target("avx2,fma")]] void ReadMixPair(const TextureStereoRead (&reads)[2], float* first, float* second,
                                             std::uint32_t n) noexcept
{
    ReadWalk walks[2];
    for (int r = 0; r < 2; ++r)
        walks[r] = {reads[r].walk.before, reads[r].walk.offset, reads[r].walk.increment,
                    {_mm256_set1_ps(reads[r].factor[0]), _mm256_set1_ps(reads[r].factor[1])}};
    const ReadWalk primary = walks[0];
    const ReadWalk secondary = walks[1];
    const __m256i primaryEight = stereo_cubic::EightFractions(primary.increment);
    const __m256i secondaryEight = stereo_cubic::EightFractions(secondary.increment);
    ReadAt p = ReadAtFrame(primary, 0);
    ReadAt q = ReadAtFrame(secondary, 0);
    const std::uint32_t eights = n / kFrames;
    for (std::uint32_t step = 0; step < eights; ++step)
    {
        MixEight(primary, p, secondary, q, first + step * kFrames, second + step * kFrames);
        NextEight(primary, p, primaryEight);
        NextEight(secondary, q, secondaryEight);
    }
    const auto rest = n - eights * kFrames;
    if (rest == 0)
        return;
    // The last eight frames of the call, of which those past the steps are kept: no read reaches past the
    // call's frames.
    float frames[2][kFrames];
    MixEight(primary, ReadAtFrame(primary, n - kFrames), secondary, ReadAtFrame(secondary, n - kFrames), frames[0],
             frames[1]);
    std::memcpy(first + eights * kFrames, frames[0] + (kFrames - rest), sizeof(float) * rest);
    std::memcpy(second + eights * kFrames, frames[1] + (kFrames - rest), sizeof(float) * rest);
}
} // namespace

bool TexturePairReadsInOnePass() noexcept
{
    return StereoCubicReadsInLanes();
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
