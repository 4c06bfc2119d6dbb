/*
 * Runs a levelling amplifier sample by sample: a nonlinear side chain drives two optical-cell
 * states, whose resistance sets the gain applied to the audio. Prepare has to come first, because
 * it stores the rate and builds the matrices u and p. ProcessSample then refreshes the
 * cell-dependent matrix entries from the previous sample's states, refines the four port voltages
 * by Newton passes, advances the states, and sends the attenuated audio through the valve stage or
 * a tone filter before mixing. Setters that alter the side chain's network end in Reduce, which
 * rebuilds both matrices.
 */
#include "Vyr/Effects/Dynamics/LA2AModel.h"

#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// An entry names two ports, the lower first, and a sign. Ports 0 to 12 are external (seven states,
// two inputs, four nonlinear ports) and 13 to 26 are closed by the matrix in Reduce, so
// renumbering a port also means changing the indices used in z, closing, u and p.
constexpr std::array<LA2APortLink, 30> kSideChainLinks = {{
    {0, 11, 1},  {0, 12, 1},  {0, 22, -1}, {1, 12, -1}, {1, 23, 1},  {2, 12, -1},  {2, 23, 1},  {2, 24, -1},
    {3, 12, -1}, {3, 14, -1}, {3, 23, 1},  {3, 26, -1}, {4, 12, -1}, {4, 14, -1},  {4, 23, 1},  {4, 25, -1},
    {4, 26, -1}, {5, 10, -1}, {5, 15, -1}, {6, 10, -1}, {6, 16, -1}, {7, 19, -1},  {7, 20, -1}, {8, 23, -1},
    {9, 13, 1},  {11, 21, 1}, {17, 19, 1}, {18, 19, 1}, {18, 20, 1}, {20, 21, -1},
}};

constexpr double kLa2aCapacitors[5] = {3e-8, 2e-8, 1e-9, 1e-8, 5e-11};
// Charges in the order of the capacitors above: 2.60051625e-8 over 3e-8 puts about 0.867 V on the
// first. The two cell states have no entry here and start at zero.
constexpr double kLa2aRestCharges[5] = {2.60051625e-8, 1.6876522e-6, -1.97473415e-14, 2.73795857e-10,
                                        -2.145231e-12};
// Voltages of external ports 9 to 12. The first feeds the emitter curve and, at about 0.5, lies
// below the default threshold of 4, so the cell starts at its low light value; the last two are
// the triode's grid and plate voltages.
constexpr double kLa2aRestVoltages[4] = {0.4962979041230086, 1.004928350589861e-6, -0.8667480190973723,
                                         83.5465853497811};
constexpr double kLa2aRa = 100000.0;
constexpr double kLa2aPot = 1000000.0;
/** Undoes the input scale of 61.5 / 10. */
constexpr double kLa2aUnscale = 0.16260162601626016;

struct La2aCellRow
{
    double a;
    double b;
    double c;
    std::array<double, 28> weights;
};

