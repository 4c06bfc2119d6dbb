// Writes src/Vyr/Effects/Spatial/RotaryResponses.cpp: the rotary speaker model's rotor filters ("Horn A",
// "Horn B", "Horn C", "Drum A") and its cabinet impulse response, all at 44.1 kHz (other rates are resampled
// from these when the element is prepared).
//
// "Horn A" and "Horn B" follow their stated magnitude responses (decibels at a dozen frequencies, read as
// straight lines over log frequency): the minimum-phase response of that magnitude (through the real
// cepstrum), delayed by a fraction of a tap where the stated first taps start late, tapered over its last
// quarter. "Horn C" and "Drum A", whose magnitudes are not stated, are a Gabor pulse (a Gaussian-windowed
// cosine) centred on the peak tap followed by a decaying ring. Every filter then has its first taps pinned to
// the stated values and a raised-cosine low-frequency mass spread over the taps after the peak, so that the
// taps sum to the stated DC gain. The cabinet response is seeded noise
// (MT19937, seed 85) through a one-pole low-pass under a decaying envelope, with its first four samples and
// its peak pinned, and each of four spans scaled so that 50 %, 90 % and 99 % of the energy fall in the first
// 117, 652 and 1,619 samples. The program checks these properties before it writes anything.
//
// Run offline, by hand, when the design changes:
//   ./build/tools/vyr_rotary_responses > src/Vyr/Effects/Spatial/RotaryResponses.cpp

#include "../Common/OfflineFft.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct MagnitudePoint
{
    double hertz;
    double decibels;
};

/** How far the designed response may stray from a stated magnitude (decibels). */
constexpr double kMagnitudeTolerance = 3.0;
constexpr double kRate = 44100.0;

struct RotorDesign
{
    const char* name;
    const char* symbol;
    int taps;
    std::vector<double> start;
    int peakTap;
    double peak;
    double sum;
    /** Pulse width (taps), pulse frequency (radians per tap), ring decay (taps) and ring level. */
    double width;
    double omega;
    double ringDecay;
    double ringLevel;
    /** Stated magnitudes (empty: the pulse design), and the delay of the minimum-phase response in taps. */
    std::vector<MagnitudePoint> magnitude = {};
    double delay = 0.0;
};

[[noreturn]] void Fail(const char* what, const char* name)
{
    std::fprintf(stderr, "%s: %s\n", name, what);
    std::exit(1);
}

using vyr::tools::Complex;

/** Decibels at f: straight lines over log frequency, the end slopes continued. */
double Magnitude(const std::vector<MagnitudePoint>& points, double f)
{
    if (f <= points.front().hertz)
        return points.front().decibels;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        if (f <= points[i + 1].hertz)
        {
            const double t = (std::log(f) - std::log(points[i].hertz)) /
                             (std::log(points[i + 1].hertz) - std::log(points[i].hertz));
            return points[i].decibels + t * (points[i + 1].decibels - points[i].decibels);
        }
    const MagnitudePoint& a = points[points.size() - 2];
    const MagnitudePoint& b = points.back();
    return b.decibels + (b.decibels - a.decibels) / (std::log(b.hertz) - std::log(a.hertz)) * (std::log(f) - std::log(b.hertz));
}

/** The minimum-phase response of the magnitude, delayed by `delay` taps, tapered over its last quarter. With
    invertDc, through a first-order all-pass whose phase turns over below about 40 Hz: the magnitude stays and
    the DC gain changes sign, as a horn whose stated tap sum is negative needs. */
