#pragma once

// The analog bass-drum circuit behind the 8o8 bass drum (BassDrumOscillator): two trigger pulses drive a
// damped resonator with three nonlinear junctions, followed by a linear tone network. Each network is given
// as a skew-symmetric wiring matrix of 0 and +-1, a matrix of component values for its resistive and
// amplifier ports and its capacitors; reduced onto the kept ports and discretised by the trapezoidal rule
// whenever a value that shapes it changes. The junctions are solved per sample by at most five Newton steps.
// Single precision, fixed-size matrices only: rebuilding and stepping allocate nothing.
// Threads: the audio thread of the voice that holds them (prepared elsewhere too).

#include <Eigen/Dense>

#include <cstdint>

namespace vyr
{
template <int Rows, int Cols> using BassDrumMatrix = Eigen::Matrix<float, Rows, Cols, Eigen::DontAlign>;
template <int Size> using BassDrumVector = Eigen::Matrix<float, Size, 1, Eigen::DontAlign>;

/** The drum circuit: its time base scaled by the pitch ratio r, which is how the drum is tuned. */
class BassDrumCircuit
{
  public:
    /** The decay setting of Decay 0.8. */
    static constexpr float kDefaultDecay = 0.0074f;

    /** M, N3 and K from fs, r and d. */
    void UpdateMatrices() noexcept;
    /** One sample at the time t: the pulses, the junctions, then x moves on by dx. */
    void Step() noexcept;

    /** The continuous-time matrix of the capacitor ports at rest (the poles are its eigenvalues), for the
        sample rate scaled by r. */
    BassDrumMatrix<4, 4> RestMatrix() const noexcept;
    /** The trigger pulses at t seconds (real time, not scaled by r). */
    float PulseB(float time) const noexcept;
    static float PulseC(float time) noexcept;

    float fs = 44100.0f;
    /** Decay setting, 0.001 to 0.009 (0.009784799 in the Extended mode). */
    float d = kDefaultDecay;
    /** Pitch ratio. */
    float r = 1.0f;
    /** Seconds since the voice started. */
    float t = 0.0f;
    /** Trigger-pulse amplitude. */
    float A = 6.0f;
    /** Capacitor charges. */
    BassDrumVector<4> x = BassDrumVector<4>::Zero();
    BassDrumVector<4> dx = BassDrumVector<4>::Zero();
    /** Junction voltages, carried from sample to sample. */
    BassDrumVector<3> v = BassDrumVector<3>::Zero();
    BassDrumMatrix<4, 9> M = BassDrumMatrix<4, 9>::Zero();
    BassDrumMatrix<3, 9> N3 = BassDrumMatrix<3, 9>::Zero();
    BassDrumMatrix<3, 3> K = BassDrumMatrix<3, 3>::Zero();
    /** x, pulse b, pulse c, junction currents. */
    BassDrumVector<9> w = BassDrumVector<9>::Zero();
    /** Newton steps the last Step took (tests). */
    int newtonSteps = 0;
    /** Matrix rebuilds so far (benchmarks). */
    std::uint32_t rebuilds = 0;
};

/** The tone network at the output, at the real sample rate. */
class BassDrumToneStage
{
  public:
    /** N from fs and tone. */
    void UpdateMatrices() noexcept;
    /** Takes u, moves the charges on; answers the output value 100000 fs dy[3]. */
    float Step(float input) noexcept;

    float fs = 44100.0f;
    float tone = 1.0f;
    float u = 0.0f;
    BassDrumVector<4> y = BassDrumVector<4>::Zero();
    BassDrumVector<4> dy = BassDrumVector<4>::Zero();
    BassDrumMatrix<4, 5> N = BassDrumMatrix<4, 5>::Zero();
};
} // namespace vyr
