#pragma once

// An eighth-order analogue filter held in modal form (a sum of eight complex first-order modes), with one
// sample as its unit of time, so that its input can change at any fraction of a sample: the reducer's
// continuous-time Butterworth filters run through it exactly between their held samples.

#include "Vyr/Utils/ComplexMaths.h"

#include <array>
#include <cstddef>

namespace vyr
{
/*  Poles s_k, residues r_k, mode states x_k, one-sample transitions z_k = e^(s_k) and held-input coefficients
    c_k = r_k / s_k. Held at an input u for a time t each mode evolves exactly as
    x_k <- e^(s_k t) (x_k + c_k u) - c_k u; the output is the real part of the sum of the modes.
    A plain value embedded in its user's state. Threads: the thread that renders its owner. */
struct ModalFilterBank
{
    static constexpr std::size_t kModes = 8;
    using Modes = std::array<Complex, kModes>;

    Modes poles{};
    Modes residues{};
    Modes state{};
    Modes transitions{};
    Modes heldInput{};

    void ClearState() noexcept { state.fill(Complex()); }
    /** The input at 0 for one sample, and for t samples. */
    void FreeStep() noexcept;
    void FreeStep(double t) noexcept;
    /** The input held at v for one sample, and for t samples. */
    void HeldStep(double v) noexcept;
    void HeldStep(double v, double t) noexcept;
    /** An impulse of weight v enters. */
    void Impulse(double v) noexcept;
    // The same steps with the factors e^(s_k t) given (ModalFactors): banks of one design, such as the
    // channels of one filter, share them, so that a step at a fraction of a sample costs one set of
    // exponentials.
    void FreeStep(const Modes& factors) noexcept;
    void HeldStep(double v, const Modes& factors) noexcept;
    float OutputAt(double v, const Modes& factors) const noexcept;
    /** The factors e^(s_k t) of this bank's poles, and those of 1 - t from them (e^(s_k) / e^(s_k t)). */
    void Factors(double t, Modes& factors) const noexcept;
    void RemainderFactors(const Modes& factors, Modes& remainder) const noexcept;
    /** The sum of the modes' real parts, in mode order, each partial sum held in single precision. */
    float Output() const noexcept;
    /** The output t samples from now with the input held at v; the state stays. */
    float OutputAt(double v, double t) const noexcept;
};

/** The residues of gain / ((s - p_0)(s - p_1)...(s - p_7)). Each divisor is scaled by a power of two first,
    so that its squared magnitude neither overflows nor underflows. The poles must be distinct. Any thread. */
void PolesToResidues(Complex* residues, const Complex* poles, double gain) noexcept;

/** Fills the bank's poles and residues from `source` (the eight poles, then the eight residues) and their
    transitions and held-input coefficients; the state stays. The poles must be non-zero. Any thread. */
void MapPolesToZPlane(ModalFilterBank& bank, const Complex* source) noexcept;

/** The eight poles of a Butterworth low-pass of `w` radians per sample, at the angles pi/2 + (2k + 1) pi/16
    (101.25 to 258.75 degrees), and w^8 as the gain of unit response at 0 Hz, designed into the bank. */
void DesignButterworthModes(ModalFilterBank& bank, double w) noexcept;
} // namespace vyr
