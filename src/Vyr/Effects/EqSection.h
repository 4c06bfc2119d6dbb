#pragma once

#include <cstdint>

namespace vyr
{
/*  One shelf or peak biquad for up to 12 channels, with the values it was designed from: the section the
    equalisers embed in their states (a flat record, so a state clone is one copy). Direct form I, single
    precision. Threads: the thread that renders its owner. */
struct EqSection
{
    static constexpr std::int32_t kMaxChannels = 12;

    /** The cookbook low shelf with 2 sqrt(A) alpha replaced by k = 2 sqrt(A) sin(w) / (1 + 8 shape). */
    void DesignLowShelf() noexcept;
    void DesignHighShelf() noexcept;
    /** The cookbook peak with Q = (1 + 8 shape) / 2: gainDb at the centre frequency. */
    void DesignPeak() noexcept;
    /** gainDb and the amplitude 10^(gainDb / 40). */
    void SetGain(float decibels) noexcept;

    float ProcessSample(std::int32_t channel, float x) noexcept
    {
        const float y = b0 * x + b1 * x1[channel] + b2 * x2[channel] - (a1 * y1[channel] + a2 * y2[channel]);
        x2[channel] = x1[channel];
        x1[channel] = x;
        y2[channel] = y1[channel];
        y1[channel] = y;
        return y;
    }

    std::int32_t maxChannels = kMaxChannels;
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
    float omega = 0.0f;
    float frequency = 0.0f;
    float shape = 0.0f;
    float amplitude = 1.0f;
    float gainDb = 0.0f;

  private:
    /** omega, sine, cosine and k; the frequency is kept below half the rate, where the sections stay
        stable. */
    void Prepare(float& s, float& c, float& k) noexcept;
    /** 1 + 8 shape, the shape held in 0..1. */
    float Width() const noexcept;
};
} // namespace vyr
