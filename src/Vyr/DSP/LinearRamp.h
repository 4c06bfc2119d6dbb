#pragma once

#include <cstdint>

namespace vyr
{
/*  A control value that travels in a straight line to a target over a number of samples and then holds it:
    the engine's tool for click-free gain, pan and parameter changes. A plain value type embedded in element
    states and voice contexts; copying it copies the running ramp.

    The value at a position is start + (position x (target - start)) / length, in single precision in that
    order, except that a finished ramp (position = length) holds the target itself: rounding in that formula
    could otherwise leave a held value an ulp or more away from the target for good.

    Threads: the thread that renders its owner (the audio thread). No lock, no allocation. */
class LinearRamp
{
  public:
    explicit LinearRamp(float initialValue = 0.0f) noexcept : start(initialValue), target(initialValue) {}

    /** Jumps to `value`; a running ramp is dropped. */
    void SetImmediate(float value) noexcept
    {
        start = value;
        target = value;
        length = 0;
        position = 0;
    }

    /** Starts a ramp of `numSamples` from the current value to `newTarget`. A length of 0 or less, or a
        target equal to the current value (a NaN on either side counts as equal), jumps instead. A ramp
        under way restarts from the value it has reached, with the full new length. */
    void SetTarget(int numSamples, float newTarget) noexcept
    {
        const float current = GetValue();
        if (numSamples > 0 && (current < newTarget || current > newTarget))
        {
            start = current;
            target = newTarget;
            length = numSamples;
            position = 0;
        }
        else
            SetImmediate(newTarget);
    }

    float GetValue() const noexcept { return ValueAt(position); }

    /** Moves up to `numSamples` forward (never past the end; nothing for 0 or less) and returns the value
        reached. */
    float Advance(int numSamples) noexcept
    {
        const int step = Step(numSamples);
        if (step > 0)
            position += step;
        return GetValue();
    }

    /** The value Advance(numSamples) would return, without moving. */
    float PeekAhead(int numSamples) const noexcept
    {
        const int step = Step(numSamples);
        return ValueAt(step > 0 ? position + step : position);
    }

    /** Writes the next `numSamples` values (the first is the current value) and moves past them. After the
        ramp the target is written. */
    void Render(float* destination, std::uint32_t numSamples) noexcept;

    bool IsRamping() const noexcept { return position < length; }
    float GetTarget() const noexcept { return target; }
    int GetLength() const noexcept { return length; }
    int GetPosition() const noexcept { return position; }

  private:
    int Step(int numSamples) const noexcept
    {
        const int remaining = length - position;
        return numSamples < remaining ? numSamples : remaining;
    }

    float ValueAt(int at) const noexcept
    {
        if (at >= length)
            return target;
        return start + (static_cast<float>(at) * (target - start)) / static_cast<float>(length);
    }

    float start;
    float target;
    std::int32_t length = 0;
    std::int32_t position = 0;
};
} // namespace vyr
