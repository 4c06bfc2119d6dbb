/*
 * Runs a filter as eight independent complex modes, each advanced by one multiplication with an
 * exponential of its pole. DesignButterworthModes places the poles, PolesToResidues splits the
 * transfer function into one residue per pole, and MapPolesToZPlane derives the factors the steps
 * use. After that the step methods change only the mode states, while Output and the OutputAt
 * overloads read them. A design must therefore be in the bank before its first step.
 */
#include "Vyr/DSP/ModalFilterBank.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** e^(p t), from exp(Re p t) and the angle Im p t. */
Complex ModalExp(Complex p, double t) noexcept
{
    const double magnitude = std::exp(p.real() * t);
    const double angle = p.imag() * t;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

/** numerator / divisor with the divisor scaled by 2^-e, e the binary exponent of its larger component. */
Complex ScaledQuotient(Complex numerator, Complex divisor) noexcept
{
    // The larger component ends up between 1 and 2 in size, so the squared norm lies between 1 and
    // 8. A divisor of (0, 8) gives e = 3 and is scaled to (0, 1). A zero divisor has no finite
    // exponent, so callers must not pass one.
    const double larger = std::max(std::abs(divisor.real()), std::abs(divisor.imag()));
    const int e = static_cast<int>(std::logb(larger));
    const Complex scaled(std::ldexp(divisor.real(), -e), std::ldexp(divisor.imag(), -e));
    const double norm = scaled.real() * scaled.real() + scaled.imag() * scaled.imag();
    const Complex quotient = numerator * std::conj(scaled) / norm;
    // Dividing by the scaled divisor left the quotient 2^e too large; the same shift is taken out
    // here.
    return {std::ldexp(quotient.real(), -e), std::ldexp(quotient.imag(), -e)};
}
} // namespace

void ModalFilterBank::FreeStep() noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
        state[k] *= transitions[k];
}

void ModalFilterBank::FreeStep(double t) noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
        state[k] *= ModalExp(poles[k], t);
}

void ModalFilterBank::HeldStep(double v) noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
    {
        const Complex held = heldInput[k] * v;
        // A mode held at v rests at -held. Adding held measures the state from that rest point,
        // the transition shrinks and turns the distance, and subtracting held moves back. From a
        // zero state one sample gives held * (transition - 1).
        state[k] = (state[k] + held) * transitions[k] - held;
    }
}

void ModalFilterBank::HeldStep(double v, double t) noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
    {
        const Complex held = heldInput[k] * v;
        state[k] = (state[k] + held) * ModalExp(poles[k], t) - held;
    }
}

void ModalFilterBank::FreeStep(const Modes& factors) noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
        state[k] *= factors[k];
}

void ModalFilterBank::HeldStep(double v, const Modes& factors) noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
    {
        const Complex held = heldInput[k] * v;
        state[k] = (state[k] + held) * factors[k] - held;
    }
}

float ModalFilterBank::OutputAt(double v, const Modes& factors) const noexcept
{
    float sum = 0.0f;
    for (std::size_t k = 0; k < kModes; ++k)
    {
        const Complex held = heldInput[k] * v;
        const Complex mode = (state[k] + held) * factors[k] - held;
        // Rounded to single after each mode as in Output, so the peeked value is summed the same
        // way as one read after the step. A sum kept in double could differ in the last bits.
        sum = static_cast<float>(static_cast<double>(sum) + mode.real());
    }
    return sum;
}

void ModalFilterBank::Factors(double t, Modes& factors) const noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
        factors[k] = ModalExp(poles[k], t);
}

void ModalFilterBank::RemainderFactors(const Modes& factors, Modes& remainder) const noexcept
{
    for (std::size_t k = 0; k < kModes; ++k)
    {
        const Complex f = factors[k];
        const double norm = f.real() * f.real() + f.imag() * f.imag();
        // Multiplying by the conjugate over the squared magnitude divides by f without another
        // exponential. Factors for t = 0.25 give those for 0.75, so both parts of a split sample
        // cost one set of exponentials. No factor may be zero.
        remainder[k] = transitions[k] * std::conj(f) / norm;
    }
}

void ModalFilterBank::Impulse(double v) noexcept
{
    // An impulse moves each mode at once by its residue, with no time passing; later steps let it
    // decay.
    for (std::size_t k = 0; k < kModes; ++k)
        state[k] += residues[k] * v;
}

float ModalFilterBank::Output() const noexcept
{
    float sum = 0.0f;
    for (std::size_t k = 0; k < kModes; ++k)
        sum = static_cast<float>(static_cast<double>(sum) + state[k].real());
    return sum;
}

float ModalFilterBank::OutputAt(double v, double t) const noexcept
{
    float sum = 0.0f;
    for (std::size_t k = 0; k < kModes; ++k)
    {
        const Complex held = heldInput[k] * v;
        const Complex mode = (state[k] + held) * ModalExp(poles[k], t) - held;
        sum = static_cast<float>(static_cast<double>(sum) + mode.real());
    }
    return sum;
}

void PolesToResidues(Complex* residues, const Complex* poles, double gain) noexcept
{
    std::fill(residues, residues + ModalFilterBank::kModes, Complex());
    for (std::size_t i = 0; i < ModalFilterBank::kModes; ++i)
    {
        // Partial fractions: the residue at pole i is the gain over the product of its distances
        // to the other poles. Two equal poles would make that product zero.
        Complex product(1.0, 0.0);
        for (std::size_t j = 0; j < ModalFilterBank::kModes; ++j)
            if (j != i)
                product *= poles[i] - poles[j];
        residues[i] = ScaledQuotient(Complex(gain, 0.0), product);
    }
}

void MapPolesToZPlane(ModalFilterBank& bank, const Complex* source) noexcept
{
    constexpr std::size_t n = ModalFilterBank::kModes;
    std::copy(source, source + n, bank.poles.begin());
    std::copy(source + n, source + 2 * n, bank.residues.begin());
    for (std::size_t k = 0; k < n; ++k)
    {
        const Complex s = bank.poles[k];
        const double magnitude = std::exp(s.real());
        // A real pole keeps an imaginary part of zero, so its mode does not turn.
        if (s.imag() == 0.0)
            bank.transitions[k] = Complex(magnitude, s.imag());
        else
            bank.transitions[k] = Complex(magnitude * std::cos(s.imag()), magnitude * std::sin(s.imag()));
        bank.heldInput[k] = ScaledQuotient(bank.residues[k], s);
    }
}

void DesignButterworthModes(ModalFilterBank& bank, double w) noexcept
{
    constexpr std::size_t n = ModalFilterBank::kModes;
    Complex source[2 * n];
    for (std::size_t k = 0; k < n; ++k)
    {
        // Poles k and 7 - k are conjugates, for example 101.25 and 258.75 degrees, so their
        // imaginary parts cancel in the output. The cosines are negative, which makes the modes
        // decay. w must be above 0, or the poles would coincide at 0.
        const double angle = M_PI / 2.0 + static_cast<double>(2 * k + 1) * M_PI / 16.0;
        source[k] = Complex(w * std::cos(angle), w * std::sin(angle));
    }
    const double w2 = w * w;
    const double w4 = w2 * w2;
    PolesToResidues(source + n, source, w4 * w4);
    MapPolesToZPlane(bank, source);
}
} // namespace vyr