std::vector<double> MinimumPhase(const std::vector<MagnitudePoint>& points, int taps, double delay, bool invertDc)
{
    constexpr std::size_t kGrid = 8192;
    std::vector<Complex> x(kGrid);
    for (std::size_t k = 0; k <= kGrid / 2; ++k)
    {
        const double f = std::max(1.0, static_cast<double>(k) * kRate / kGrid);
        x[k] = std::log(std::pow(10.0, Magnitude(points, f) / 20.0));
        if (k > 0 && k < kGrid / 2)
            x[kGrid - k] = x[k];
    }
    vyr::tools::Fft(x, true);
    std::vector<Complex> folded(kGrid, 0.0);
    folded[0] = x[0];
    for (std::size_t n = 1; n < kGrid / 2; ++n)
        folded[n] = 2.0 * x[n];
    folded[kGrid / 2] = x[kGrid / 2];
    vyr::tools::Fft(folded, false);
    for (std::size_t k = 0; k < kGrid; ++k)
    {
        const double w = 2.0 * kPi * static_cast<double>(k <= kGrid / 2 ? k : static_cast<double>(k) - kGrid) / kGrid;
        folded[k] = std::exp(folded[k]) * std::polar(1.0, -w * delay);
    }
    vyr::tools::Fft(folded, true);
    if (invertDc)
    {
        // y = a x + s; s = -x + a y: the all-pass (a - z^-1) / (1 - a z^-1), -1 at DC and 1 at Nyquist.
        const double a = std::exp(-2.0 * kPi * 40.0 / kRate);
        double state = 0.0;
        for (Complex& v : folded)
        {
            const double input = v.real();
            const double y = a * input + state;
            state = -input + a * y;
            v = y;
        }
    }
    std::vector<double> h(static_cast<std::size_t>(taps));
    const double taper = 0.75 * taps;
    for (int n = 0; n < taps; ++n)
    {
        const double w = n < taper ? 1.0 : 0.5 + 0.5 * std::cos(kPi * (n - taper) / (taps - taper));
        h[static_cast<std::size_t>(n)] = folded[static_cast<std::size_t>(n)].real() * w;
    }
    return h;
}

double ResponseDecibels(const std::vector<float>& h, double f)
{
    Complex sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(n) / kRate);
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<float> DesignRotor(const RotorDesign& d)
{
    std::vector<double> h(static_cast<std::size_t>(d.taps), 0.0);
    if (!d.magnitude.empty())
        h = MinimumPhase(d.magnitude, d.taps, d.delay, d.sum < 0.0);
    else
        for (int n = 0; n < d.taps; ++n)
        {
            const double t = n - d.peakTap;
            double v = d.peak * std::exp(-0.5 * t * t / (d.width * d.width)) * std::cos(d.omega * t);
            if (t > 0.0)
                v += d.ringLevel * d.peak * std::exp(-t / d.ringDecay) * std::sin(0.6 * d.omega * t);
            h[static_cast<std::size_t>(n)] = v;
        }
    for (std::size_t k = 0; k < d.start.size(); ++k)
        h[k] = d.start[k];
    h[static_cast<std::size_t>(d.peakTap)] = d.peak;
    // The DC gain: a raised cosine over the taps after the peak.
    const int first = d.peakTap + 1;
    const int span = d.taps - first;
    double have = 0.0;
    for (double v : h)
        have += v;
    std::vector<double> bump(static_cast<std::size_t>(span));
    double bumpSum = 0.0;
    for (int k = 0; k < span; ++k)
    {
        bump[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * kPi * (k + 1) / (span + 1));
        bumpSum += bump[static_cast<std::size_t>(k)];
    }
    const double scale = (d.sum - have) / bumpSum;
    for (int k = 0; k < span; ++k)
        h[static_cast<std::size_t>(first + k)] += scale * bump[static_cast<std::size_t>(k)];

    std::vector<float> out(h.begin(), h.end());
    double sum = 0.0;
    int argmax = 0;
    for (int n = 0; n < d.taps; ++n)
    {
        sum += out[static_cast<std::size_t>(n)];
        if (std::fabs(out[static_cast<std::size_t>(n)]) > std::fabs(out[static_cast<std::size_t>(argmax)]))
            argmax = n;
    }
    if (argmax != d.peakTap)
        Fail("the peak is not at its tap", d.name);
    if (std::fabs(sum - d.sum) > 1e-4)
        Fail("the taps do not sum to the DC gain", d.name);
    for (const MagnitudePoint& p : d.magnitude)
        if (p.hertz >= 50.0 && std::fabs(ResponseDecibels(out, p.hertz) - p.decibels) > kMagnitudeTolerance)
        {
            std::fprintf(stderr, "%s: %.0f Hz wants %.1f dB, has %.1f\n", d.name, p.hertz, p.decibels, ResponseDecibels(out, p.hertz));
            Fail("the magnitude misses a stated point", d.name);
        }
    return out;
}

