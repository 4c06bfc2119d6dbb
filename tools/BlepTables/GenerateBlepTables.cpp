// Writes src/Vyr/DSP/Blep/BlepTables.cpp: the correction tables of the band-limited oscillator core.
//
// A sinc with its cut-off at 0.401 of the sample rate, 32 samples long at 64 phases per sample, under a raised
// cosine window (0.548 - 0.452 cos: Hamming's shape with its side lobes a little lower, so the stop band is
// 56 dB down from 0.46 of the rate while the transition stays about as narrow as Hamming's), is made
// minimum-phase through its real cepstrum, so that its energy comes early and a correction starting at the
// event needs no look-ahead beyond the core's two-sample delay. The cepstrum is taken over 16,384 points
// (eight times the impulse, so its aliasing is negligible). The result: the impulse peaks at entry 159, the
// step overshoots to 1.1988 at entry 234, and the response is flat within 0.05 dB to 0.35 of the rate, -2.7 dB
// at 0.387, -5.7 dB at 0.40 and at least 56.5 dB down from 0.46 (tests/Vyr/DSP/Blep/BlepTablesTest.cpp keeps
// these). From it:
//   impulse: normalised to a peak of 1, zero from entry 2048 on;
//   step:    its running sum, normalised to end at exactly 1;
//   ramp:    the running sum of the step (table units), growing by 1 per entry past 2048.
// The tables are 2,112 entries (33 rows of 64) so that linear interpolation at the last row stays inside.
//
// Run offline, by hand, when the design changes:
//   ./build/tools/BlepTables/vyr_blep_tables_generator > src/Vyr/DSP/Blep/BlepTables.cpp

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kPhases = 64;
constexpr int kLength = 2048; // 32 samples of 64 phases
constexpr int kEntries = 2112;
constexpr int kFftSize = 1 << 14;
constexpr double kCutoff = 0.401;     // of the sample rate: about the -6 dB point of a windowed sinc
constexpr double kWindowCentre = 0.548; // raised cosine a - (1 - a) cos; Hamming's a is 0.54
constexpr double kLogFloor = 1e-12;   // keeps the log of stop-band zeros finite
constexpr double kPi = 3.14159265358979323846;

using Complex = std::complex<double>;

void Fft(std::vector<Complex>& data, bool inverse)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * kPi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
        const Complex step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len)
        {
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = data[i + k];
                const Complex v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (Complex& value : data)
            value /= static_cast<double>(n);
}

std::vector<double> LinearPhaseImpulse()
{
    std::vector<double> h(kLength, 0.0);
    const double centre = (kLength - 1) * 0.5;
    const double fc = kCutoff / kPhases; // cycles per table entry
    for (int i = 0; i < kLength; ++i)
    {
        const double t = i - centre;
        const double sinc = std::abs(t) < 1e-12 ? 2.0 * fc : std::sin(2.0 * kPi * fc * t) / (kPi * t);
        const double window =
            kWindowCentre - (1.0 - kWindowCentre) * std::cos(2.0 * kPi * i / static_cast<double>(kLength - 1));
        h[static_cast<std::size_t>(i)] = sinc * window;
    }
    return h;
}

std::vector<double> MinimumPhase(const std::vector<double>& h)
{
    std::vector<Complex> spectrum(kFftSize);
    for (std::size_t i = 0; i < h.size(); ++i)
        spectrum[i] = h[i];
    Fft(spectrum, false);
    for (Complex& value : spectrum)
        value = std::log(std::max(std::abs(value), kLogFloor));
    Fft(spectrum, true); // real cepstrum
    for (int i = 1; i < kFftSize / 2; ++i)
        spectrum[static_cast<std::size_t>(i)] *= 2.0;
    for (int i = kFftSize / 2 + 1; i < kFftSize; ++i)
        spectrum[static_cast<std::size_t>(i)] = 0.0;
    Fft(spectrum, false);
    for (Complex& value : spectrum)
        value = std::exp(value);
    Fft(spectrum, true);
    std::vector<double> out(kLength);
    for (int i = 0; i < kLength; ++i)
        out[static_cast<std::size_t>(i)] = spectrum[static_cast<std::size_t>(i)].real();
    return out;
}

void Print(const char* name, const std::vector<double>& table)
{
    std::printf("const std::array<double, kBlepTableSize> %s{\n", name);
    for (std::size_t i = 0; i < table.size(); ++i)
        std::printf("%s%.9g,%s", i % 6 == 0 ? "    " : "", table[i], i % 6 == 5 ? "\n" : " ");
    std::printf("\n};\n\n");
}
} // namespace

int main()
{
    const std::vector<double> minimum = MinimumPhase(LinearPhaseImpulse());

    double peak = 0.0;
    for (const double value : minimum)
        peak = std::max(peak, std::abs(value));
    std::vector<double> impulse(kEntries, 0.0);
    for (int i = 0; i < kLength; ++i)
        impulse[static_cast<std::size_t>(i)] = minimum[static_cast<std::size_t>(i)] / peak;

    std::vector<double> step(kEntries, 0.0);
    double sum = 0.0;
    for (int i = 0; i < kEntries; ++i)
    {
        sum += impulse[static_cast<std::size_t>(i)];
        step[static_cast<std::size_t>(i)] = sum;
    }
    for (double& value : step)
        value /= sum;
    for (int i = kLength - 1; i < kEntries; ++i)
        step[static_cast<std::size_t>(i)] = 1.0;

    std::vector<double> ramp(kEntries, 0.0);
    double integral = 0.0;
    for (int i = 0; i < kEntries; ++i)
    {
        integral += step[static_cast<std::size_t>(i)];
        ramp[static_cast<std::size_t>(i)] = integral;
    }

    std::printf("// Generated by tools/BlepTables/GenerateBlepTables.cpp; do not edit by hand.\n");
    std::printf("#include \"Vyr/DSP/Blep/BlepTables.h\"\n\nnamespace vyr\n{\n");
    Print("kBlepStepTable", step);
    Print("kBlepRampTable", ramp);
    Print("kBlepImpulseTable", impulse);
    std::printf("} // namespace vyr\n");
    return 0;
}
