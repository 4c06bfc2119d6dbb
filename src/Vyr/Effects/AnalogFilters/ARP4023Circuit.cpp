/*
 * Solves a nonlinear two-pole circuit one sample at a time and filters the result through an
 * output high-pass. SetCoefficients turns cutoff, resonance row and high-pass position into gains
 * and matrices; it has to run before Process or SlowestPole, since a new circuit holds zeros.
 * Process picks one of four Solve variants from the two saturation switches, and Solve carries the
 * integrators and the coupling filter from call to call. SlowestPole and SettleSeconds describe
 * the decay of the same circuit without running it.
 */
#include "Vyr/Effects/AnalogFilters/ARP4023Circuit.h"

#include "Vyr/DSP/ARP4023DiodeTable.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The input attenuation, 10^-2.8 (-56 dB). */
constexpr double kInputScale = 0.001584893192461114;
/** The OTAs' input scale, 1 / 52 mV. */
constexpr double kOtaScale = 19.23076923076923;
/** The first OTA takes the second integrator through 1/620. */
constexpr double kFeedbackScale = 0.0016129032258064516;
// Weights of the first and second integrator at the second OTA's input.
constexpr double kFirstTap = 0.0066119057029021882;
constexpr double kSecondTap = 0.0016022388617695127;
// Gains per unit of the warped cutoff. The linear one is the OTA one times kOtaScale, 15.9234 *
// 19.2308 = 306.219, because tanh(x) is close to x for small x; the two must change together.
constexpr double kOtaGainPerU = 15.923402125500816;
constexpr double kLinearGainPerU = 306.2192716442465;
/** The coupling capacitor's corner. */
constexpr double kCouplingHz = 7.227088506579572;
constexpr double kSinglePi = 3.1415927410125732;

double Rail(double v) noexcept
{
    return std::clamp(v, -ARP4023Circuit::kRail, ARP4023Circuit::kRail);
}

/** The output high-pass's potentiometer, ohms: 1,001,800 at position 0 down to 1,800 at 1. */
double HighPassOhms(double position) noexcept
{
    // Interpolates on a log scale, so the halfway position gives the geometric mean: sqrt(1.001 *
    // 0.001) * 1e6 + 800, about 32,440 ohms.
    return std::exp((1.0 - position) * (std::log(1.001) - std::log(0.001)) + std::log(0.001)) * 1e6 + 800.0;
}
} // namespace

std::size_t ARP4023Circuit::ResonanceRow(float q) noexcept
{
    // The comparison sends a value that is no number to 0, so the cast to an index below stays
    // defined.
    const double held = q > 0.0f ? std::min(static_cast<double>(q), 1.0) : 0.0;
    // Two straight segments that meet at position 0.5, where the value is about 0.867; the upper
    // one is steeper. A value of 0.5 gives 0.288 and row 28, and 1 gives 0.933 and row 93.
    const double position =
        0.98 * held < 0.85 ? 0.5764705882352942 * held : 3.266666666666666 * held - 2.333333333333333;
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(0.0, 100.0 * position)), 93);
}

