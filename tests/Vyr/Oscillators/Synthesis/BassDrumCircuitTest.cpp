// The bass-drum circuit model: the resonator's poles at rest for the decay settings and pitch ratios, the two
// trigger pulses, the tone network's gains with Tone at both ends, and one 44.1 kHz voice's shape and Newton
// steps.
#include "Vyr/Oscillators/BassDrumCircuit.h"

#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using vyr::BassDrumCircuit;
using vyr::BassDrumToneStage;

/** The resonant pair of the rest matrix (the one with the positive imaginary part), and the real poles. */
struct Poles
{
    // Stays zero when no oscillating pair is found, and the checks on its real and imaginary parts
    // then fail.
    std::complex<double> pair;
    std::vector<double> real;
};

Poles RestPoles(float d, float r)
{
    BassDrumCircuit circuit;
    circuit.d = d;
    circuit.r = r;
    // The matrix at rest is read without UpdateMatrices or a sample rate; d and r are the only
    // settings made here. It is widened to double for the eigenvalue solver.
    const Eigen::Matrix4f rest = circuit.RestMatrix();
    Eigen::EigenSolver<Eigen::Matrix4d> solver(rest.cast<double>());
    Poles poles;
    for (int k = 0; k < 4; ++k)
    {
        const std::complex<double> p = solver.eigenvalues()(k);
        // Complex poles come in conjugate pairs. The one with the positive imaginary part is kept,
        // its mirror image passes neither test, and a pole with almost no imaginary part counts as
        // real.
        if (p.imag() > 1.0)
            poles.pair = p;
        else if (std::abs(p.imag()) < 1e-6)
            poles.real.push_back(p.real());
    }
    // The solver promises no order of eigenvalues. Sorted upwards, the most negative and so
    // fastest decaying pole comes first.
    std::sort(poles.real.begin(), poles.real.end());
    return poles;
}

TEST(BassDrumCircuit, PolesAtRest)
{
    const Poles normal = RestPoles(BassDrumCircuit::kDefaultDecay, 1.0f);
    EXPECT_NEAR(normal.pair.real(), -15.6, 0.5);
    EXPECT_NEAR(normal.pair.imag(), 309.0, 3.0);
    // The imaginary part is in radians per second: 309 / (2 * pi) is about 49.2 Hz.
    EXPECT_NEAR(normal.pair.imag() / (2.0 * M_PI), 49.2, 0.5);
    ASSERT_EQ(normal.real.size(), 2u);
    EXPECT_NEAR(normal.real[0], -28.9, 0.5);
    EXPECT_NEAR(normal.real[1], -0.60, 0.05);

    struct Case
    {
        float d;
        double timeConstant;
    };
    // The decay time is -1 over the real part of the pair, so -15.6 at the default means about 64
    // ms. Raising d moves the pair towards the imaginary axis, up to a decay of 2 s at the largest
    // value here.
    for (const Case c : {Case{0.001f, 0.017}, Case{0.009f, 0.185}, Case{0.009784799f, 2.0}})
        EXPECT_NEAR(-1.0 / RestPoles(c.d, 1.0f).pair.real(), c.timeConstant, 0.1 * c.timeConstant) << c.d;

    // The resonance scales with the pitch ratio.
    EXPECT_NEAR(RestPoles(BassDrumCircuit::kDefaultDecay, 2.0f).pair.imag(), 2.0 * normal.pair.imag(), 1.0);
}

TEST(BassDrumCircuit, TriggerPulses)
{
    BassDrumCircuit circuit;
    circuit.A = 6.0f;
    EXPECT_EQ(circuit.PulseB(0.0f), 0.0f);
    // The pulse is still 0 at time 0 and jumps right after it to A + 0.2 = 6.2, then falls back to
    // 0.2 before the first millisecond ends.
    EXPECT_NEAR(circuit.PulseB(0.00001f), 6.2f, 1e-4f);
    EXPECT_NEAR(circuit.PulseB(0.000999f), 0.2f + 6.0f * std::exp(-16.5f), 1e-4f);
    EXPECT_NEAR(circuit.PulseB(0.001f), -1.0f, 1e-4f);
    // At 1 ms the pulse drops to -1 and then recovers exponentially. 20 microseconds later
    // -exp(-1), about -0.37, is left.
    EXPECT_NEAR(circuit.PulseB(0.00102f), -std::exp(-1.0f), 1e-3f);
    EXPECT_EQ(BassDrumCircuit::PulseC(0.0f), 0.0f);
    // This pulse rises towards 12.28 with a time constant of 0.6 ms, so it stands near 7.76 here
    // and has practically arrived by 4 ms.
    EXPECT_NEAR(BassDrumCircuit::PulseC(0.0006f), 12.28f * (1.0f - std::exp(-1.0f)), 0.3f);
    EXPECT_NEAR(BassDrumCircuit::PulseC(0.004f), 12.28f, 0.1f);
    EXPECT_NEAR(BassDrumCircuit::PulseC(0.0053753f), 0.0f, 0.1f);
    EXPECT_EQ(BassDrumCircuit::PulseC(0.006f), 0.0f);
}

/** The tone network's gain from u to its output for a sine at `hertz`, run at a high rate. */
double ToneGain(float tone, double hertz)
{
    BassDrumToneStage stage;
    stage.fs = 384000.0f;
    stage.tone = tone;
    // Must follow the rate and the tone setting and come before the first Step, since the step
    // matrices are made from them.
    stage.UpdateMatrices();
    // The first 0.2 s are run but not measured, so that the start-up transient does not count as
    // gain.
    const int settle = 384000 / 5;
    // Twenty periods, each rounded to whole samples. At 5 kHz a period still has about 77 samples,
    // so the highest sample misses the true peak by less than 0.1 percent.
    const int length = static_cast<int>(std::round(384000.0 / hertz)) * 20;
    double peak = 0.0;
    for (int n = 0; n < settle + length; ++n)
    {
        const float out = stage.Step(static_cast<float>(std::sin(2.0 * M_PI * hertz * n / 384000.0)));
        if (n >= settle)
            peak = std::max(peak, std::abs(static_cast<double>(out)));
    }
    return peak;
}

