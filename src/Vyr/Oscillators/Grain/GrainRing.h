#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <emmintrin.h>

namespace vyr
{
/*  The output ring both grain engines add whole grains into: planar rows of `length` frames, the read index
    where the next block starts, and the cleared mark below which every frame has been cleared once (the
    memory need not be zeroed when the ring is attached). The helpers below resample a shaped grain into it
    and shape one.

    Threads: the owning engine's. */
struct GrainRing
{
    using Weights = std::array<float, 4>;

    /** Takes rows x frames floats (null: no ring) and starts at frame 0 with nothing cleared. */
    void Attach(float* memory, int frames, int rowCount) noexcept;
    bool IsAttached() const noexcept { return data != nullptr && length > 0; }
    float* Row(int row) const noexcept { return data + static_cast<std::size_t>(row) * static_cast<std::size_t>(length); }
    /** The ring frame `offset` frames after the read index. */
    int FrameAfterRead(long long offset) const noexcept;
    /** Clears every row from the cleared mark up to min(end, length) and moves the mark there. */
    void ClearTo(long long end) noexcept;
    /** Copies `frames` frames from the read index into outputs[0 .. outputCount - 1], clears them and moves the
        read index on; rows past outputCount are drained unseen. */
    void Drain(float* const* outputs, int outputCount, int frames) noexcept;

    /** Adds channel `channel` of an interleaved grain x (frames of `channels` floats, readable from x[-channels]
        to three frames past the last phase) into `row` from ring frame `start`: outputFrames frames read at a
        32.32 fixed-point phase from `phase` by `step`, four-tap weights chosen by the top tableBits bits of the
        fraction, each sum added in double precision with `gain`. */
    template <int tableBits>
    void MixResampled(float* row, int start, const float* x, int channels, long long outputFrames,
                      std::uint64_t phase, std::uint64_t step, double gain, const Weights* table) const noexcept
    {
        constexpr int kShift = 32 - tableBits;
        constexpr std::uint64_t kMask = (std::uint64_t{1} << tableBits) - 1;
        long long w = start;
        while (outputFrames > 0)
        {
            const long long run = std::min<long long>(outputFrames, length - w);
            float* out = row + w;
            for (long long m = 0; m < run; ++m, phase += step)
            {
                const float* at = x + static_cast<long long>(phase >> 32) * channels;
                const Weights& k = table[(phase >> kShift) & kMask];
                const float sample = (k[1] * at[0] + k[0] * at[-channels]) + (k[3] * at[2 * channels] + k[2] * at[channels]);
                out[m] = static_cast<float>(static_cast<double>(out[m]) + static_cast<double>(sample) * gain);
            }
            outputFrames -= run;
            w = 0;
        }
    }

    /** MixResampled for both channels of a stereo grain at once, into two different rows: one phase and one
        set of weights serve both, and each channel's sums are rounded exactly as MixResampled rounds them. */
    template <int tableBits>
    void MixResampledPair(float* left, float* right, int start, const float* x, long long outputFrames,
                          std::uint64_t phase, std::uint64_t step, double gain, const Weights* table) const noexcept
    {
        constexpr int kShift = 32 - tableBits;
        constexpr std::uint64_t kMask = (std::uint64_t{1} << tableBits) - 1;
        const __m128d g = _mm_set1_pd(gain);
        const auto pairAt = [](const float* at)
        { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at)); };
        long long w = start;
        while (outputFrames > 0)
        {
            const long long run = std::min<long long>(outputFrames, length - w);
            float* l = left + w;
            float* r = right + w;
            for (long long m = 0; m < run; ++m, phase += step)
            {
                const float* at = x + static_cast<long long>(phase >> 32) * 2;
                const __m128 k = _mm_loadu_ps(table[(phase >> kShift) & kMask].data());
                // The same products and sums, in the same order, as one channel's MixResampled.
                const __m128 near = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(k, k, 0x55), pairAt(at)),
                                               _mm_mul_ps(_mm_shuffle_ps(k, k, 0x00), pairAt(at - 2)));
                const __m128 far = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(k, k, 0xFF), pairAt(at + 4)),
                                              _mm_mul_ps(_mm_shuffle_ps(k, k, 0xAA), pairAt(at + 2)));
                const __m128d sum = _mm_add_pd(_mm_set_pd(static_cast<double>(r[m]), static_cast<double>(l[m])),
                                               _mm_mul_pd(_mm_cvtps_pd(_mm_add_ps(near, far)), g));
                const __m128 out = _mm_cvtpd_ps(sum);
                l[m] = _mm_cvtss_f32(out);
                r[m] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 0x01));
            }
            outputFrames -= run;
            w = 0;
        }
    }

    float* data = nullptr;
    int length = 0;
    int readIndex = 0;
    int clearedMark = 0;
    int rows = 0;
};

/** A grain's fades on its interleaved frames: an over-long pair (fadeIn + fadeOut > length) shrinks in
    proportion first (the values are updated); the fade-in covers the frames from the origin fraction on, the
    fade-out the frames from length - fadeOut on. With both tables the gain is read at a fixed-point phase of
    phaseBits bits (its top tableBits bits index the table, never past the last entry: a fade-out starting on a
    frame takes the last entry), else the fades are linear. Frames before silentBefore and from silentFrom on
    hold silence, which the fades pass over (a scaled zero stays zero). */
void ApplyGrainFades(float* grain, int frames, int channels, double length, double origin, double& fadeIn,
                     double& fadeOut, const float* attack, const float* release, int tableBits, int phaseBits,
                     int silentBefore = 0, int silentFrom = std::numeric_limits<int>::max()) noexcept;
} // namespace vyr
