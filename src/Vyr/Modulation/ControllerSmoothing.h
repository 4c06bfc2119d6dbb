#pragma once

namespace vyr
{
/*  The one-pole glide that sources following a value (MIDI controllers, macros) share, so that a step never
    clicks: about 9 ms to 1 - 1/e of a step at any sample rate. Per frame the value moves by perFrame of what
    is left; a whole 32-frame sub-block moves it by perSubBlock, which is 32 frames of the same recursion.

    Threads: any. */
struct ControllerSmoothing
{
    float perFrame = 0.0f;
    float perSubBlock = 0.0f;

    /** The two coefficients for the rate; a rate of 0 or less gives a glide that never moves. */
    static ControllerSmoothing ForSampleRate(double sampleRate) noexcept;

    /** Whether a remaining step is too small to be worth another sub-block. */
    bool IsSettled(float current, float target) const noexcept;
};
} // namespace vyr
