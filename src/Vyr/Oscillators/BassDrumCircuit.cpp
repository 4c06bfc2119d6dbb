/*
 * Simulates a bass drum as two electrical networks stepped once per sample: a drum circuit with
 * nonlinear junctions and a linear tone stage. Each network is written as a signed wiring matrix
 * and a component matrix, reduced to the ports that matter, and turned into an implicit update for
 * four capacitor states. UpdateMatrices does this costly part and has to run before the first Step
 * and after a setting it reads has changed. Step then needs only small matrix products, plus a
 * short Newton iteration for the drum's junctions.
 */
#include "Vyr/Oscillators/BassDrumCircuit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace vyr
{
namespace
{
// Each row of a wiring matrix as its non-zero columns, written as +-(column + 1) so that column 0 keeps its
// sign. The rows are given whole (the matrix equals minus its transpose).
using WiringRow = std::initializer_list<int>;

// The first 9 ports are kept by the reduction: four capacitors, two pulse sources and three
// junctions. The other 16 are internal. An edit needs its mirror entry too: +9 in the first row
// belongs with -1 in the ninth.
const WiringRow kDrumWiring[25] = {
    {+9, +17},
    {-11, -21},
    {+7, -11, +17, -19, -21, -24},
    {+25},
    {-10},
    {-7, -8, -9, -17},
    {-3, +6, -12, -16, +20},
    {+6, -16},
    {-1, +6},
    {+5},
    {+2, +3, +12},
    {+7, -11, -14, +17, -19, -23, -24, -25},
    {+22},
    {+12, -18},
    {+23, +24, +25},
    {+7, +8},
    {-1, -3, +6, -12},
    {+14, +23, +25},
    {+3, +12, -20},
    {-7, +19},
    {+2, +3},
    {-13},
    {+12, -15, -18},
    {+3, +12, -15},
    {-4, +12, -15, -18},
};

// Here 5 ports are kept, four capacitors and the input, and 9 are internal.
const WiringRow kToneWiring[14] = {
    {+8, -11, -12}, {+11, +12}, {+12}, {+14}, {-8}, {+13}, {-14},
    {-1, +5, -9},   {+8, -10},  {+9},  {+1, -2}, {+1, -2, -3, -13}, {-6, +12}, {-4, +7},
};

template <int Size>
BassDrumMatrix<Size, Size> WiringMatrix(const WiringRow (&rows)[Size]) noexcept
{
    // Starts from zero because the rows list only their non-zero entries; -11 becomes -1 in column
    // 10.
    BassDrumMatrix<Size, Size> t = BassDrumMatrix<Size, Size>::Zero();
    for (int row = 0; row < Size; ++row)
        for (const int entry : rows[row])
            t(row, std::abs(entry) - 1) = entry > 0 ? 1.0f : -1.0f;
    return t;
}

/** The network reduced onto its Kept ports: H = T11 + T12 D (I - T22 D)^-1 T21, the capacitor columns scaled
    by their inverse capacitances. */
template <int Kept, int Internal>
BassDrumMatrix<Kept, Kept> ReduceNetwork(const BassDrumMatrix<Kept + Internal, Kept + Internal>& t,
                                  const BassDrumMatrix<Internal, Internal>& d, const float (&inverseCapacitance)[4]) noexcept
{
    const BassDrumMatrix<Kept, Kept> t11 = t.template block<Kept, Kept>(0, 0);
    const BassDrumMatrix<Kept, Internal> t12 = t.template block<Kept, Internal>(0, Kept);
    const BassDrumMatrix<Internal, Kept> t21 = t.template block<Internal, Kept>(Kept, 0);
    const BassDrumMatrix<Internal, Internal> t22 = t.template block<Internal, Internal>(Kept, Kept);
    // The internal ports obey b = T21 a + T22 D b. Solving for b and putting it into the kept rows
    // removes them, which needs I - T22 D to be invertible.
    const BassDrumMatrix<Internal, Internal> closing = BassDrumMatrix<Internal, Internal>::Identity() - t22 * d;
    const BassDrumMatrix<Internal, Internal> s = closing.partialPivLu().inverse();
    const BassDrumMatrix<Internal, Internal> x = d * s;
    BassDrumMatrix<Kept, Kept> h = t11 + t12 * x * t21;
    // The first four kept ports must be the capacitors. Their states are charges, and multiplying
    // by the inverse capacitance turns a charge into the voltage the network sees.
    for (int c = 0; c < 4; ++c)
        h.col(c) *= inverseCapacitance[c];
    return h;
}

/** (fs I - 0.5 Ha)^-1 Hx for the four capacitor rows of H; the 4 x 4 inverse in closed form. */
template <int Kept>
BassDrumMatrix<4, Kept> DiscretiseNetwork(const BassDrumMatrix<Kept, Kept>& h, float fs) noexcept
{
    const BassDrumMatrix<4, Kept> hx = h.template block<4, Kept>(0, 0);
    const BassDrumMatrix<4, 4> ha = hx.template block<4, 4>(0, 0);
    // Follows from fs * dx = Hx * (w + dx / 2), with the half step applied to the four states
    // only. The result maps the port vector straight to the change of the states over one step.
    const BassDrumMatrix<4, 4> step = fs * BassDrumMatrix<4, 4>::Identity() - 0.5f * ha;
    const BassDrumMatrix<4, 4> inverse = step.inverse();
    return inverse * hx;
}

constexpr float kDrumInverseCapacitance[4] = {30303032.0f, 66666668.0f, 66666668.0f, 30303.029f};
constexpr float kToneInverseCapacitance[4] = {1e7f, 2127659.5f, 2127659.5f, 1e6f};

BassDrumMatrix<16, 16> DrumComponents(float decay) noexcept
{
    // Indices count internal ports, so 0 here is row 9 of the wiring matrix. Ports 0 to 5 hold the
    // amplifiers, and the ten components on the diagonal follow from port 6.
    BassDrumMatrix<16, 16> d = BassDrumMatrix<16, 16>::Zero();
    // Two amplifiers of gain 100000 on internal ports 2 and 5.
    d(2, 0) = 100000.0f;
    d(2, 1) = -100000.0f;
    d(5, 3) = 100000.0f;
    d(5, 4) = -100000.0f;
    // Decay enters the circuit only through the last entry: 0.001 gives 0.002, and the upper limit
    // of UsedDecay gives about 0.000204.
    const float diagonal[10] = {100000.0f, 1e-6f, 4700.0f, 2.1276595e-5f, 6800.0f,
                                1e-6f,     22000.0f, 2.1276595e-5f, 2.1276596e-6f, 2e-6f / decay};
    for (int k = 0; k < 10; ++k)
        d(6 + k, 6 + k) = diagonal[k];
    return d;
}

/** A stored Decay outside its range (or a negative one) would make the decay resistance negative and the
    circuit unstable: the setting is held between Decay 0 and the Extended mode's. */
float UsedDecay(float d) noexcept
{
    return std::clamp(d, 0.001f, 0.009784799f);
}

BassDrumMatrix<25, 25> DrumWiring() noexcept
{
    return WiringMatrix(kDrumWiring);
}

// ---- Junctions ----------------------------------------------------------------------------------------

constexpr float kJunctionKnee0 = 0.555f;
constexpr float kJunctionKnee1 = 0.63f;
constexpr float kJunctionAbove = 0.000384019193f;
constexpr float kJunctionLinearSlope = 0.0148556754f;
constexpr float kJunctionCubic0 = -0.138188705f;
constexpr float kJunctionCubic1 = 0.750703633f;
constexpr float kJunctionCubic2 = -1.35935366f;
constexpr float kJunctionCubic3 = 0.820473433f;
constexpr float kJunctionB = 1.0033f;
constexpr float kJunctionA = 1.25f;

// Zero up to the first knee, a cubic between the knees and a straight line above. The pieces meet
// in value and slope, about 0.000384 and 0.01486 at 0.63, so a change to one constant needs the
// others refitted.
float JunctionF(float v) noexcept
{
    if (v < kJunctionKnee0)
        return 0.0f;
    if (v <= kJunctionKnee1)
        return ((kJunctionCubic3 * v + kJunctionCubic2) * v + kJunctionCubic1) * v + kJunctionCubic0;
    return kJunctionAbove + kJunctionLinearSlope * (v - kJunctionKnee1);
}

// The derivative of JunctionF, with the same knees; Step's Newton iteration relies on the two
// agreeing.
float JunctionSlopeF(float v) noexcept
{
    if (v < kJunctionKnee0)
        return 0.0f;
    if (v <= kJunctionKnee1)
        return (3.0f * kJunctionCubic3 * v + 2.0f * kJunctionCubic2) * v + kJunctionCubic1;
    return kJunctionLinearSlope;
}

// The same three-piece shape for the third junction, joined at 0.31 and 0.38, where the value is
// about 0.0061.
float JunctionG(float v) noexcept
{
    if (v < 0.31f)
        return 0.0f;
    if (v <= 0.38f)
        return ((12.598254f * v - 11.352543f) * v + 3.4065003f) * v - 0.34035024f;
    return 0.23613094f * v - 0.08362577f;
}

float JunctionSlopeG(float v) noexcept
{
    if (v < 0.31f)
        return 0.0f;
    if (v <= 0.38f)
        return (37.79476f * v - 22.705086f) * v + 3.4065003f;
    return 0.23613094f;
}
} // namespace

void BassDrumCircuit::UpdateMatrices() noexcept
{
    ++rebuilds;
    // One step covers r / fs of circuit time, so a larger r runs the circuit faster; RestMatrix
    // applies the same factor to its result.
    const float scaled = fs / r;
    const BassDrumMatrix<9, 9> h = ReduceNetwork<9, 16>(DrumWiring(), DrumComponents(UsedDecay(d)), kDrumInverseCapacitance);
    M = DiscretiseNetwork<9>(h, scaled);
    const BassDrumMatrix<3, 9> hn = h.block<3, 9>(6, 0);
    const BassDrumMatrix<3, 4> hb = hn.block<3, 4>(0, 0);
    // The junction voltages at the middle of the step.
    N3 = hn + 0.5f * (hb * M);
    // The part of the junction voltages that the junction currents cause themselves, needed for
    // the Newton matrix in Step.
    K = N3.block<3, 3>(0, 6);
}

BassDrumMatrix<4, 4> BassDrumCircuit::RestMatrix() const noexcept
{
    // The undiscretised state matrix: how the four states drive their own rates of change with
    // sources and junctions at zero. It is computed afresh, so it follows the present settings
    // even before UpdateMatrices runs.
    const BassDrumMatrix<9, 9> h = ReduceNetwork<9, 16>(DrumWiring(), DrumComponents(UsedDecay(d)), kDrumInverseCapacitance);
    return h.block<4, 4>(0, 0) * r;
}

float BassDrumCircuit::PulseB(float time) const noexcept
{
    if (time < 0.00001f)
        return 0.0f;
    // Each exponent is zero where its branch begins: the pulse starts at A + 0.2, settles to 0.2,
    // jumps to -1 at 0.001 and then decays to zero.
    if (time < 0.001f)
        return static_cast<float>(static_cast<double>(A * std::exp(-16666.666f * time + 0.16666666f)) + 0.2);
    return static_cast<float>(-std::exp(-49999.998046875 * static_cast<double>(time) + 49.99999804687501));
}

float BassDrumCircuit::PulseC(float time) noexcept
{
    // The growing exponential has brought the pulse back to almost zero at this time, and beyond
    // it would run towards minus infinity. The curve starts at 0 and approaches 12.28 in between.
    if (time > 0.0053753923f)
        return 0.0f;
    return 12.279471f * ((std::exp(5303.33f * time) - 1.0f) * -4.1619366e-13f - std::exp(-1641.7845f * time)) +
           12.279471f;
}

void BassDrumCircuit::Step() noexcept
{
    // Port order as in the wiring: states, two sources, then the junction currents filled in
    // below. Step reads t but does not advance it.
    w.head<4>() = x;
    w(4) = PulseB(t);
    w(5) = PulseC(t);
    // A norm above the tolerance forces at least one pass, without which the currents would be
    // left from the previous step.
    BassDrumVector<3> delta = BassDrumVector<3>::Ones();
    newtonSteps = 0;
    // Solves v = N3 * w(v), starting from the previous step's voltages, which are usually close.
    // At most five corrections bound the cost per sample.
    for (int step = 0; step < 5; ++step)
    {
        if (delta.norm() <= 0.0001f)
            break;
        BassDrumMatrix<3, 3> j = BassDrumMatrix<3, 3>::Zero();
        const float f0 = JunctionSlopeF(v(0));
        const float f1 = JunctionSlopeF(v(1));
        // The partial derivatives of w(6) to w(8) below. The first two junctions are cross-coupled
        // and the third stands alone, so a change to a current formula must be repeated here.
        j(0, 0) = kJunctionA * f0;
        j(1, 0) = -f0;
        j(0, 1) = -f1;
        j(1, 1) = kJunctionB * f1;
        j(2, 2) = JunctionSlopeG(v(2));
        const BassDrumMatrix<3, 3> g = (BassDrumMatrix<3, 3>::Identity() - K * j).inverse();
        w(6) = kJunctionA * JunctionF(v(0)) - JunctionF(v(1));
        w(7) = kJunctionB * JunctionF(v(1)) - JunctionF(v(0));
        w(8) = JunctionG(v(2));
        const BassDrumVector<3> residual = v - N3 * w;
        delta = g * residual;
        v -= delta;
        ++newtonSteps;
    }
    // With the currents settled, the update is a single product.
    dx = M * w;
    x += dx;
}

void BassDrumToneStage::UpdateMatrices() noexcept
{
    BassDrumMatrix<9, 9> d = BassDrumMatrix<9, 9>::Zero();
    // Internal port 1 follows internal port 0: a unity buffer.
    d(1, 0) = 1.0f;
    // Tone 0 gives 10000, 0.25 gives 7500 and 1 gives 0. Zero is allowed because the component
    // matrix itself is not inverted.
    const float rt = 10000.0f - 10000.0f * std::clamp(tone, 0.0f, 1.0f);
    const float diagonal[7] = {0.0045454544f, rt, 1e-4f, 1e-5f, 1.2195122e-5f, 100000.0f, 1e-5f};
    for (int k = 0; k < 7; ++k)
        d(2 + k, 2 + k) = diagonal[k];
    const BassDrumMatrix<5, 5> h = ReduceNetwork<5, 9>(WiringMatrix(kToneWiring), d, kToneInverseCapacitance);
    // Uses fs directly, without the time scaling of the drum circuit.
    N = DiscretiseNetwork<5>(h, fs);
}

float BassDrumToneStage::Step(float input) noexcept
{
    u = input;
    BassDrumVector<5> z;
    z.head<4>() = y;
    z(4) = u;
    // The stage is linear, so one product with the old states and the input gives the exact
    // solution of the implicit step, with no iteration.
    dy = N * z;
    y += dy;
    // fs * dy(3) is the rate of change of the fourth charge, a current, so the output follows the
    // change of that state and falls to zero when it rests.
    return 100000.0f * fs * dy(3);
}
} // namespace vyr
