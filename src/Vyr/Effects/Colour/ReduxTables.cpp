/*
 * Computes, on first request, the two lookup tables that the rest of the program shares through
 * ReduxTables::Get. Build samples a windowed sinc at 64 points per host sample, gives it minimum
 * phase by a round trip through log spectrum and cepstrum, and cuts the result to 32 host samples.
 * The shape is then faded out, scaled for the impulse table and summed up for the step table.
 */
#include "Vyr/Effects/Colour/ReduxTables.h"

#include "Vyr/DSP/Fft/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vyr
{
namespace
{
/** The linear-phase prototype: 29 host samples long, Kaiser beta for about 50 dB, cut at 0.40. */
constexpr double kReduxPrototypeSamples = 29.0;
constexpr double kReduxKaiserBeta = 4.53;
constexpr double kReduxCutoff = 0.40;
/** 2^15 points: the cepstrum of a 2,048-sample response with room against aliasing. */
constexpr std::uint32_t kReduxFftOrder = 15;
/** The log magnitude's floor relative to the peak, at the prototype's stopband zeros. */
constexpr double kReduxLogFloor = 1e-7;
/** The last host sample of the response fades out, so that the shapes end inside 32 taps. */
constexpr std::size_t kReduxFadeLength = ReduxTables::kPhases;

// Sums the power series of the modified Bessel function I0, each term made from the last by a
// factor (x / 2k) squared. For x = 4.53 the first two terms after 1 are about 5.13 and 6.58; later
// ones shrink until they no longer change the sum.
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

ReduxTables Build()
{
    // 64 x 32 = 2,048 points, one tap short of the table, so the last tap is left for the settled
    // values.
    constexpr std::size_t kLength = ReduxTables::kPhases * (ReduxTables::kTaps - 1);
    const auto rate = static_cast<double>(ReduxTables::kPhases);
    const auto count = static_cast<std::size_t>(kReduxPrototypeSamples * rate);
    std::vector<double> prototype(count);
    // With 29 x 64 = 1,856 points the centre is 927.5, between two points; the t == 0 case would
    // be met only by an odd count.
    const double centre = 0.5 * static_cast<double>(count - 1);
    const double fc = kReduxCutoff / rate;
    const double i0 = BesselI0(kReduxKaiserBeta);
    for (std::size_t n = 0; n < count; ++n)
    {
        const double t = static_cast<double>(n) - centre;
        const double sinc = t == 0.0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * t) / (M_PI * t);
        const double r = t / centre;
        prototype[n] = sinc * BesselI0(kReduxKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
    }

    // Minimum phase through the real cepstrum: log |H|, folded onto positive quefrencies, exponentiated.
    auto fft = MakeRealFft(kReduxFftOrder);
    const std::size_t size = fft->GetSize();
    const std::size_t bins = size / 2 + 1;
    std::vector<float> time(size, 0.0f);
    std::vector<float> spectrum(size + 2, 0.0f);
    for (std::size_t n = 0; n < count; ++n)
        time[n] = static_cast<float>(prototype[n]);
    fft->Forward(time.data(), spectrum.data());
    double peak = 0.0;
    std::vector<double> magnitude(bins);
    for (std::size_t k = 0; k < bins; ++k)
    {
        magnitude[k] =
            std::hypot(static_cast<double>(spectrum[2 * k]), static_cast<double>(spectrum[2 * k + 1]));
        peak = std::max(peak, magnitude[k]);
    }
    for (std::size_t k = 0; k < bins; ++k)
    {
        // Without the floor a zero bin would give a logarithm of minus infinity and spoil the
        // whole cepstrum.
        spectrum[2 * k] = static_cast<float>(std::log(std::max(magnitude[k], peak * kReduxLogFloor)));
        spectrum[2 * k + 1] = 0.0f;
    }
    fft->Inverse(spectrum.data(), time.data());
    // Index 0 and size / 2 are their own mirrors, so they are neither doubled nor cleared.
    for (std::size_t n = 1; n < size / 2; ++n)
    {
        time[n] *= 2.0f;
        time[size - n] = 0.0f;
    }
    fft->Forward(time.data(), spectrum.data());
    for (std::size_t k = 0; k < bins; ++k)
    {
        const std::complex<double> value =
            std::exp(std::complex<double>(spectrum[2 * k], spectrum[2 * k + 1]));
        spectrum[2 * k] = static_cast<float>(value.real());
        spectrum[2 * k + 1] = static_cast<float>(value.imag());
    }
    fft->Inverse(spectrum.data(), time.data());

    std::vector<double> shape(kLength);
    for (std::size_t n = 0; n < kLength; ++n)
    {
        double fade = 1.0;
        if (n + kReduxFadeLength >= kLength)
            fade = 0.5 + 0.5 * std::cos(M_PI * static_cast<double>(n + kReduxFadeLength + 1 - kLength) /
                                        static_cast<double>(kReduxFadeLength + 1));
        shape[n] = static_cast<double>(time[n]) * fade;
    }
    double sum = 0.0;
    for (double x : shape)
        sum += x;
    // The sum over all 64 phases becomes 64 times the gain. A constant factor left on the shape by
    // the last transform cancels here.
    const double scale = ReduxTables::kImpulseGain * rate / sum;

    ReduxTables tables;
    double integral = 0.0;
    for (std::size_t n = 0; n < kLength; ++n)
    {
        tables.impulse[n] = shape[n] * scale;
        integral += shape[n] / sum;
        tables.step[n] = integral;
    }
    // The step holds its end value, about 1, so that a lookup past the shape reads a finished
    // transition.
    for (std::size_t n = kLength; n < ReduxTables::kEntries; ++n)
    {
        tables.impulse[n] = 0.0;
        tables.step[n] = integral;
    }
    return tables;
}
} // namespace

const ReduxTables& ReduxTables::Get()
{
    static const ReduxTables tables = Build();
    return tables;
}
} // namespace vyr
