/*
 * Filters loud bass through a saturating inductor by stepping the flux of each channel once per
 * sample. The public setters store targets and start per-channel ramps, Process picks a curve type
 * from the model index, and the templated channel loop solves for the flux step with Newton's
 * method. Each curve supplies a current, its integral and its slope, which must agree with one
 * another or the solve converges badly or to the wrong step. Flux, last step and ramps persist
 * between blocks, and nothing is processed until Prepare has stored a positive rate.
 */
#include "Vyr/Effects/AnalogFilters/InductorHighpass.h"

#include "Vyr/Effects/EffectHelpers.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// Rows follow the field order of InductorModel and share their index with kRLResistances. The
// exponent must stay odd: the current then changes sign with the flux, while its integral (n + 1)
// and slope (n - 1) use even powers. The tanh knee ratio must stay above 1, or the slope at zero
// flux is no longer positive.
constexpr std::array<InductorModel, InductorHighpass::kInductorCount> kRLInductors{{
    {0.85f, 2.33f, 5, 3.77e-5f, 150, 3.729882f, 0.04446879f, 1.0004902f},
    {1.49f, 2.82f, 5, 4.78e-5f, 150, 16.979733f, 0.06886432f, 1.0002034f},
    {0.7f, 7.0f, 5, 3.11e-5f, 150, 0.002263362f, 0.0022167915f, 1.001f},
    {0.7f, 3.5f, 5, 3.11e-5f, 150, 0.02243997f, 0.0087517f, 1.0040915f},
}};
constexpr std::array<double, InductorHighpass::kInductorCount> kRLResistances{330.9, 432.7, 2200.0, 2200.0};
constexpr double kRLTwoPi = 6.283185307179586;
/** The single-precision values of 1e-7 (the step that ends the solve) and 1e-6 (below which the mean
    current is taken at the step's midpoint). */
constexpr double kRLConverged = 1.0000000116860974e-7;
constexpr double kRLSmallStep = 9.999999974752427e-7;
// Bounds the work per sample. If the solve has not converged by then, the last step reached is
// used as it is.
constexpr int kRLMaxUpdates = 10;

double RLPower(double x, std::int32_t n) noexcept
{
    // Plain repeated multiplication keeps the sign of x for odd n, and n = 0 gives 1.
    double result = 1.0;
    for (std::int32_t k = 0; k < n; ++k)
        result *= x;
    return result;
}

/** ln cosh x without overflowing cosh. */
double RLLogCosh(double x) noexcept
{
    // Uses cosh x = e^a (1 + e^(-2a)) / 2 with a = |x|. At x = 0 the two ln 2 terms cancel to 0,
    // and at x = 1000, where cosh would overflow, the result is about 999.31.
    const double a = std::abs(x);
    return a + std::log1p(std::exp(-2.0 * a)) - 0.6931471805599453;
}

/** i = phi / L. */
struct RLLinearCurve
{
    explicit RLLinearCurve(const InductorModel& m) noexcept : inductance(m.inductance) {}
    double Current(double phi) const noexcept { return phi / inductance; }
    double Integral(double phi) const noexcept { return phi * phi / (2.0 * inductance); }
    double Slope(double) const noexcept { return 1.0 / inductance; }
    double inductance;
};

/** i = phi / (A_L N^2) + w^n / N with w = a phi / (N A_L): the odd power adds current as the flux grows. */
struct RLPowerLawCurve
{
    // Constants folded once per block. The integral and slope scales follow from integrating and
    // differentiating w^n / N in phi, so a change to the current must be carried into both. For
    // the first row A_L N^2 is 3.77e-5 * 22500 = 0.848, close to its listed inductance of 0.85.
    explicit RLPowerLawCurve(const InductorModel& m) noexcept
        : linear(static_cast<double>(m.inductanceFactor) * m.turns * m.turns),
          scale(m.a / (m.turns * static_cast<double>(m.inductanceFactor))), turns(m.turns),
          integralScale(m.inductanceFactor / ((m.n + 1) * static_cast<double>(m.a))),
          slopeScale(m.n * static_cast<double>(m.a) /
                     (static_cast<double>(m.turns) * m.turns * m.inductanceFactor)),
          n(m.n)
    {
    }
    double Current(double phi) const noexcept { return phi / linear + RLPower(scale * phi, n) / turns; }
    double Integral(double phi) const noexcept
    {
        return phi * phi / (2.0 * linear) + integralScale * RLPower(scale * phi, n + 1);
    }
    double Slope(double phi) const noexcept
    {
        // At zero flux the power term vanishes and 1 / (A_L N^2) remains, which is what
        // SettlingTime relies on.
        return 1.0 / linear + slopeScale * RLPower(scale * phi, n - 1);
    }
    double linear;
    double scale;
    double turns;
    double integralScale;
    double slopeScale;
    std::int32_t n;
};