// The row order is the index SelectCell takes. A c of 0.0, as in rows 1 and 5, removes the cross
// term from both rates in CellQuantities. Fields of a set without a column here keep their struct
// defaults.
constexpr La2aCellRow kLa2aCellRows[LA2AModel::kCellSets] = {
    {3859.159004, 187233.3876, 486527.8706, {1.108769e-04,  -3.901598e-05, 8.929498e-06,  -3.761833e-06,
                                             1.008656e-06,  -5.087456e-07, 8.586709e-08,  -7.981351e-08,
                                             -6.422942e-09, -1.884760e-08, -8.110513e-09, -5.723483e-09,
                                             3.301078e-09,  3.376573e-08,  1.541372e-07,  5.913110e-07,
                                             2.027219e-06,  6.412991e-06,  1.789287e-05,  3.871517e-05,
                                             5.269999e-05,  3.443183e-05,  -1.100198e-06, -1.986027e-05,
                                             -1.932348e-05, -1.262032e-05, -6.593061e-06, -1.599401e-05}},
    {20422.88115, 407291.9451, 0.0, {1.392368e-05,  -4.889136e-06, 1.114991e-06,  -4.699920e-07,
                                     1.257420e-07,  -6.359273e-08, 1.065757e-08,  -1.000904e-08,
                                     -8.455568e-10, -2.386829e-09, -9.698372e-10, -1.171582e-10,
                                     4.054089e-09,  2.334042e-08,  1.052005e-07,  3.867921e-07,
                                     1.049548e-06,  2.019518e-06,  2.921092e-06,  3.205388e-06,
                                     2.446843e-06,  1.151202e-06,  3.097212e-07,  1.815125e-07,
                                     4.455735e-07,  7.504553e-07,  1.143413e-06,  -6.409664e-06}},
    {37885.98734, 253643.2324, 4200.732807, {1.126821e-05,  -3.967796e-06, 9.090949e-07,  -3.829444e-07,
                                             1.027177e-07,  -5.181117e-08, 8.715572e-09,  -8.172754e-09,
                                             -7.197478e-10, -2.008721e-09, -8.879413e-10, -3.236341e-10,
                                             2.814405e-09,  1.774838e-08,  8.984860e-08,  3.951571e-07,
                                             1.442711e-06,  3.822941e-06,  6.600841e-06,  6.772477e-06,
                                             2.278550e-06,  -3.369979e-06, -5.145296e-06, -3.825222e-06,
                                             -2.192403e-06, -1.160986e-06, -6.692964e-07, 2.812541e-06}},
    {5414.250168, 28097.32376, 43172.53988, {2.166234e-06,  -7.627208e-07, 1.747296e-07,  -7.360494e-08,
                                             1.974065e-08,  -9.959470e-09, 1.673698e-09,  -1.572389e-09,
                                             -1.409231e-10, -3.917842e-10, -1.939618e-10, -1.638874e-10,
                                             5.512858e-11,  1.263087e-09,  8.469822e-09,  4.771491e-08,
                                             2.323509e-07,  8.689750e-07,  2.006413e-06,  1.834667e-06,
                                             -3.258813e-07, -1.519708e-06, -1.155912e-06, -6.000358e-07,
                                             -2.845293e-07, -1.410348e-07, -8.782847e-08, 6.286375e-07}},
    {12040.90355, 103425.9631, 196273.0900, {4.153244e-05,  -1.465053e-05, 3.366730e-06,  -1.417420e-06,
                                             3.810045e-07,  -1.915790e-07, 3.260477e-08,  -2.991122e-08,
                                             -2.164076e-09, -6.625727e-09, -1.982700e-09, 3.167282e-10,
                                             6.561013e-09,  2.158497e-08,  6.113679e-08,  1.634714e-07,
                                             4.170697e-07,  1.003093e-06,  2.238333e-06,  4.569104e-06,
                                             8.332693e-06,  1.287904e-05,  1.534114e-05,  1.195985e-05,
                                             3.107996e-06,  -5.553785e-06, -9.754448e-06, -1.579848e-05}},
    {22425.97490, 129269.0186, 0.0, {8.932037e-06,  -3.135963e-06, 7.150061e-07,  -3.014068e-07,
                                     8.062125e-08,  -4.079006e-08, 6.824092e-09,  -6.434576e-09,
                                     -5.588078e-10, -1.585941e-09, -7.329828e-10, -6.668836e-10,
                                     6.901742e-10,  7.751732e-09,  5.936227e-08,  3.231042e-07,
                                     1.285391e-06,  2.699445e-06,  2.578217e-06,  9.097063e-07,
                                     -1.582137e-07, -1.846223e-07, 1.264995e-07,  4.016656e-07,
                                     5.986985e-07,  7.151127e-07,  8.839494e-07,  -4.001246e-06}},
    {17345.17530, 75767.19871, 17406.30720, {1.885963e-05,  -6.622067e-06, 1.510106e-06,  -6.365328e-07,
                                             1.703090e-07,  -8.611031e-08, 1.445851e-08,  -1.351879e-08,
                                             -1.080715e-09, -3.113053e-09, -1.083695e-09, 3.752510e-11,
                                             3.930788e-09,  1.640955e-08,  5.760979e-08,  1.829951e-07,
                                             5.123720e-07,  1.198303e-06,  2.246632e-06,  3.394432e-06,
                                             4.216830e-06,  4.213503e-06,  3.209966e-06,  1.826591e-06,
                                             9.482401e-07,  7.512331e-07,  1.247264e-06,  -1.084249e-05}},
};

