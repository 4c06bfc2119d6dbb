#pragma once

#include "Vyr/DSP/LinearRamp.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** One inductor: its inductance, the power-law saturation ("Model C": coefficient a, exponent n, inductance
    factor A_L per turn squared, turns N) and the tanh saturation ("Model I": current scale p, flux scale q,
    knee ratio s). */
struct InductorModel
{
    float inductance;
    float a;
    std::int32_t n;
    float inductanceFactor;
    std::int32_t turns;
    float p;
    float q;
    float s;
};

/*  A first-order RL high-pass whose inductor saturates: the input voltage drives a resistance into an
    inductor to ground, and the output is the inductor's voltage. Each sample's flux step solves
        v - fs D - R_eff (I(phi + D) - I(phi)) / D = 0
    by Newton's method (at most 10 updates), I being the antiderivative of the inductor's current in its
    flux, so the curve is integrated over the step. R_eff is the inductor's fixed resistance in parallel with
    2 pi f L, which caps the corner below the cutoff f. Gains and cutoff glide over 0.1 s per channel.
    A plain value: copying it copies the flux, the guesses and the ramps. Threads: whoever owns it; no
    allocation. */
class InductorHighpass
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;
    /** Curves ("Model"): straight, power law, tanh. */
    static constexpr std::int32_t kLinear = 0;
    static constexpr std::int32_t kPowerLaw = 1;
    static constexpr std::int32_t kTanh = 2;
    static constexpr std::int32_t kInductorCount = 4;
    static constexpr float kLowestCutoff = 1.0f;
    static constexpr float kHighestCutoff = 500.0f;

    /** The inductors ("Custom 1", "Custom 2", "Fasel Red", "Fasel Yellow") and their fixed resistances. */
    static const std::array<InductorModel, kInductorCount>& Inductors() noexcept;
    static const std::array<double, kInductorCount>& Resistances() noexcept;

    /** Stores the rate and sets every ramp at once to its target; flux and guesses stay. */
    void Prepare(double rate) noexcept;
    /** Linear gains before and after the circuit: once prepared, each channel glides to it over 0.1 s. */
    void SetInputGain(float gain) noexcept;
    void SetOutputGain(float gain) noexcept;
    /** The cutoff in Hz (held in 1..500 where used): once prepared, each channel glides to it over 0.1 s and
       starts its next solve from a zero step. */
    void SetCutoff(float hertz) noexcept;
    /** Zero flux and guesses on every channel; the ramps stay. */
    void ResetChannels() noexcept;
    /** In place on up to 12 channels; a curve outside 0..2, or no rate yet, leaves the audio as it is. */
    void Process(float* const* channels, std::uint32_t frames, std::int32_t channelCount) noexcept;
    /** Seconds the stored flux takes to fall by e at small levels, at the lowest cutoff the ramps are on or
        heading for: L / R_eff with L the curve's inductance at zero flux. 0 without a rate. */
    double SettlingTime() const noexcept;
    /** The inductor in use: the index held within the table. */
    const InductorModel& Inductor() const noexcept;
    double Resistance() const noexcept;

    std::int32_t model = kPowerLaw;
    std::int32_t inductor = 2;
    float inputGainTarget = 1.0f;
    float outputGainTarget = 1.0f;
    float cutoffTarget = 1.0f;
    double sampleRate = 0.0;
    std::array<double, kMaxChannels> flux{};
    /** The previous sample's flux step: where the next solve starts. */
    std::array<double, kMaxChannels> guess{};
    std::array<LinearRamp, kMaxChannels> cutoffRamps;
    std::array<LinearRamp, kMaxChannels> inputRamps;
    std::array<LinearRamp, kMaxChannels> outputRamps;

  private:
    template <class Curve>
    void ProcessChannel(std::int32_t channel, float* samples, std::uint32_t frames) noexcept;
    std::int32_t RampLength() const noexcept;
    float HeldCutoff() const noexcept;
};
} // namespace vyr
