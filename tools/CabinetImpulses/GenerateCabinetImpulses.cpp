// Writes src/Vyr/DSP/Convolution/CabinetImpulses.cpp: the 45 built-in responses of the guitar-cabinet effect,
// 15 models times 3 microphones, 16-bit mono at 44,100 Hz, deterministically, from nothing but the recipes
// below (no recording, no other product's data):
//   Amps (models 0 to 8):    a speaker's few damped resonances (a low thump between 80 and 140 Hz, a body
//                            around 400 to 900 Hz, two presence peaks between 1.5 and 4 kHz) over a short
//                            burst of decaying noise, the cone's break-up rolled off above 4.5 to 6.5 kHz;
//   Devices (models 9-11):   a radio's small speaker (a band from 350 Hz to 3.5 kHz), a metal bowl and a tin
//                            can (several ringing high-Q partials);
//   FX (models 12 to 14):    chipped glass (sparse bright clicks), electric shock (crackling noise bursts) and
//                            a sweep (a falling chirp).
// The microphone colours each model: 0 "Dynamic" a mid-forward roll-off at 7 kHz, 1 "Condenser" brighter
// (roll-off at 14 kHz, a lift of the presence) and 2 "Ribbon" darker (roll-off at 3.2 kHz); both of the
// latter ring on for the extra 10 ms their lengths give them. Every response fades to 0 over its last fifth
// and is scaled so that its loudest frequency passes at -1 dB.
//
// Run offline, by hand, when a recipe changes, then commit the file:
//   ./build/tools/vyr_cabinet_impulses > src/Vyr/DSP/Convolution/CabinetImpulses.cpp

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kModels = 15;
constexpr int kMics = 3;

/** Samples per response at 44,100 Hz, by model and microphone. */
constexpr int kLengths[kModels][kMics] = {
    {880, 1321, 1320},  {676, 1117, 1116},  {600, 1041, 1040},  {880, 1321, 1320},  {1114, 1555, 1554},
    {688, 1129, 1128},  {814, 1255, 1254},  {1294, 1735, 1734}, {852, 1293, 1292},  {111, 552, 552},
    {1094, 1535, 1534}, {600, 1041, 1040},  {882, 1323, 1322},  {1513, 1954, 1954}, {882, 1323, 1322}};

/** A small generator of our own, so that the data come out the same on every machine and library. */
class Noise
{
  public:
    explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    double Between(double low, double high) { return low + (high - low) * 0.5 * (Next() + 1.0); }

  private:
    std::uint64_t state;
};

struct Resonance
{
    double hertz;
    double decaySeconds; // to 1/e
    double level;
};

void AddResonance(std::vector<double>& x, const Resonance& r, double phase)
{
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double t = static_cast<double>(n) / kRate;
        x[n] += r.level * std::exp(-t / r.decaySeconds) * std::sin(2.0 * kPi * r.hertz * t + phase);
    }
}