/** i = (p / q) (phi / q - tanh(phi / (s q))): a large inductance at small flux (s near 1) that falls once
    the tanh saturates. */
struct RLTanhCurve
{
    // The knee is computed from the members q and s, so it must stay declared after them.
    explicit RLTanhCurve(const InductorModel& m) noexcept : p(m.p), q(m.q), s(m.s), knee(s * q) {}
    double Current(double phi) const noexcept { return p / q * (phi / q - std::tanh(phi / knee)); }
    double Integral(double phi) const noexcept
    {
        // Differentiating s ln cosh(phi / (s q)) gives tanh(phi / knee) / q, which is why s
        // multiplies the logarithm.
        return p * (phi * phi / (2.0 * q * q) - s * RLLogCosh(phi / knee));
    }
    double Slope(double phi) const noexcept
    {
        const double t = std::tanh(phi / knee);
        // With the third row this is about 0.46 at zero flux, an inductance near 2.17 H. Once the
        // tanh is flat it approaches p / q^2, about 461, or near 2.17 mH.
        return p / (q * q) * (1.0 - (1.0 - t * t) / s);
    }
    double p;
    double q;
    double s;
    double knee;
};
} // namespace

const std::array<InductorModel, InductorHighpass::kInductorCount>& InductorHighpass::Inductors() noexcept
{
    return kRLInductors;
}

const std::array<double, InductorHighpass::kInductorCount>& InductorHighpass::Resistances() noexcept
{
    return kRLResistances;
}

const InductorModel& InductorHighpass::Inductor() const noexcept
{
    // An index outside the table takes the nearest row: -1 reads the first and 7 the last.
    // Resistance clamps the same way, so the two always belong together.
    return kRLInductors[static_cast<std::size_t>(std::clamp(inductor, 0, kInductorCount - 1))];
}

double InductorHighpass::Resistance() const noexcept
{
    // The resistance enters at single precision.
    return static_cast<float>(
        kRLResistances[static_cast<std::size_t>(std::clamp(inductor, 0, kInductorCount - 1))]);
}

float InductorHighpass::HeldCutoff() const noexcept
{
    // At or below 0 the parallel resistance would vanish or turn negative, a pole at X = -R.
    return HeldInRange(cutoffTarget, kLowestCutoff, kHighestCutoff);
}

std::int32_t InductorHighpass::RampLength() const noexcept
{
    // In samples, since the ramps advance once per sample: 4800 at 48 kHz.
    return static_cast<std::int32_t>(0.1 * sampleRate);
}

void InductorHighpass::Prepare(double rate) noexcept
{
    sampleRate = rate;
    for (std::int32_t c = 0; c < kMaxChannels; ++c)
    {
        inputRamps[static_cast<std::size_t>(c)].SetImmediate(inputGainTarget);
        outputRamps[static_cast<std::size_t>(c)].SetImmediate(outputGainTarget);
        cutoffRamps[static_cast<std::size_t>(c)].SetImmediate(HeldCutoff());
    }
}

void InductorHighpass::SetInputGain(float gain) noexcept
{
    inputGainTarget = gain;
    // Without a rate there is no ramp length, so only the target is kept and Prepare later puts
    // the ramps on it.
    if (sampleRate > 0.0)
        for (LinearRamp& ramp : inputRamps)
            ramp.SetTarget(RampLength(), gain);
}

void InductorHighpass::SetOutputGain(float gain) noexcept
{
    outputGainTarget = gain;
    if (sampleRate > 0.0)
        for (LinearRamp& ramp : outputRamps)
            ramp.SetTarget(RampLength(), gain);
}

void InductorHighpass::SetCutoff(float hertz) noexcept
{
    // Stored as given, so a reader gets back the value that was set; only the ramps receive the
    // held one.
    cutoffTarget = hertz;
    if (!(sampleRate > 0.0))
        return;
    guess.fill(0.0);
    for (LinearRamp& ramp : cutoffRamps)
        ramp.SetTarget(RampLength(), HeldCutoff());
}

void InductorHighpass::ResetChannels() noexcept
{
    guess.fill(0.0);
    flux.fill(0.0);
}

