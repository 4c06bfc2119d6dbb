#pragma once

namespace vyr
{
/*  Saw, triangle and square with reduced aliasing by the second-order differentiated-polynomial-waveform
    method: a parabola of the phase (arcs of alternating sign for the triangle) is differentiated over two
    samples and scaled, so the output stands one sample behind the phase. One sample per Next; phases in
    cycles, 0 <= phase < 1.

    The scale grows as rate / frequency, so a frequency near 0 would turn the waveform into loud noise and
    then into infinities: every frequency is floored at kMinimumFrequency. When the frequency changes between
    samples (the drum sets it before each one), the two-sample difference spans one step at the old
    increment and one at the new: it is divided by the sum of the two, not by twice the new one, so a fast
    downward sweep does not blow the old steps up by the new, larger scale. At a steady frequency that is the
    plain scaled difference. Plain values, copied with the voice state that holds them.
    Threads: the audio thread of the voice. */

/** What the saw and the triangle share: the phase running at `PhasesPerPeriod` cycles per period, the
    increment and scale of the stored frequency and rate, and the differentiator's histories. */
template <int PhasesPerPeriod>
class DpwDifferentiator
{
  public:
    /** Hz: the lowest frequency the generators run at. */
    static constexpr float kMinimumFrequency = 0.5f;

    DpwDifferentiator(float hertz, float startPhase, float rate) noexcept;

    void SetSampleRate(float rate) noexcept;
    /** Keeps the phase and the histories: a change mid-period continues the waveform. */
    void SetFrequency(float hertz) noexcept;
    void ClearHistory() noexcept
    {
        history1 = history2 = 0.0f;
        previousIncrement = increment;
    }

    float sampleRate;
    float frequency;
    float phase;
    /** PhasesPerPeriod x frequency / rate. */
    float increment = 0.0f;
    /** rate / (4 PhasesPerPeriod frequency). */
    float scale = 0.0f;
    float history1 = 0.0f;
    float history2 = 0.0f;
    /** The increment of the step before the last. */
    float previousIncrement = 0.0f;

  protected:
    /** The scaled two-sample difference of the new value against the histories, which then move on. */
    float Differentiate(float value) noexcept;

  private:
    void Derive() noexcept;
};

extern template class DpwDifferentiator<1>;
extern template class DpwDifferentiator<2>;

class DpwSaw : public DpwDifferentiator<1>
{
  public:
    using DpwDifferentiator::DpwDifferentiator;
    /** A saw from -1 to +1 once per period; the first two samples after the histories were cleared carry
        the difference against zero (about rate / (8 frequency)). */
    float Next() noexcept;
};

class DpwTri : public DpwDifferentiator<2>
{
  public:
    using DpwDifferentiator::DpwDifferentiator;
    /** A triangle from +1 down to -1 and back; starts near 0.5 and 1 from phase 0, without a transient.
        Each phase cycle is one arc, half a period. */
    float Next() noexcept;

    float polarity = 1.0f;
};

/** Two saws a width apart, subtracted: with width 0.5 a square, -1 through the first half period. */
class DpwPulse
{
  public:
    DpwPulse(float frequency, float phase, float sampleRate, float width) noexcept;

    void SetSampleRate(float rate) noexcept;
    void SetFrequency(float hertz) noexcept;
    float Next() noexcept { return sawA.Next() - sawB.Next(); }
    void ClearHistory() noexcept
    {
        sawA.ClearHistory();
        sawB.ClearHistory();
    }

    float width;
    DpwSaw sawA;
    DpwSaw sawB;
};
} // namespace vyr
