// The autopan through the headless host at a host tempo of 120 and 48 kHz: the demo state following the host
// tempo, an "Autopan" ("Balance", depth 1) in the first part's insert chain, a note held for four seconds.
// The left and right levels (RMS over 10 ms) swing in turn, once per beat (24,000 samples) while synced to
// one beat, and at 3 Hz (16,000 samples) with the sync off.
#include "BundleTestSupport.h"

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
/** The demo state following the host's tempo, with the autopan in the first part's inserts. */
std::vector<std::uint8_t> AutopanState(const std::string& autopan)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string ownTempo = "SyncToHost=\"0\" Tempo=\"120\"";
    const std::size_t engine = xml.find(ownTempo);
    EXPECT_NE(engine, std::string::npos);
    xml.replace(engine, ownTempo.size(), "SyncToHost=\"1\" Tempo=\"120\"");
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    xml.insert(place, "<Inserts>" + autopan + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** C3 held for four seconds (3,840 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteAutopanNote(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x3C, 0x64, 0x9E, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "held.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

/** Both channels of the main output the host wrote into `output`. */
std::vector<std::vector<float>> ReadAutopanOutput(const std::filesystem::path& output)
{
    SF_INFO info{};
    SNDFILE* file = sf_open((output / "01-Main_Out.wav").c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << output;
    if (file == nullptr || info.channels < 2)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<std::size_t>(info.frames)));
    for (std::size_t n = 0; n < channels[0].size(); ++n)
        for (std::size_t c = 0; c < 2; ++c)
            channels[c][n] = frames[n * static_cast<std::size_t>(info.channels) + c];
    return channels;
}

constexpr std::size_t kAutopanWindow = 480; // 10 ms
constexpr std::size_t kAutopanHop = 120;

/** RMS over 10 ms windows every 120 samples from `from` to `to`. */
std::vector<double> AutopanLevels(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::vector<double> levels;
    for (std::size_t start = from; start + kAutopanWindow <= to; start += kAutopanHop)
    {
        double sum = 0.0;
        for (std::size_t n = start; n < start + kAutopanWindow; ++n)
            sum += static_cast<double>(x[n]) * x[n];
        levels.push_back(std::sqrt(sum / kAutopanWindow));
    }
    return levels;
}

/** The period in samples, among 8,000 to 40,000, whose sinusoid the sequence follows most. */
double AutopanPeriod(const std::vector<double>& d)
{
    double best = 0.0;
    double bestPower = -1.0;
    for (double period = 8000.0; period <= 40000.0; period += 10.0)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t k = 0; k < d.size(); ++k)
            sum += d[k] * std::polar(1.0, -2.0 * M_PI * static_cast<double>(k * kAutopanHop) / period);
        if (std::norm(sum) > bestPower)
        {
            bestPower = std::norm(sum);
            best = period;
        }
    }
    return best;
}

class AutopanEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-autopan-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::vector<std::vector<float>> Render(const std::string& autopan, const std::string& name)
    {
        const std::vector<std::uint8_t> state = AutopanState(autopan);
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(WriteAutopanNote(folder)), juce::String(output.string()),
                                        "--sample-rate", "48000", "--tempo", "120", "--tail", "0.2",
                                        "--state-in", juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadAutopanOutput(output);
    }

    /** The period of the swing between left and right, and the shares of the time in which each side is
        clearly the louder (a fifth above the other). */
    void Measure(const std::vector<std::vector<float>>& out, double& period, double& leftAbove,
                 double& rightAbove)
    {
        ASSERT_EQ(out.size(), 2u);
        ASSERT_GE(out[0].size(), 4u * 48000u);
        // From half a second in (past the attack and decay) to the note's end.
        const std::vector<double> left = AutopanLevels(out[0], 24000, 4 * 48000);
        const std::vector<double> right = AutopanLevels(out[1], 24000, 4 * 48000);
        std::vector<double> difference(left.size());
        std::size_t leftCount = 0;
        std::size_t rightCount = 0;
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            difference[k] = left[k] - right[k];
            leftCount += left[k] > 1.2 * right[k] ? 1u : 0u;
            rightCount += right[k] > 1.2 * left[k] ? 1u : 0u;
        }
        leftAbove = static_cast<double>(leftCount) / static_cast<double>(left.size());
        rightAbove = static_cast<double>(rightCount) / static_cast<double>(left.size());
        period = AutopanPeriod(difference);
    }

    std::filesystem::path folder;
};

TEST_F(AutopanEndToEndTest, TheChannelsSwingInTurnAtTheRate)
{
    struct Case
    {
        const char* name;
        const char* sync;
        const char* speed;
        double period;
    };
    // Synced to one beat at 120 beats per minute, and free at 3 Hz.
    for (const Case& c : {Case{"synced", "1", "1", 24000.0}, Case{"free", "0", "3", 16000.0}})
    {
        SCOPED_TRACE(c.name);
        double period = 0.0;
        double left = 0.0;
        double right = 0.0;
        Measure(Render(std::string("<Autopan Name=\"Autopan\" Mode=\"2\" Depth=\"1\" SyncToHost=\"") +
                           c.sync + "\" Speed=\"" + c.speed + "\" AutopanVersion=\"1\"/>",
                       c.name),
                period, left, right);
        EXPECT_NEAR(period, c.period, 0.01 * c.period);
        EXPECT_GT(left, 0.3) << "the left is the louder in turn";
        EXPECT_GT(right, 0.3) << "and the right";
    }
}
} // namespace
} // namespace vyr::host