std::array<LA2ACellParameters, LA2AModel::kCellSets> BuildLa2aCellSets() noexcept
{
    std::array<LA2ACellParameters, LA2AModel::kCellSets> sets{};
    for (int s = 0; s < LA2AModel::kCellSets; ++s)
    {
        LA2ACellParameters& set = sets[static_cast<std::size_t>(s)];
        set.a = kLa2aCellRows[s].a;
        set.b = kLa2aCellRows[s].b;
        set.c = kLa2aCellRows[s].c;
        set.weights = kLa2aCellRows[s].weights;
        // Knots are evenly spaced in logarithm, 18 to a decade: k = 0 gives 1, k = 18 gives 10 and
        // k = 27 about 31.6.
        for (int k = 0; k < 28; ++k)
            set.knots[static_cast<std::size_t>(k)] = std::pow(10.0, k / 18.0);
        // The low value is the sum at the threshold, so that the curve is continuous there.
        set.low = 0.0;
        // Knots and weights must be filled by now. Emitter compares with >=, so the threshold
        // itself takes the summing branch instead of returning low.
        set.low = set.Emitter(set.threshold);
    }
    return sets;
}

// Division by d brings the leading denominator coefficient to 1, which RunLa2aFilter takes for
// granted, as it does no division.
void DesignLa2aFilter(BiquadStateDouble& filter, double b0, double b1, double b2, double a1, double a2,
                      double d) noexcept
{
    BiquadCoefficients c;
    c.b0 = b0 / d;
    c.b1 = b1 / d;
    c.b2 = b2 / d;
    c.a1 = a1 / d;
    c.a2 = a2 / d;
    filter.SetCoefficients(c);
}

/** Transposed direct form II, in double precision. */
double RunLa2aFilter(BiquadStateDouble& f, double in) noexcept
{
    const BiquadCoefficients& c = f.coefficients;
    const double out = c.b0 * in + f.s1;
    // s1 is updated before s2 because it needs the s2 left by the previous sample.
    f.s1 = c.b1 * in + f.s2 - c.a1 * out;
    f.s2 = c.b2 * in - c.a2 * out;
    return out;
}
} // namespace

double LA2ACellParameters::Emitter(double magnitude) const noexcept
{
    // Written as a negated comparison so that a NaN also yields low.
    if (!(magnitude >= threshold))
        return low;
    double sum = 0.0;
    for (std::size_t k = 0; k < knots.size(); ++k)
    {
        // Far from its knot a term is nearly |t|, a V whose corner is rounded over width:
        // magnitude 4 and knot 1 give t = 30 and a root of 30.017.
        const double t = (magnitude - knots[k]) / width;
        sum += weights[k] * std::sqrt(t * t + 1.0);
    }
    return sum;
}

const std::array<LA2ACellParameters, LA2AModel::kCellSets>& LA2AModel::CellSets() noexcept
{
    static const std::array<LA2ACellParameters, kCellSets> sets = BuildLa2aCellSets();
    return sets;
}

const LA2AMatrix<LA2AModel::kPorts, LA2AModel::kPorts>& LA2AModel::Interconnection() noexcept
{
    static const LA2AMatrix<kPorts, kPorts> m = BuildInterconnection<kPorts>(kSideChainLinks);
    return m;
}