void ARP4023Circuit::SetCoefficients(double cutoffHz, std::size_t row, double highPassPosition,
                                     double rate) noexcept
{
    const double t = 1.0 / rate;
    cutoff = cutoffHz;
    resonanceRow = std::min<std::size_t>(row, 93);
    highPass = highPassPosition;
    coupling.c = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(kCouplingHz * t));

    // The output high-pass: a potentiometer from 1,001,800 ohms (0) down to 1,800 (1).
    const double r = HighPassOhms(highPassPosition);
    // SettleSeconds rebuilds this denominator from the same constants, so a change here has to be
    // made there as well.
    const double c = 5.0165e-10 * r;
    BiquadCoefficients design;
    BilinearTransform2Scaled(design, c, 0.0, 0.0, c, 6e-8 * r + 0.050165, 1.0, t);
    postHighPass.SetCoefficients(design);

    // The tangent makes up for the frequency warping of the trapezoidal step. For 1000 Hz at 48
    // kHz, u is about 0.1311, otaGain 2.087 and linearGain 40.14.
    const double u = 2.0 * std::tan(kSinglePi * cutoffHz * t);
    otaGain = kOtaGainPerU * u;
    linearGain = kLinearGainPerU * u;
    // These are half of kLinearGainPerU times kFeedbackScale, kFirstTap and kSecondTap. The half
    // comes from averaging old and new state, which is also why the terms appear with opposite
    // signs in the two matrices.
    const double a = 0.2469510255195536 * u;
    const double b = 1.0123464742615738 * u;
    const double d = 0.24531820862558334 * u;
    const double fresh[4] = {1.0, a, -b, 1.0 - d};
    const double old[4] = {1.0, -a, b, 1.0 + d};
    std::copy(fresh, fresh + 4, newMatrix);
    std::copy(old, old + 4, oldMatrix);
}

double ARP4023Circuit::SettleSeconds(double highPassPosition, double nepers) noexcept
{
    // The high-pass's denominator C s^2 + b s + 1: its slow pole is 2 / (b + sqrt(b^2 - 4C)), or b / 2C
    // for a complex pair.
    const double r = HighPassOhms(highPassPosition);
    const double c = 5.0165e-10 * r;
    const double b = 6e-8 * r + 0.050165;
    const double discriminant = b * b - 4.0 * c;
    const double slow = discriminant >= 0.0 ? 2.0 / (b + std::sqrt(discriminant)) : b / (2.0 * c);
    const double coupling = 2.0 * 3.141592653589793 * kCouplingHz;
    return nepers / slow + nepers / coupling;
}

double ARP4023Circuit::SlowestPole() const noexcept
{
    // y = A s with A = (N + G)^-1 (O - G), G adding half the network's gain at 0 V to the last entries.
    double slope = 0.0;
    ReadARP4023DiodeRow(ARP4023DiodeRow(resonanceRow), 0.0, slope);
    const double g = 0.5 * linearGain * slope;
    const double n00 = newMatrix[0], n01 = newMatrix[1], n10 = newMatrix[2], n11 = newMatrix[3] + g;
    const double o00 = oldMatrix[0], o01 = oldMatrix[1], o10 = oldMatrix[2], o11 = oldMatrix[3] - g;
    const double determinant = n00 * n11 - n01 * n10;
    // A matrix that cannot be inverted is reported as a pole of 1, which GetTailLength turns into
    // an endless tail.
    if (!(std::abs(determinant) > 0.0))
        return 1.0;
    const double a00 = (n11 * o00 - n01 * o10) / determinant;
    const double a01 = (n11 * o01 - n01 * o11) / determinant;
    const double a10 = (n00 * o10 - n10 * o00) / determinant;
    const double a11 = (n00 * o11 - n10 * o01) / determinant;
    const double trace = a00 + a11;
    const double product = a00 * a11 - a01 * a10;
    const double discriminant = trace * trace - 4.0 * product;
    // A complex pair has the magnitude sqrt(product): a trace of 1.9 and a product of 0.95 give a
    // discriminant of -0.19 and a pole of 0.975.
    if (discriminant < 0.0)
        return std::sqrt(std::max(product, 0.0));
    const double root = std::sqrt(discriminant);
    return std::max(std::abs(0.5 * (trace + root)), std::abs(0.5 * (trace - root)));
}

void ARP4023Circuit::Clear() noexcept
{
    s0 = s1 = 0.0;
    coupling.s = 0.0f;
    postHighPass.ResetState();
}

