#pragma once

#include <immintrin.h>

#include <cstdint>

namespace vyr
{
/*  A bipolar filter swept by one position: below 0 a 12 dB/octave low-pass closing toward 110 Hz at -1,
    above 0 a high-pass opening to 6,615 Hz at +1, exactly 0 passes the signal. Direct form I per channel (up
    to 12), plain coefficients, no smoothing: users run ProcessSample inside their own loops (the feedback
    paths of the delay lines). A plain value embedded in its user's state.
    Threads: the thread that renders its owner. */
class VyrFilterHelper
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    struct Side
    {
        std::int32_t channels = 0;
        float sampleRate = 0.0f;
        float a1 = 0.0f;
        float a2 = 0.0f;
        float b0 = 0.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
        float x1[kMaxChannels] = {};
        float x2[kMaxChannels] = {};
        float y1[kMaxChannels] = {};
        float y2[kMaxChannels] = {};
        float angle = 0.0f;
        float cutoff = 0.0f;
        float resonance = 0.0f;

        void ClearHistory() noexcept;
    };

    /** Channel count (clamped to 1..12), everything else 0; fills the shared cutoff table. */
    void Init(std::int32_t channels);
    /** Picks and designs the side of the position (clamped to -1..1); the position it already has changes
        nothing. Entering a side clears its history. */
    void SetPosition(float x) noexcept;
    /** Stores the rate and redesigns each side that has a cutoff. History stays. */
    void SetSampleRate(float rate) noexcept;
    /** Clears the history of both sides. */
    void Reset() noexcept;

    float ProcessSample(std::int32_t channel, float x) noexcept
    {
        if (position == 0.0f)
            return x;
        Side& s = position > 0.0f ? highPass : lowPass;
        const float y = s.b0 * x + s.b1 * s.x1[channel] + s.b2 * s.x2[channel] - s.a1 * s.y1[channel] -
                        s.a2 * s.y2[channel];
        s.x2[channel] = s.x1[channel];
        s.x1[channel] = x;
        s.y2[channel] = s.y1[channel];
        s.y1[channel] = y;
        return y;
    }

    /** ProcessSample over a run of one channel's samples, in place, its history held in registers. */
    void ProcessBlock(std::int32_t channel, float* buffer, std::uint32_t n) noexcept
    {
        if (position == 0.0f)
            return;
        Side& s = position > 0.0f ? highPass : lowPass;
        const float b0 = s.b0;
        const float b1 = s.b1;
        const float b2 = s.b2;
        const float a1 = s.a1;
        const float a2 = s.a2;
        float x1 = s.x1[channel];
        float x2 = s.x2[channel];
        float y1 = s.y1[channel];
        float y2 = s.y2[channel];
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float x = buffer[i];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            buffer[i] = y;
        }
        s.x1[channel] = x1;
        s.x2[channel] = x2;
        s.y1[channel] = y1;
        s.y2[channel] = y2;
    }
    /** Two channels' filtering in SSE registers: the side's coefficients and the memories of channels
        `channel` and `channel + 1` in lanes 0 and 1 (lanes 2 and 3 stay 0). Each lane runs ProcessSample's
        operations in its order, so the values are the same. */
    struct PairRun
    {
        __m128 b0, b1, b2, a1, a2;
        __m128 x1, x2, y1, y2;

        /** One frame: lanes 0 and 1 in, the filtered pair out. */
        [[gnu::always_inline]] __m128 Step(__m128 x) noexcept
        {
            const __m128 y = _mm_sub_ps(
                _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2)),
                           _mm_mul_ps(a1, y1)),
                _mm_mul_ps(a2, y2));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        /** Four frames in place: `left` holds the first channel's four samples, `right` the second's. */
        [[gnu::always_inline]] void Step4(__m128& left, __m128& right) noexcept
        {
            const __m128 zero = _mm_setzero_ps();
            const __m128 early = _mm_unpacklo_ps(left, right);
            const __m128 late = _mm_unpackhi_ps(left, right);
            const __m128 y0 = Step(_mm_movelh_ps(early, zero));
            const __m128 y1 = Step(_mm_movehl_ps(zero, early));
            const __m128 y2 = Step(_mm_movelh_ps(late, zero));
            const __m128 y3 = Step(_mm_movehl_ps(zero, late));
            const __m128 first = _mm_movelh_ps(y0, y1);
            const __m128 second = _mm_movelh_ps(y2, y3);
            left = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
            right = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        }
    };
    /** Loads the side in use and the memories of `channel` and `channel + 1` into `run`; false (nothing
        loaded) at position 0, where the signal passes. */
    bool BeginPair(std::int32_t channel, PairRun& run) const noexcept
    {
        if (position == 0.0f)
            return false;
        const Side& s = position > 0.0f ? highPass : lowPass;
        const std::int32_t other = channel + 1;
        run.b0 = _mm_set1_ps(s.b0);
        run.b1 = _mm_set1_ps(s.b1);
        run.b2 = _mm_set1_ps(s.b2);
        run.a1 = _mm_set1_ps(s.a1);
        run.a2 = _mm_set1_ps(s.a2);
        run.x1 = _mm_setr_ps(s.x1[channel], s.x1[other], 0.0f, 0.0f);
        run.x2 = _mm_setr_ps(s.x2[channel], s.x2[other], 0.0f, 0.0f);
        run.y1 = _mm_setr_ps(s.y1[channel], s.y1[other], 0.0f, 0.0f);
        run.y2 = _mm_setr_ps(s.y2[channel], s.y2[other], 0.0f, 0.0f);
        return true;
    }
    /** Stores the memories of a run that BeginPair started on `channel` back into the side in use. */
    void EndPair(std::int32_t channel, const PairRun& run) noexcept
    {
        Side& s = position > 0.0f ? highPass : lowPass;
        StoreLanes(run.x1, s.x1 + channel);
        StoreLanes(run.x2, s.x2 + channel);
        StoreLanes(run.y1, s.y1 + channel);
        StoreLanes(run.y2, s.y2 + channel);
    }
    float GetPosition() const noexcept { return position; }
    const Side& GetLowPass() const noexcept { return lowPass; }
    const Side& GetHighPass() const noexcept { return highPass; }

  private:
    static void StoreLanes(__m128 v, float* to) noexcept { _mm_storel_pi(reinterpret_cast<__m64*>(to), v); }
    static void DesignHighPass(Side& side, float angle) noexcept;
    static void DesignLowPass(Side& side, float angle) noexcept;

    Side lowPass;
    Side highPass;
    float position = 0.0f;
};
} // namespace vyr
