// Writes src/Vyr/Effects/Colour/VinylRecordings.cpp: the vinyl simulator's built-in surface noises, 16-bit at
// 44,100 Hz, all synthesised here from a seeded generator:
//   13 dust clicks:  a sharp step into a resonant crackle of band-passed noise that decays within 84 to 279
//   ms,
//                    peaks from -28 to -39 dBFS;
//   3 scratches:     stereo bursts of 21 to 48 ms, a thump and broadband grit, the right channel a slightly
//                    delayed and differently filtered copy, peaks -9 to -12 dBFS;
//   mechanical loop: 124,930 values of turntable rumble (noise low-passed near 30 Hz, a slow wobble at the
//                    33 rpm revolution rate) with a little hiss, peak about -22 dBFS, RMS about -32 dBFS; its
//                    end is cross-faded into its start, so that it loops without a click;
//   electrical loop: 9,552 values, exactly 13 cycles of a 60 Hz mains hum with odd and even harmonics, peak
//                    about -24 dBFS, RMS about -30 dBFS.
//
// Run offline, by hand, when the design changes:
//   ./build/tools/vyr_vinyl_recordings > src/Vyr/Effects/Colour/VinylRecordings.cpp

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;

/** A 64-bit xorshift generator: the data must not depend on the C library. */
class Noise
{
  public:
    explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    double Uniform()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
    double Gauss()
    {
        const double u = std::max(Uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * Uniform());
    }

  private:
    std::uint64_t state;
};

/** A cookbook band-pass (0 dB peak), direct form I. */
struct BandPass
{
    BandPass(double freq, double q)
    {
        const double w = 2.0 * kPi * freq / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double Run(double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double b0, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** One-pole low-pass. */
struct Smooth
{
    explicit Smooth(double freq) : k(1.0 - std::exp(-2.0 * kPi * freq / kRate)) {}
    double Run(double x) { return y += k * (x - y); }
    double k;
    double y = 0.0;
};

void ScaleToPeak(std::vector<double>& v, double peakDb)
{
    double peak = 0.0;
    for (double x : v)
        peak = std::max(peak, std::fabs(x));
    const double gain = peak > 0.0 ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;
    for (double& x : v)
        x *= gain;
}

std::vector<std::int16_t> ToInt16(const std::vector<double>& v)
{
    std::vector<std::int16_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v[i] * 32768.0, -32768.0, 32767.0)));
    return out;
}

std::vector<double> DustClick(std::size_t n, double peakDb, std::uint64_t seed)
{
    Noise noise(seed);
    BandPass body(1500.0 + 3000.0 * noise.Uniform(), 1.5 + 2.0 * noise.Uniform());
    BandPass crack(5000.0 + 4000.0 * noise.Uniform(), 0.8);
    std::vector<double> v(n);
    const double decay = 0.004 + 0.01 * noise.Uniform(); // seconds of the crackle's first fall
    const double onset = 0.15 * static_cast<double>(n);  // silence before, so the click sits in its recording
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = (static_cast<double>(i) - onset) / kRate;
        double x = 0.0;
        if (t >= 0.0)
        {
            const double env = std::exp(-t / decay) + 0.05 * std::exp(-t / (decay * 8.0));
            x = body.Run(noise.Gauss() * env) + 0.6 * crack.Run(noise.Gauss() * std::exp(-t / (decay * 0.3)));
            if (i == static_cast<std::size_t>(onset))
                x += 2.0;
        }
        // A gentle fade at both ends keeps the recording's edges at zero.
        const double edge =
            std::min(1.0, std::min(static_cast<double>(i), static_cast<double>(n - 1 - i)) / 64.0);
        v[i] = x * edge;
    }
    ScaleToPeak(v, peakDb);
    return v;
}

std::vector<double> Scratch(std::size_t frames, double peakDb, std::uint64_t seed)
{
    Noise noise(seed);
    BandPass thumpL(180.0, 1.2), thumpR(200.0, 1.2);
    BandPass gritL(2500.0, 0.7), gritR(3100.0, 0.6);
    std::vector<double> v(frames * 2);
    const double length = static_cast<double>(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double u = static_cast<double>(i) / length;
        const double env = std::sin(kPi * u) * std::exp(-3.0 * u);
        const double source = noise.Gauss();
        v[2 * i] = (3.0 * thumpL.Run(source * env) + gritL.Run(source * env));
        const double late = noise.Gauss() * 0.5 + source * 0.5;
        v[2 * i + 1] = (3.0 * thumpR.Run(late * env) + 0.8 * gritR.Run(late * env));
    }
    ScaleToPeak(v, peakDb);
    return v;
}