template <bool Ota, bool Opa> void ARP4023Circuit::Solve(float* samples, std::size_t n) noexcept
{
    const double* row = ARP4023DiodeRow(resonanceRow);
    const float couplingStep = 1.0f - coupling.c;
    float w = coupling.s;
    double x0 = s0;
    double x1 = s1;
    const double g = otaGain;
    const double gl = linearGain;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float v = samples[i];
        // The low-pass follows the slow part of the input, and subtracting it leaves what the
        // capacitor lets through, so a constant input fades to nothing.
        w = w + (v - w) * couplingStep;
        const double e = static_cast<double>(v - w) * kInputScale;
        // The linear model's old-state side is fixed over the iteration.
        const double rhs0 = oldMatrix[0] * x0 + oldMatrix[1] * x1 + gl * e;
        const double rhs1 = oldMatrix[2] * x0 + oldMatrix[3] * x1;
        // The previous state is the first guess; it lies close to the answer when the signal moves
        // little between samples.
        double y0 = x0;
        double y1 = x1;
        for (std::int32_t iteration = 0; iteration < kMaxIterations; ++iteration)
        {
            // The trapezoidal step evaluates the circuit at the mean of old and new state, so each
            // derivative below carries a factor of one half.
            const double m1 = 0.5 * (x1 + y1);
            double slope = 0.0;
            const double network = ReadARP4023DiodeRow(row, m1, slope);
            double f0, f1, j01, j10, j11;
            if constexpr (Ota)
            {
                const double m0 = 0.5 * (x0 + y0);
                const double t0 = std::tanh(kOtaScale * (kFeedbackScale * m1 - e));
                const double t1 = std::tanh(kOtaScale * (network - kFirstTap * m0 - kSecondTap * m1));
                f0 = y0 - x0 + g * t0;
                f1 = y1 - x1 + g * t1;
                // The derivative of tanh is 1 - tanh^2, which reuses the values already computed.
                const double d0 = g * (1.0 - t0 * t0) * kOtaScale;
                const double d1 = g * (1.0 - t1 * t1) * kOtaScale;
                j01 = d0 * (0.5 * kFeedbackScale);
                j10 = -d1 * (0.5 * kFirstTap);
                j11 = 1.0 + d1 * (0.5 * slope - 0.5 * kSecondTap);
            }
            else
            {
                f0 = y0 + newMatrix[1] * y1 - rhs0;
                f1 = newMatrix[2] * y0 + newMatrix[3] * y1 + gl * network - rhs1;
                j01 = newMatrix[1];
                j10 = newMatrix[2];
                j11 = newMatrix[3] + 0.5 * gl * slope;
            }
            // The Jacobian's first entry is 1 in both branches, so it is left out here and in the
            // inverse. The linear branch relies on newMatrix[0] being 1.
            const double determinant = j11 - j01 * j10;
            if (!(std::abs(determinant) > 0.0) || !std::isfinite(determinant))
                break;
            const double inverse = 1.0 / determinant;
            double next0 = y0 - (j11 * f0 - j01 * f1) * inverse;
            double next1 = y1 - (f1 - j10 * f0) * inverse;
            if constexpr (Opa)
            {
                // Clamping inside the iteration lets the other integrator settle against the
                // railed voltage. An integrator resting at 15 V also stops changing and so passes
                // the tolerance test.
                next0 = Rail(next0);
                next1 = Rail(next1);
            }
            // Leaves y0 and y1 at the last accepted guess, within the tolerance of the new one.
            // Without convergence the guess after kMaxIterations is used.
            if (std::abs(next0 - y0) < kTolerance && std::abs(next1 - y1) < kTolerance)
                break;
            y0 = next0;
            y1 = next1;
        }
        x0 = y0;
        x1 = y1;
        samples[i] = static_cast<float>(altOutput ? y0 : y1);
    }
    coupling.s = w;
    s0 = x0;
    s1 = x1;
}

void ARP4023Circuit::Process(float* samples, std::size_t n) noexcept
{
    if (otaSaturation)
    {
        if (opaSaturation)
            Solve<true, true>(samples, n);
        else
            Solve<true, false>(samples, n);
    }
    else if (opaSaturation)
        Solve<false, true>(samples, n);
    else
        Solve<false, false>(samples, n);
    // Runs for either output tap, at the working rate it was designed for.
    postHighPass.Process(samples, n);
}
} // namespace vyr
