#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  One channel of the 4023-type filter, in volts: an input coupling low-pass (its complement feeds the
    circuit, 56 dB down), two OTA integrators with the diode-limited resonance network between them, solved
   per sample by Newton's method on the trapezoidal step, and an output high-pass. The OTAs saturate through
   tanh or stay linear; the op-amps' rails hold the integrators within 15 V or not. A plain value, double
    precision. */
struct ARP4023Circuit
{
    /** Op-amp rails, volts. */
    static constexpr double kRail = 15.0;
    static constexpr std::int32_t kMaxIterations = 10;
    static constexpr double kTolerance = 1e-6;

    /** The resonance table's row for a resonance value; the value is held in 0..1 (no number: 0), so the row
        is 0..93. */
    static std::size_t ResonanceRow(float q) noexcept;

    /** Coefficients for a cutoff (Hz, kept below half the working rate by the caller), a resonance row and
        output high-pass position (0..1) at the working rate `rate` (the base rate times the oversampling). */
    void SetCoefficients(double cutoffHz, std::size_t row, double highPassPosition, double rate) noexcept;
    /** Seconds the input coupling and the output high-pass at `highPassPosition` take to settle by `nepers`
        after the input stops (their slowest poles). */
    static double SettleSeconds(double highPassPosition, double nepers) noexcept;
    /** The magnitude of the slowest pole of the small-signal circuit per working sample, the resonance
        network linearised at 0 V: 1 or more where it oscillates by itself. */
    double SlowestPole() const noexcept;
    /** Integrators, coupling and output high-pass silent; coefficients stay. */
    void Clear() noexcept;
    /** In place over n samples at the working rate (volts in, volts out). */
    void Process(float* samples, std::size_t n) noexcept;

    bool opaSaturation = true;
    bool otaSaturation = true;
    bool altOutput = false;
    double cutoff = 1000.0;
    double highPass = 0.0;
    /** Integrator outputs, volts. */
    double s0 = 0.0;
    double s1 = 0.0;
    /** The linear model's matrices for the new and the old state (row-major). */
    double newMatrix[4] = {};
    double oldMatrix[4] = {};
    std::size_t resonanceRow = 0;
    double linearGain = 0.0;
    double otaGain = 0.0;
    OnePoleFilter coupling;
    BiquadState postHighPass;

  private:
    template <bool Ota, bool Opa> void Solve(float* samples, std::size_t n) noexcept;
};
} // namespace vyr