std::vector<double> Mechanical(std::size_t n)
{
    Noise noise(101);
    const std::size_t fade = 4410;
    std::vector<double> raw(n + fade);
    Smooth rumble1(30.0), rumble2(30.0), hiss(6000.0);
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double r = rumble2.Run(rumble1.Run(noise.Gauss()));
        const double wobble = 1.0 + 0.3 * std::sin(2.0 * kPi * (100.0 / 3.0 / 60.0) * t);
        raw[i] = 40.0 * r * wobble + 0.02 * hiss.Run(noise.Gauss());
    }
    // The end fades into the start: the loop's last samples lead into its first.
    std::vector<double> v(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < fade; ++i)
    {
        const double a = static_cast<double>(i) / static_cast<double>(fade);
        v[i] = a * raw[i] + (1.0 - a) * raw[n + i];
    }
    // RMS -32 dBFS; the rare largest peaks of the rumble stay below -19 dBFS, held there by a soft
    // limiter.
    double sum = 0.0;
    for (double x : v)
        sum += x * x;
    const double rms = std::sqrt(sum / static_cast<double>(n));
    const double target = std::pow(10.0, -32.0 / 20.0);
    const double ceiling = std::pow(10.0, -19.0 / 20.0);
    for (double& x : v)
        x = ceiling * std::tanh(x * target / rms / ceiling * 0.8) / 0.8;
    return v;
}

std::vector<double> Electrical(std::size_t n)
{
    // Exactly 13 cycles in the loop: 60.02 Hz at 44,100 Hz.
    const double cycles = 13.0;
    const double harmonics[][2] = {{1.0, 0.0}, {0.5, 0.6}, {0.45, 1.3}, {0.2, 2.1}, {0.15, 0.4}, {0.08, 2.7}};
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double phase = 2.0 * kPi * cycles * static_cast<double>(i) / static_cast<double>(n);
        double x = 0.0;
        for (std::size_t h = 0; h < std::size(harmonics); ++h)
            x += harmonics[h][0] * std::sin(static_cast<double>(h + 1) * phase + harmonics[h][1]);
        v[i] = x;
    }
    ScaleToPeak(v, -24.0);
    return v;
}

void Print(const char* name, const std::vector<std::int16_t>& values)
{
    std::printf("const std::int16_t %s[%zu] = {\n", name, values.size());
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        line += std::to_string(values[i]) + ",";
        if (line.size() > 110 || i + 1 == values.size())
        {
            std::printf("%s\n", line.c_str());
            line.clear();
        }
    }
    std::printf("};\n");
}
} // namespace

int main()
{
    const std::size_t dustCounts[13] = {3689, 5889, 5889, 4352, 9216, 12289, 8961,
                                        9473, 5505, 7169, 7680, 9856, 5760};
    const std::size_t scratchValues[3] = {3616, 1838, 4248};
    std::printf("// Generated by tools/VinylRecordings/GenerateVinylRecordings.cpp; do not edit.\n");
    std::printf(
        "#include \"Vyr/Effects/Colour/VinylRecordings.h\"\n\nnamespace vyr::vinyl\n{\nnamespace\n{\n");
    for (std::size_t k = 0; k < 13; ++k)
    {
        const double peakDb = -28.0 - 11.0 * static_cast<double>((k * 7) % 13) / 12.0;
        Print(("kDust" + std::to_string(k)).c_str(), ToInt16(DustClick(dustCounts[k], peakDb, 11 + k)));
    }
    for (std::size_t k = 0; k < 3; ++k)
        Print(("kScratch" + std::to_string(k)).c_str(),
              ToInt16(Scratch(scratchValues[k] / 2, -9.0 - 1.5 * static_cast<double>(k), 51 + k)));
    Print("kMechanical", ToInt16(Mechanical(124930)));
    Print("kElectrical", ToInt16(Electrical(9552)));
    std::printf("} // namespace\n\nconst Recording kDustClicks[kDustCount] = {\n");
    for (std::size_t k = 0; k < 13; ++k)
        std::printf("    {kDust%zu, %zu},\n", k, dustCounts[k]);
    std::printf("};\nconst Recording kScratches[kScratchCount] = {\n");
    for (std::size_t k = 0; k < 3; ++k)
        std::printf("    {kScratch%zu, %zu},\n", k, scratchValues[k]);
    std::printf("};\nconst Recording kMechanicalNoise = {kMechanical, 124930};\n");
    std::printf("const Recording kElectricalNoise = {kElectrical, 9552};\n} // namespace vyr::vinyl\n");
    return 0;
}
