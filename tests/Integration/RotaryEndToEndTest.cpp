// The rotary speakers through the headless host at 48 kHz: the demo state, playing a sine, with a "Rotary2"
// ("Tremolo") in the first part's insert chain and a note in the horn's band held for four seconds. Once the horn
// has spun up, the left channel's level (RMS over 5 ms) swings at the horn's 6.8 turns a second. The horn is heard
// alone, with the "Cardio" pattern: the default "Horn" pattern's second harmonic is as strong as its first at 1 m,
// so its swing peaks at twice the speed. A state naming the older "Leslie" loads the older rotary, whose horn
// swings the level at its speed as well. (The demo's noise would put the drum's band in too, and its level
// differs from render to render.)
#include "BundleTestSupport.h"
#include "DemoStates.h"

#include "Editor/HeadlessHostRun.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state with a sine in place of its noise (whose level differs from render to render) and `insert` in
    the first part's inserts. */
std::vector<std::uint8_t> RotaryState(const std::string& insert)
{
    return WithFirstPartInsert(DemoStateWithSine(), insert);
}

/** C6 (1,047 Hz, above the crossover: the horn's band) held for four seconds (3,840 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteRotaryNote(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x54, 0x64, 0x9E, 0x00, 0x80, 0x54, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "held.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

/** The left channel of the main output the host wrote into `output`. */
std::vector<float> ReadRotaryLeft(const std::filesystem::path& output)
{
    SF_INFO info{};
    SNDFILE* file = sf_open((output / "01-Main_Out.wav").c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << output;
    if (file == nullptr || info.channels < 2)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<float> left(static_cast<std::size_t>(info.frames));
    for (std::size_t n = 0; n < left.size(); ++n)
        left[n] = frames[n * static_cast<std::size_t>(info.channels)];
    return left;
}

constexpr std::size_t kRotaryWindow = 240; // 5 ms
constexpr std::size_t kRotaryHop = 60;

/** RMS over 5 ms windows every 60 samples from `from` to `to`, less their mean. */
std::vector<double> RotaryEnvelope(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::vector<double> levels;
    for (std::size_t start = from; start + kRotaryWindow <= to; start += kRotaryHop)
    {
        double sum = 0.0;
        for (std::size_t n = start; n < start + kRotaryWindow; ++n)
            sum += static_cast<double>(x[n]) * x[n];
        levels.push_back(std::sqrt(sum / kRotaryWindow));
    }
    double mean = 0.0;
    for (double v : levels)
        mean += v;
    mean /= static_cast<double>(levels.empty() ? 1 : levels.size());
    for (double& v : levels)
        v -= mean;
    return levels;
}

/** The frequency, 2 to 12 Hz, at which the envelope's spectrum peaks. */
double RotaryEnvelopePeak(const std::vector<double>& d)
{
    double best = 0.0;
    double bestPower = -1.0;
    for (double hz = 2.0; hz <= 12.0; hz += 0.01)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t k = 0; k < d.size(); ++k)
            sum += d[k] * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(k * kRotaryHop) / 48000.0);
        if (std::norm(sum) > bestPower)
        {
            bestPower = std::norm(sum);
            best = hz;
        }
    }
    return best;
}

class RotaryEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-rotary-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::vector<float> Render(const std::string& insert, const std::string& name)
    {
        const std::vector<std::uint8_t> state = RotaryState(insert);
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(WriteRotaryNote(folder)), juce::String(output.string()),
                                        "--sample-rate", "48000", "--tempo", "120", "--tail", "0.2",
                                        "--state-in", juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadRotaryLeft(output);
    }

    std::filesystem::path folder;
};

TEST_F(RotaryEndToEndTest, TheLevelSwingsAtTheHornsSpeed)
{
    struct Case
    {
        const char* name;
        const char* insert;
    };
    const Case cases[] = {{"model", "<Rotary2 Name=\"Rotary\" HornDirectivity=\"2\" DrumVolume=\"0\"/>"},
                          {"older", "<Leslie Name=\"Leslie\"/>"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> left = Render(c.insert, c.name);
        ASSERT_GE(left.size(), 4u * 48000u);
        // From 1.5 s (the horn turns at 6.8 after 1 s, the older one is within 5 % of it by then) to the
        // note's end.
        const double peak = RotaryEnvelopePeak(RotaryEnvelope(left, 72000, 4 * 48000));
        EXPECT_NEAR(peak, 6.8, 0.05 * 6.8);
    }
}
} // namespace
} // namespace vyr::host
