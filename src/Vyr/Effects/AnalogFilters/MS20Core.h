#pragma once

#include <cstdint>

namespace vyr
{
/*  One channel of the 20-type filter circuit, in volts and double precision: two integrators, a low-pass and
   a high-pass injection point, and resonance feedback through an amplifier with a rational tanh curve. Each
    step is solved by the midpoint rule with Newton iterations, at twice the host rate (the input held). A
    plain value; both 20-type filters hold one per channel. */
struct MS20Core
{
    /** Feedback curve coefficients (a, b) for "ResonanceTrim" 0..1 (clamped), between the trim table's 11
        rows. */
    static void TrimCoefficients(double trim, double& a, double& b) noexcept;
    /** The [3/2] Pade form of tanh and its derivative. */
    static double Curve(double t) noexcept { return t * (27.0 + t * t) / (27.0 + 9.0 * t * t); }
    static double CurveSlope(double t) noexcept;

    /** Resonance, cutoff in Hz at the host rate fs, volts and trim into k, omega, V, a and b. */
    void SetCoefficients(double resonance, double cutoffHz, double sampleRate, double volts,
                         double trim) noexcept;
    /** Integrators, last solution and previous inputs to 0; coefficients stay. */
    void Clear() noexcept;
    /** One step's increments y0, y1 for the injections uA (low-pass) and uB (high-pass), from the last
        solution, within the tolerance or the iteration limit. */
    void Solve(double uA, double uB) noexcept;
    /** One host sample in volts: `oversampling` held steps, their outputs averaged. */
    double Step(double uA, double uB) noexcept;

    double volts = 1.0;
    double cutoff = 1000.0;
    double resonance = 0.5;
    double r1 = 8200.0;
    double r2 = 10000.0;
    double tolerance = 1e-6;
    std::int32_t iterationLimit = 20;
    std::int32_t oversampling = 2;
    double a = 2.087344;
    double b = 2.568901;
    double s0 = 0.0;
    double s1 = 0.0;
    double y0 = 0.0;
    double y1 = 0.0;
    double pA = 0.0;
    double pB = 0.0;
    double k = 0.0;
    double omega = 0.0;
};
} // namespace vyr