/** Two-pole resonant low-pass (bilinear), run forward once. */
void LowPass(std::vector<double>& x, double hertz, double q)
{
    const double w = 2.0 * kPi * std::min(hertz, 0.45 * kRate) / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x)
    {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

/** One-pole high-pass, for the devices' small speakers. */
void HighPass(std::vector<double>& x, double hertz)
{
    const double a = std::exp(-2.0 * kPi * hertz / kRate);
    double previousIn = 0, previousOut = 0;
    for (double& v : x)
    {
        const double y = a * (previousOut + v - previousIn);
        previousIn = v;
        previousOut = y;
        v = y;
    }
}

/** The model's sound before the microphone, `frames` long. */
std::vector<double> ModelResponse(int model, std::size_t frames)
{
    Noise noise(static_cast<std::uint64_t>(model) + 17);
    std::vector<double> x(frames, 0.0);
    if (model <= 8)
    {
        const double body = noise.Between(400.0, 900.0);
        AddResonance(x, {noise.Between(80.0, 140.0), 0.006, 0.5}, 0.0);
        AddResonance(x, {body, 0.0025, 0.6}, 0.3);
        AddResonance(x, {noise.Between(1500.0, 2500.0), 0.0012, 0.45}, 0.7);
        AddResonance(x, {noise.Between(2800.0, 4000.0), 0.0008, 0.35}, 1.1);
        const double burst = noise.Between(0.0006, 0.0016);
        for (std::size_t n = 0; n < frames; ++n)
            x[n] += 0.5 * noise.Next() * std::exp(-static_cast<double>(n) / kRate / burst);
        x[0] += 0.8;
        LowPass(x, noise.Between(4500.0, 6500.0), 0.9);
        LowPass(x, 7000.0, 0.6);
        return x;
    }
    switch (model)
    {
    case 9: // a cheap radio: a narrow band, a short honk
        x[0] = 1.0;
        AddResonance(x, {900.0, 0.0015, 0.8}, 0.0);
        AddResonance(x, {2200.0, 0.0008, 0.5}, 0.4);
        HighPass(x, 350.0);
        HighPass(x, 350.0);
        LowPass(x, 3500.0, 1.1);
        break;
    case 10: // a metal bowl: inharmonic partials ringing on
        x[0] = 0.5;
        for (double ratio : {1.0, 2.32, 4.25, 6.63, 9.38})
            AddResonance(x, {620.0 * ratio, 0.012 / std::sqrt(ratio), 0.5 / ratio}, noise.Between(0.0, kPi));
        LowPass(x, 8000.0, 0.7);
        break;
    case 11: // a tin can: a boxy pair of modes and a rattle
        x[0] = 0.6;
        AddResonance(x, {1150.0, 0.004, 0.7}, 0.0);
        AddResonance(x, {1730.0, 0.003, 0.5}, 0.5);
        for (std::size_t n = 0; n < frames; ++n)
            x[n] += 0.15 * noise.Next() * std::exp(-static_cast<double>(n) / kRate / 0.002);
        HighPass(x, 250.0);
        LowPass(x, 6000.0, 0.8);
        break;
    case 12: // chipped glass: sparse bright clicks
        for (int k = 0; k < 14; ++k)
        {
            const auto at = static_cast<std::size_t>(noise.Between(0.0, 0.6) * static_cast<double>(frames));
            x[at] += noise.Next() * std::exp(-static_cast<double>(at) / static_cast<double>(frames) * 3.0);
        }
        x[0] = 1.0;
        HighPass(x, 1200.0);
        break;
    case 13: // electric shock: bursts of crackle
        for (std::size_t n = 0; n < frames; ++n)
        {
            const double gate = std::sin(2.0 * kPi * 60.0 * static_cast<double>(n) / kRate) > 0.6 ? 1.0 : 0.2;
            x[n] = 0.6 * gate * noise.Next() * std::exp(-static_cast<double>(n) / static_cast<double>(frames) * 2.5);
        }
        x[0] += 1.0;
        HighPass(x, 500.0);
        break;
    default: // a sweep: a chirp falling from 6 kHz to 200 Hz
    {
        double phase = 0.0;
        for (std::size_t n = 0; n < frames; ++n)
        {
            const double f = 6000.0 * std::pow(200.0 / 6000.0, static_cast<double>(n) / static_cast<double>(frames));
            phase += 2.0 * kPi * f / kRate;
            x[n] = 0.4 * std::sin(phase);
        }
        x[0] += 0.5;
        break;
    }
    }
    return x;
}

/** The microphone's colour and the fade to 0 over the last fifth. */
void Microphone(std::vector<double>& x, int mic)
{
    const double cutoff[kMics] = {7000.0, 14000.0, 3200.0};
    const double q[kMics] = {0.8, 1.2, 0.6};
    LowPass(x, cutoff[mic], q[mic]);
    const std::size_t fade = std::max<std::size_t>(x.size() / 5, 1);
    for (std::size_t k = 0; k < fade; ++k)
    {
        const double g = 0.5 * (1.0 + std::cos(kPi * static_cast<double>(k + 1) / static_cast<double>(fade)));
        x[x.size() - fade + k] *= g;
    }
}

/** Scales the loudest frequency (over a 4096-point DFT grid) to -1 dB. */
void Normalise(std::vector<double>& x)
{
    double peak = 0.0;
    for (int bin = 1; bin < 2048; bin += 4)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const double a = 2.0 * kPi * bin * static_cast<double>(n) / 4096.0;
            re += x[n] * std::cos(a);
            im -= x[n] * std::sin(a);
        }
        peak = std::max(peak, std::hypot(re, im));
    }
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::abs(v));
    double gain = peak > 0.0 ? std::pow(10.0, -1.0 / 20.0) / peak : 1.0;
    // A sample never reaches the 16-bit limit.
    if (largest * gain > 0.99)
        gain = 0.99 / largest;
    for (double& v : x)
        v *= gain;
}

std::string Name(int model, int mic)
{
    return "Model" + std::to_string(model) + ".dat" + std::to_string(mic);
}
} // namespace

int main()
{
    struct Entry
    {
        std::string name;
        std::string symbol;
        std::vector<std::int16_t> samples;
    };
    std::vector<Entry> entries;
    for (int model = 0; model < kModels; ++model)
        for (int mic = 0; mic < kMics; ++mic)
        {
            const auto frames = static_cast<std::size_t>(kLengths[model][mic]);
            std::vector<double> x = ModelResponse(model, frames);
            Microphone(x, mic);
            Normalise(x);
            Entry e{Name(model, mic), "kModel" + std::to_string(model) + "Mic" + std::to_string(mic), {}};
            for (double v : x)
                e.samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 0.99997) * 32768.0)));
            entries.push_back(std::move(e));
        }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    std::printf("// Generated by tools/CabinetImpulses/GenerateCabinetImpulses.cpp; do not edit by hand.\n");
    std::printf("#include \"Vyr/DSP/Convolution/CabinetImpulses.h\"\n\nnamespace vyr::dsp\n{\nnamespace\n{\n");
    for (const Entry& e : entries)
    {
        std::printf("const std::int16_t %s[%zu] = {", e.symbol.c_str(), e.samples.size());
        for (std::size_t i = 0; i < e.samples.size(); ++i)
            std::printf("%s%d%s", i % 16 == 0 ? "\n    " : "", e.samples[i], i + 1 < e.samples.size() ? ", " : "");
        std::printf("};\n");
    }
    std::printf("} // namespace\n\nconst std::array<ImpulseRecord, kCabinetImpulseCount + 1> kCabinetImpulses{{\n");
    for (const Entry& e : entries)
        std::printf("    {%zu, %s, \"%s\"},\n", e.samples.size() * 2, e.symbol.c_str(), e.name.c_str());
    std::printf("    {0, nullptr, nullptr},\n}};\n} // namespace vyr::dsp\n");
    return 0;
}