void LA2AModel::BuildTables() noexcept
{
    // The returned references are dropped; the calls count because they construct the
    // function-local statics now, not in the middle of later processing.
    CellSets();
    Interconnection();
    LA2AOutputStage::Interconnection();
}

// The port voltages are set here because Reset leaves them alone. Until Prepare runs, fs is 0 and
// no network has been reduced.
LA2AModel::LA2AModel() noexcept
{
    cell = CellSets()[static_cast<std::size_t>(cellIndex)];
    for (int k = 0; k < 4; ++k)
        v(k) = kLa2aRestVoltages[k];
    Reset();
}

void LA2AModel::Reset() noexcept
{
    for (int k = 0; k < 5; ++k)
        x(k) = kLa2aRestCharges[k];
    x(5) = 0.0;
    x(6) = 0.0;
    // CellQuantities reads these copies, not x, so they must go back to zero together with states
    // 5 and 6.
    copyA = 0.0;
    copyB = 0.0;
}

void LA2AModel::RestoreRest() noexcept
{
    Reset();
    for (int k = 0; k < 4; ++k)
        v(k) = kLa2aRestVoltages[k];
    z.setZero();
    lastGainReduction = 1.0;
    stage.RestoreRest();
    toneA.ResetState();
    toneB.ResetState();
    meter.ResetState();
    // The ramp jumps to the stored drive, which ends a fade in progress.
    driveRamp.SetImmediate(static_cast<float>(drive));
}

bool LA2AModel::IsFinite() const noexcept
{
    // Testing a sum covers both memories of a filter: a NaN or infinity in either makes it
    // non-finite, and opposite infinities add up to NaN.
    return x.allFinite() && v.allFinite() && stage.IsFinite() && std::isfinite(toneA.s1 + toneA.s2) &&
           std::isfinite(toneB.s1 + toneB.s2) && std::isfinite(meter.s1 + meter.s2);
}

void LA2AModel::Prepare(float sampleRate) noexcept
{
    const double t = sampleRate;
    fs = t;
    // Stored before stage.Rebuild, which discretises with this rate.
    stage.sampleRate = t;
    RebuildSideChain();
    stage.Rebuild();
    // The filters below have the bilinear-transform form, in which s² + bs + c becomes 4t² + 2bt +
    // c, 2c - 8t² and 4t² - 2bt + c. The numerator of toneA sums to zero, so it blocks DC; for
    // meter both sums are about 1421.2, a DC gain of 1.
    const double tt = t * t;
    const double dA = 4.0 * tt + 377016.251172004 * t + 2368705.05626145;
    DesignLa2aFilter(toneA, 1280.0 * tt + 80424771.9318987 * t, -2560.0 * tt,
                     1280.0 * tt - 80424771.9318987 * t, 4737410.11252289 - 8.0 * tt,
                     4.0 * tt - 377016.251172004 * t + 2368705.05626145, dA);
    const double dB = 4.0 * tt + 301655.726597692 * t + 4737410.11252289;
    DesignLa2aFilter(toneB, 64000000.0 * t + 201061929.829747, 402123859.659494,
                     201061929.829747 - 64000000.0 * t, 9474820.22504578 - 8.0 * tt,
                     4.0 * tt - 301655.726597692 * t + 4737410.11252289, dB);
    driveRamp.SetImmediate(static_cast<float>(drive));
    const double dM = 4.0 * tt + 62.8318530717959 * t + 355.305758439217;
    DesignLa2aFilter(meter, 355.305758439217, 710.611516878434, 355.305758439217, 710.611516878434 - 8.0 * tt,
                     4.0 * tt - 62.8318530717959 * t + 355.305758439217, dM);
    Reset();
}

void LA2AModel::SetPeakReduction(double value) noexcept
{
    position = value;
    UpdateControls();
}

void LA2AModel::SetPresence(double ohms) noexcept
{
    presence = ohms;
    UpdateControls();
}