std::vector<float> DesignCabinet()
{
    constexpr int kLength = 4778;
    constexpr int kPeak = 53;
    const double start[4] = {-0.1365356, 0.2941589, 0.2410278, 0.456604};
    constexpr double kPeakValue = 0.99997;
    // Span ends and the share of the energy each span carries.
    const int ends[4] = {117, 652, 1619, kLength};
    const double shares[4] = {0.5, 0.4, 0.09, 0.01};
    // The first span's noise energy; the total follows from it.
    constexpr double kFirstNoise = 0.8;

    std::mt19937 generator(85);
    std::vector<double> x(kLength);
    double low = 0.0;
    for (int n = 0; n < kLength; ++n)
    {
        const double noise = static_cast<double>(generator()) / 4294967295.0 * 2.0 - 1.0;
        low = noise + 0.35 * (low - noise);
        x[static_cast<std::size_t>(n)] = low * std::exp(-static_cast<double>(n) / 450.0);
    }
    auto pinned = [&](int n) { return n < 4 || n == kPeak; };
    double fixedEnergy = kPeakValue * kPeakValue;
    for (double v : start)
        fixedEnergy += v * v;
    const double total = (fixedEnergy + kFirstNoise) / shares[0];
    int from = 0;
    for (int s = 0; s < 4; ++s)
    {
        double noiseEnergy = 0.0;
        for (int n = from; n < ends[s]; ++n)
            if (!pinned(n))
                noiseEnergy += x[static_cast<std::size_t>(n)] * x[static_cast<std::size_t>(n)];
        const double want = shares[s] * total - (s == 0 ? fixedEnergy : 0.0);
        const double gain = std::sqrt(want / noiseEnergy);
        for (int n = from; n < ends[s]; ++n)
            x[static_cast<std::size_t>(n)] *= gain;
        from = ends[s];
    }
    for (int n = 0; n < 4; ++n)
        x[static_cast<std::size_t>(n)] = start[n];
    x[kPeak] = kPeakValue;

    std::vector<float> out(x.begin(), x.end());
    double energy = 0.0;
    for (float v : out)
        energy += static_cast<double>(v) * v;
    double running = 0.0;
    int s = 0;
    double reached = 0.0;
    for (int n = 0; n < kLength && s < 3; ++n)
    {
        running += static_cast<double>(out[static_cast<std::size_t>(n)]) * out[static_cast<std::size_t>(n)];
        if (n + 1 == ends[s])
        {
            reached += shares[s];
            if (std::fabs(running / energy - reached) > 1e-4)
                Fail("an energy share is off", "cabinet");
            ++s;
        }
        if (n != kPeak && std::fabs(out[static_cast<std::size_t>(n)]) >= kPeakValue)
            Fail("a sample exceeds the peak", "cabinet");
    }
    return out;
}

void Write(const char* symbol, const std::vector<float>& values)
{
    std::printf("const float %s[%zu] = {\n", symbol, values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf("%s%.9gf,%s", i % 8 == 0 ? "    " : "", static_cast<double>(values[i]),
                    i % 8 == 7 || i + 1 == values.size() ? "\n" : " ");
    std::printf("};\n\n");
}
} // namespace

int main()
{
    const std::vector<RotorDesign> rotors = {
        {"Horn A", "kRotaryHornA", 100, {-0.001451468, 0.088575408, 0.248335}, 3, 0.30834, 1.69431, 0.0, 0.0, 0.0,
         0.0,
         {{50, 4.0}, {500, -2.0}, {800, 3.5}, {2000, 9.0}, {3000, 0.0}, {4000, -5.5}, {8000, -13.0}, {12000, -19.0},
          {16000, -27.0}},
         1.0},
        {"Horn B", "kRotaryHornB", 300, {0.195944667, 0.327047616}, 2, 0.328197, -0.08553, 0.0, 0.0, 0.0, 0.0,
         {{50, -20.0}, {200, -13.0}, {500, -7.0}, {800, 7.0}, {2000, 12.5}, {3000, 0.7}, {4000, -9.0}, {6000, -2.0},
          {8000, -8.0}, {12000, -15.0}, {16000, -26.0}},
         0.0},
        {"Horn C", "kRotaryHornC", 307, {-0.003248941, -0.007624113}, 34, -0.32407, -0.18204, 4.0, 1.1, 40.0,
         0.45},
        {"Drum A", "kRotaryDrumA", 200, {-0.000098133, -0.000408681}, 52, -0.10755, 3.63141, 5.0, 0.3, 35.0,
         0.3},
    };
    std::vector<std::vector<float>> tables;
    for (const RotorDesign& rotor : rotors)
        tables.push_back(DesignRotor(rotor));
    const std::vector<float> cabinet = DesignCabinet();

    std::printf("// Generated by tools/RotaryResponses/GenerateRotaryResponses.cpp; do not edit by hand.\n");
    std::printf("// clang-format off\n#include \"Vyr/Effects/Spatial/RotaryResponses.h\"\n\nnamespace vyr\n{\n");
    for (std::size_t k = 0; k < rotors.size(); ++k)
        Write(rotors[k].symbol, tables[k]);
    Write("kRotaryCabinet", cabinet);
    std::printf("} // namespace vyr\n");
    return 0;
}