TEST(BassDrumCircuit, ToneNetworkGains)
{
    EXPECT_NEAR(ToneGain(1.0f, 50.0), 0.54, 0.03);
    EXPECT_NEAR(ToneGain(1.0f, 1000.0), 0.54, 0.03);
    EXPECT_NEAR(ToneGain(1.0f, 5000.0), 0.45, 0.03);
    // With Tone at 0 the network becomes a low-pass: almost the same level at 50 Hz, but 0.03
    // instead of 0.45 at 5 kHz.
    EXPECT_NEAR(ToneGain(0.0f, 50.0), 0.50, 0.03);
    EXPECT_NEAR(ToneGain(0.0f, 1000.0), 0.16, 0.02);
    EXPECT_NEAR(ToneGain(0.0f, 5000.0), 0.03, 0.01);
}

/** One voice at 44.1 kHz: the circuit, then the tone network, as the oscillator steps them. */
std::vector<float> Voice(float r, float d, int samples, int* mostNewtonSteps = nullptr, int* oneOrTwo = nullptr)
{
    BassDrumCircuit circuit;
    circuit.fs = 44100.0f;
    circuit.r = r;
    circuit.d = d;
    circuit.A = 6.0f;
    circuit.UpdateMatrices();
    BassDrumToneStage stage;
    stage.fs = 44100.0f;
    stage.tone = 1.0f;
    stage.UpdateMatrices();
    std::vector<float> out;
    for (int n = 0; n < samples; ++n)
    {
        // The time is taken from the sample index, not summed up, so rounding errors do not pile
        // up over a long voice. It has to be set before Step.
        circuit.t = static_cast<float>(n) / 44100.0f;
        circuit.Step();
        // The two counters are only raised, never reset, so the caller has to start them at 0.
        if (mostNewtonSteps != nullptr)
            *mostNewtonSteps = std::max(*mostNewtonSteps, circuit.newtonSteps);
        if (oneOrTwo != nullptr && circuit.newtonSteps <= 2)
            ++*oneOrTwo;
        // Reads the circuit's values of the step just made, so it has to stay after Step. The
        // result is the input of the tone network.
        const float u = static_cast<float>(
            0.35 * static_cast<double>(1000000.0f * circuit.fs * circuit.dx(1) / circuit.r + circuit.w(4)));
        out.push_back(stage.Step(u));
    }
    return out;
}

// Largest magnitude between two times in seconds, the end excluded. The vector must reach up to
// the end time, as the index is not checked.
float PeakNear(const std::vector<float>& out, double from, double to)
{
    float peak = 0.0f;
    for (auto n = static_cast<std::size_t>(from * 44100.0); n < static_cast<std::size_t>(to * 44100.0); ++n)
        peak = std::max(peak, std::abs(out[n]));
    return peak;
}

// Counts one crossing per period, from below zero to zero or above. It starts one sample late
// because it looks back at the one before.
int RisingCrossings(const std::vector<float>& out, double from, double to)
{
    int count = 0;
    for (auto n = static_cast<std::size_t>(from * 44100.0) + 1; n < static_cast<std::size_t>(to * 44100.0); ++n)
        if (out[n - 1] < 0.0f && out[n] >= 0.0f)
            ++count;
    return count;
}

TEST(BassDrumCircuit, OneVoiceAt44100Hz)
{
    int most = 0;
    int oneOrTwo = 0;
    const std::vector<float> out = Voice(1.0f, BassDrumCircuit::kDefaultDecay, 44100, &most, &oneOrTwo);
    const auto loudest = std::max_element(out.begin(), out.begin() + 4410,
                                          [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_NEAR(std::abs(*loudest), 0.78f, 0.08f);
    EXPECT_NEAR(static_cast<double>(loudest - out.begin()) / 44100.0, 0.004, 0.002);
    EXPECT_NEAR(PeakNear(out, 0.09, 0.11), 0.17f, 0.04f);
    EXPECT_LT(PeakNear(out, 0.2, 0.25), 0.04f);
    // About 49 Hz: some 10 periods between 50 and 250 ms.
    EXPECT_NEAR(RisingCrossings(out, 0.05, 0.25), 10, 1);
    EXPECT_LE(most, 5);
    // At least nine samples in ten must be solved in one or two Newton steps; the limit of five
    // above covers the worst sample.
    EXPECT_GT(oneOrTwo, 44100 * 9 / 10);
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x));

    const std::vector<float> octave = Voice(2.0f, BassDrumCircuit::kDefaultDecay, 44100);
    // Ratio 2 doubles the resonance to some 98 Hz, which makes about 20 periods in the same 200
    // ms.
    EXPECT_NEAR(RisingCrossings(octave, 0.05, 0.25), 20, 2);

    // Two seconds are rendered to reach the window at 1 s. With a time constant of about 2 s the
    // level there is still near exp(-0.5), or 0.61, of the start, above the half asked for.
    const std::vector<float> extended = Voice(1.0f, 0.009784799f, 2 * 44100);
    EXPECT_GT(PeakNear(extended, 1.0, 1.05), 0.5f * PeakNear(extended, 0.0, 0.05));
}
} // namespace