void LA2AModel::SetLimit(double value) noexcept
{
    limit = value;
    // UpdateControls alone would not be enough, since the limit enters through closing(6), which
    // only RebuildSideChain writes.
    RebuildSideChain();
}

void LA2AModel::SetDrive(double linear) noexcept
{
    drive = linear;
    // With a known rate the change is spread over a tenth of a second, 4800 samples at 48 kHz.
    // Before Prepare there is no rate to count with, so the value applies at once.
    if (fs > 0.0)
        driveRamp.SetTarget(static_cast<int>(0.1 * fs), static_cast<float>(linear));
    else
        driveRamp.SetImmediate(static_cast<float>(linear));
}

void LA2AModel::SetTreble(bool on, double capacitance) noexcept
{
    treble = on;
    // The capacitance shapes the valve stage, while the flag picks the tone filter used when that
    // stage is off. Rebuild divides by the capacitance, so it must not be zero.
    stage.trebleCapacitor = capacitance;
    stage.Rebuild();
}

void LA2AModel::SelectCell(int index) noexcept
{
    cellIndex = index;
    if (index >= 0 && index < kCellSets)
        cell = CellSets()[static_cast<std::size_t>(index)];
    // Reset comes before the rebuild so that the new closing values are computed from cleared cell
    // states rather than those of the former cell.
    Reset();
    RebuildSideChain();
}

// The cell's resistance: the photoconductance path in series with rs, all in parallel with rp. In
// the dark, 1e-16 keeps 1 / g finite and the result is practically rp, 150000. States adding up to
// 0.001 give 1000 + 10 = 1010 in parallel with 150000, about 1003.
double LA2AModel::PathValue(double xA, double xB) const noexcept
{
    const double g = cell.kA * xA + cell.kB * xB + 1e-16;
    const double rph = 1.0 / g + cell.rs;
    return rph * cell.rp / (cell.rp + 1e-16 + rph);
}

// The decay rates depend on the states themselves, so they are taken from the previous sample's
// copies and held for one step, which keeps that step linear in the states. For the default cell
// at rest, eA is 12040.9 * 0.0005, about 6.02, and eB is 0.
void LA2AModel::CellQuantities(double& eA, double& eB, double& rho) const noexcept
{
    const double r = responsiveness;
    eA = r * (cell.c * copyB + cell.a * (copyA + cell.delta - copyB));
    eB = r * (cell.c * copyA + cell.b * (copyB - copyA));
    rho = PathValue(copyA, copyB);
}

void LA2AModel::RebuildSideChain() noexcept
{
    double eA = 0.0;
    double eB = 0.0;
    double rho = 0.0;
    CellQuantities(eA, eB, rho);
    // Indexed by port less the 13 external ports; the coupled pair (13, 14) is constant.
    closing.setZero();
    closing(2) = eA;
    closing(3) = eB;
    closing(4) = rho;
    // Ports are closed either by a resistance, like this one, or by a conductance, like the
    // reciprocals below; a changed component has to be entered in the form its port uses.
    closing(5) = kLa2aRa;
    closing(6) = 1.0 / limit;
    closing(9) = 1.0 / 1000.0;
    closing(10) = 1.0 / 220000.0;
    closing(12) = 1.0 / 47000.0;
    closing(13) = 1.0 / 1000000.0;
    UpdateControls();
}

void LA2AModel::UpdateControls() noexcept
{
    // The two legs of the potentiometer, one as a conductance and one as a resistance. At position
    // 1 the upper leg is zero ohms and 1e-16 keeps its reciprocal finite; at 0.003 the legs are
    // 997000 and 3000.
    closing(7) = 1.0 / ((1.0 - position) * kLa2aPot + 1e-16);
    closing(8) = position * kLa2aPot;
    closing(11) = 1.0 / presence;
    Reduce();
}