template <class Curve>
void InductorHighpass::ProcessChannel(std::int32_t channel, float* samples, std::uint32_t frames) noexcept
{
    // The curve is a template argument, so the choice of model is made once per channel and block
    // rather than inside the solve.
    const auto c = static_cast<std::size_t>(channel);
    const InductorModel& row = Inductor();
    const Curve curve(row);
    const double resistance = Resistance();
    const double inductance = row.inductance;
    const double fs = sampleRate;
    LinearRamp& cutoffRamp = cutoffRamps[c];
    LinearRamp& inputRamp = inputRamps[c];
    LinearRamp& outputRamp = outputRamps[c];
    double phi = flux[c];
    double step = guess[c];
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // The reactance uses the listed inductance whatever the curve. With 0.7 H and 2200 ohms, a
        // cutoff of 500 Hz gives x = 2199 and rEff = 1100, which puts the small-signal corner near
        // 250 Hz.
        const double x = kRLTwoPi * static_cast<double>(cutoffRamp.GetValue()) * inductance;
        const double rEff = resistance * x / (resistance + x);
        const auto v = static_cast<double>(inputRamp.GetValue() * samples[i]);
        // The integral at the old flux does not change during the solve, so it is taken once per
        // sample.
        const double integral0 = curve.Integral(phi);
        double update = 1.0;
        for (int k = 0; k < kRLMaxUpdates && std::abs(update) > kRLConverged; ++k)
        {
            double mean;
            double meanSlope;
            if (std::abs(step) >= kRLSmallStep)
            {
                // Mean current over the step, and below it the derivative of that mean with
                // respect to the step. Both divide by the step, so tiny steps would lose their
                // digits to cancellation and go to the midpoint form instead.
                mean = (curve.Integral(phi + step) - integral0) / step;
                meanSlope = (curve.Current(phi + step) - mean) / step;
            }
            else
            {
                mean = curve.Current(phi + 0.5 * step);
                meanSlope = 0.5 * curve.Slope(phi + 0.5 * step);
            }
            // Residual over its negated derivative. The current rises with flux in all three
            // curves, so the slope term adds to fs instead of cancelling it. For the straight
            // curve the mean is linear in the step, and one update solves it bar rounding.
            update = (v - fs * step - rEff * mean) / (fs + rEff * meanSlope);
            step += update;
        }
        phi += step;
        // The voltage across an inductor is the rate of change of its flux, hence step times fs.
        // The input sample was already read into v, so it can be overwritten.
        samples[i] = static_cast<float>(static_cast<double>(outputRamp.GetValue()) * step * fs);
        cutoffRamp.Advance(1);
        inputRamp.Advance(1);
        outputRamp.Advance(1);
    }
    flux[c] = phi;
    guess[c] = step;
}

void InductorHighpass::Process(float* const* channels, std::uint32_t frames,
                               std::int32_t channelCount) noexcept
{
    if (!(sampleRate > 0.0))
        return;
    const std::int32_t count = std::clamp(channelCount, 0, kMaxChannels);
    for (std::int32_t c = 0; c < count; ++c)
    {
        // An unknown model returns before flux or ramps move, so they resume from where they
        // stood.
        switch (model)
        {
        case kLinear:
            ProcessChannel<RLLinearCurve>(c, channels[c], frames);
            break;
        case kPowerLaw:
            ProcessChannel<RLPowerLawCurve>(c, channels[c], frames);
            break;
        case kTanh:
            ProcessChannel<RLTanhCurve>(c, channels[c], frames);
            break;
        default:
            return;
        }
    }
}

double InductorHighpass::SettlingTime() const noexcept
{
    if (!(sampleRate > 0.0))
        return 0.0;
    const InductorModel& row = Inductor();
    double slope = 0.0;
    switch (model)
    {
    case kLinear:
        slope = RLLinearCurve(row).Slope(0.0);
        break;
    case kPowerLaw:
        slope = RLPowerLawCurve(row).Slope(0.0);
        break;
    case kTanh:
        slope = RLTanhCurve(row).Slope(0.0);
        break;
    default:
        return 0.0;
    }
    // Channel 0 stands for all: every ramp gets the same targets, and channel 0 is processed
    // whenever any channel is. The lower of current and target cutoff gives the longer time.
    const double cutoff = std::min(cutoffRamps[0].GetValue(), HeldCutoff());
    const double x = kRLTwoPi * cutoff * row.inductance;
    const double resistance = Resistance();
    const double rEff = resistance * x / (resistance + x);
    // With the straight curve at 0.7 H, 2200 ohms and 1 Hz, rEff is about 4.39 and the result
    // about 0.16 s.
    return slope > 0.0 && rEff > 0.0 ? 1.0 / (rEff * slope) : 0.0;
}
} // namespace vyr
