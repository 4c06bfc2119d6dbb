#pragma once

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
    /** ProcessBlock over channels `channel` and `channel + 1` at once: the same values, the two recursions
        interleaved so that neither waits on the other's latency. */
    void ProcessBlockPair(std::int32_t channel, float* first, float* second, std::uint32_t n) noexcept
    {
        if (position == 0.0f)
            return;
        Side& s = position > 0.0f ? highPass : lowPass;
        const float b0 = s.b0;
        const float b1 = s.b1;
        const float b2 = s.b2;
        const float a1 = s.a1;
        const float a2 = s.a2;
        const std::int32_t other = channel + 1;
        float x1 = s.x1[channel], x2 = s.x2[channel], y1 = s.y1[channel], y2 = s.y2[channel];
        float u1 = s.x1[other], u2 = s.x2[other], v1 = s.y1[other], v2 = s.y2[other];
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float x = first[i];
            const float u = second[i];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            const float v = b0 * u + b1 * u1 + b2 * u2 - a1 * v1 - a2 * v2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            u2 = u1;
            u1 = u;
            v2 = v1;
            v1 = v;
            first[i] = y;
            second[i] = v;
        }
        s.x1[channel] = x1;
        s.x2[channel] = x2;
        s.y1[channel] = y1;
        s.y2[channel] = y2;
        s.x1[other] = u1;
        s.x2[other] = u2;
        s.y1[other] = v1;
        s.y2[other] = v2;
    }
    float GetPosition() const noexcept { return position; }
    const Side& GetLowPass() const noexcept { return lowPass; }
    const Side& GetHighPass() const noexcept { return highPass; }

  private:
    static void DesignHighPass(Side& side, float angle) noexcept;
    static void DesignLowPass(Side& side, float angle) noexcept;

    Side lowPass;
    Side highPass;
    float position = 0.0f;
};
} // namespace vyr