void LA2AModel::Reduce() noexcept
{
    constexpr int I = kPorts - kExternal;
    LA2AMatrix<I, I> r = LA2AMatrix<I, I>::Zero();
    r.diagonal() = closing;
    // This antisymmetric pair lies off the diagonal, so closing cannot carry it and it is written
    // again at each reduction.
    r(0, 1) = -22.0;
    r(1, 0) = 22.0;
    LA2AVector<kStates> d;
    // Reciprocal capacitances turn charges into voltages; the two cell states are not charges and
    // get a factor of 1.
    d << 1.0 / kLa2aCapacitors[0], 1.0 / kLa2aCapacitors[1], 1.0 / kLa2aCapacitors[2],
        1.0 / kLa2aCapacitors[3], 1.0 / kLa2aCapacitors[4], 1.0, 1.0;
    ReduceAndDiscretise<kPorts, kExternal, kStates, 4>(Interconnection(), r, d, fs, u, p);
}

// Replaces the nine entries that depend on the cell, so that no full reduction is needed per
// sample. It must run after the copies are current and before the solve.
void LA2AModel::UpdateCellEntries() noexcept
{
    double eA = 0.0;
    double eB = 0.0;
    double rho = 0.0;
    CellQuantities(eA, eB, rho);
    // Midpoint rule: solving fs * dx = light - eA * (x + dx / 2) for dx puts fs + eA / 2 in the
    // denominator. With eA = 6.02 at 48 kHz, u(5, 5) is about -1.254e-4.
    const double fA = fs + eA / 2.0;
    const double fB = fs + eB / 2.0;
    u(5, 5) = -eA / fA;
    u(6, 6) = -eB / fB;
    u(5, 10) = -1.0 / fA;
    u(6, 10) = -1.0 / fB;
    // Row 1 is the sum of both states at mid-step: x + dx / 2 reduces to x * fs / fA plus the
    // light's share.
    p(1, 5) = fs / fA;
    p(1, 6) = fs / fB;
    p(1, 10) = -(fs + (eA + eB) / 4.0) / (fA * fB);
    const double xp = position;
    const double a = fs + 16666.6666666667;
    const double rr = rho * rho;
    // The comparison is exact because each closed form holds for one limit value. Its literals do
    // not read kLa2aCapacitors or closing, so a component changed there does not reach them.
    if (limit == 1.0)
    {
        p(2, 7) = xp * (4.938432e15 * rr + 3.14441876864e20 * rho + 3.14436938433397e20) /
                  (5.274245376e15 * rr + 6.71637300490752e20 * rho + 2.13820476320262e25);
        p(2, 11) = (-1.2104e12 * rho - 7.70678770666667e16 +
                    1e6 * a * xp * (-4624072624.0 - 72624.0 * rho + (68000.0 * rho + 4624068000.0) * xp)) /
                   ((72624.0 * rho + 4624072624.0) * a);
    }
    else if (limit == 2700.0)
    {
        p(2, 7) = xp * (677425514.403292 * rr + 46790059368998.6 * rho + 1.21394728296296e17) /
                  (723490449.382716 * rr + 96036718385514.4 * rho + 3.18699828246791e18);
        p(2, 11) = (-448296296.296296 * rho - 29753609876543.2 +
                    1e6 * a * xp *
                        (-1785216.59259259 - 26.8977777777778 * rho +
                         (25.1851851851852 * rho + 1780592.59259259) * xp)) /
                   ((26.8977777777778 * rho + 1785216.59259259) * a);
    }
}

// Fills z in port order: states, the two inputs, then the four nonlinear ports. The emitter port
// draws no current, and its voltage acts only by way of the light at port 10.
void LA2AModel::EvaluateSideChainResidual() noexcept
{
    triode.EvaluateLimitedCurrents(v(2), v(3));
    z.template head<kStates>() = x;
    z(7) = u7;
    z(8) = u8;
    z(9) = 0.0;
    z(10) = -responsiveness * cell.Emitter(std::abs(v(0)));
    z(11) = triode.ig;
    z(12) = triode.ip;
}

void LA2AModel::SolveSideChain() noexcept
{
    // The Jacobian and its inverse are computed once per sample, at the voltages the last sample
    // left, and reused in every pass. The emitter's slope is not part of it.
    triode.EvaluateLimitedJacobian(v(2), v(3));
    LA2AMatrix<4, 4> jacobian = LA2AMatrix<4, 4>::Zero();
    jacobian(2, 2) = triode.dIgdVgk;
    jacobian(3, 2) = triode.dIpdVgk;
    jacobian(3, 3) = triode.dIpdVpk;
    const LA2AMatrix<4, 4> k = p.template block<4, 4>(0, 9);
    newton = InvertNewtonMatrix(LA2AMatrix<4, 4>(LA2AMatrix<4, 4>::Identity() - k * jacobian));
    // A start of norm 1 guarantees the first pass, and with it a fresh z for the state update.
    LA2AVector<4> step(1.0, 0.0, 0.0, 0.0);
    for (int pass = 0; pass < 5; ++pass)
    {
        if (step.norm() <= 1e-6)
            break;
        EvaluateSideChainResidual();
        const LA2AVector<4> residual = v - p * z;
        // Damping to a tenth: on a linear network five passes leave 0.9^5, about 59 %, of the
        // error, and later samples continue from there because v persists. The tolerance above
        // sees the damped step.
        step = newton * (0.1 * residual);
        v -= step;
    }
}

double LA2AModel::ProcessSample(float sideChainSample, float& audioSample) noexcept
{
    // Small signals are scaled by 6.15 times the input gain and large ones level off at 61.5. The
    // audio below gets the same curve.
    u7 = 61.5 * std::tanh(0.1 * inputGain * static_cast<double>(sideChainSample));
    u8 = 275.0;
    UpdateCellEntries();
    SolveSideChain();
    x += u * z;
    // Copied after the update, so the next sample's rates use these states.
    copyA = x(5);
    copyB = x(6);

    const double rho = PathValue(x(5), x(6));
    const double rp = cell.rp;
    const double lambda = limit * kLa2aPot + (limit + kLa2aPot) * kLa2aRa;
    // Normalised to the dark cell: rho = rp makes the ratio 1. With limit 1, rho near 1003 gives
    // about 0.0175.
    const double gr = kLa2aPot * rho * (rp * kLa2aRa + kLa2aPot * rp + lambda) /
                      (kLa2aPot * rp * (rho * kLa2aRa + kLa2aPot * rho + lambda));
    lastGainReduction = gr;

    const double y = audioSample;
    const double attenuated = 61.5 * std::tanh(0.1 * inputGain * y) * gr;
    const double wetShare = mix;
    if (tube)
    {
        const double d = driveRamp.GetValue();
        stage.input = attenuated * d;
        stage.supply = 205.0;
        stage.Solve();
        const double o = stage.Advance();
        // Dividing by the drive that scaled the stage's input leaves the small-signal level
        // unchanged, so drive mainly alters the distortion. A drive of zero gives no wet signal
        // instead of a division by zero.
        const double wet = d != 0.0 ? o * kLa2aUnscale * wetShare * makeup / d : 0.0;
        audioSample = static_cast<float>((1.0 - wetShare) * y + wet);
        // Only this branch advances the ramp; with the valve stage off a fade stands still.
        driveRamp.Advance(1);
    }
    else
    {
        const double shaped = attenuated * makeup;
        // One filter runs per sample and the other keeps its old memory. The final 6.15 undoes the
        // input scale.
        const double t = treble ? RunLa2aFilter(toneA, static_cast<float>(0.875 * shaped))
                                : RunLa2aFilter(toneB, static_cast<float>(0.88 * shaped));
        audioSample = static_cast<float>((1.0 - wetShare) * y + t * wetShare / 6.15);
    }
    return gr;
}
} // namespace vyr
