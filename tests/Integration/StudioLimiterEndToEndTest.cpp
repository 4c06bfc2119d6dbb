// The studio limiter through the headless host and the built bundle: the demo state playing a sine made loud
// (its program at gain 8), rendered at 48 kHz without an insert and with a "BrickwallLimiter" (threshold
// -12 dB, margin -1 dB) in the first part's inserts, at Mix 1 and at Mix 0. Limited, no sample passes the
// margin's level though the dry render goes far above it; at Mix 0 the render is the dry one delayed by the
// limiter's fixed 262 samples.
#include "BundleTestSupport.h"

#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::size_t kStudioLimiterDelay = 262;

/** The demo state playing a loud sine, with `insert` (when given) in the first part's insert chain. */
std::vector<std::uint8_t> StudioLimiterState(const std::string& insert)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    xml.replace(
        begin, xml.find("/>", begin) + 2 - begin,
        "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" FmOscillatorVersion=\"1\" "
        "Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    const std::string program = "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"1\"";
    const std::size_t louder = xml.find(program);
    EXPECT_NE(louder, std::string::npos);
    xml.replace(louder, program.size(),
                "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"8\"");
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (!insert.empty())
        xml.insert(place, "<Inserts>" + insert + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** A4 held for one second (960 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteStudioLimiterMidi(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x45, 0x7F, 0x87, 0x40, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4-loud.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

class StudioLimiterEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-limiter-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::vector<float> Render(const std::vector<std::uint8_t>& state, const std::string& name)
    {
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(WriteStudioLimiterMidi(folder)),
                                        juce::String(output.string()), "--sample-rate", "48000", "--block",
                                        juce::String(kTenMsBlockSize), "--tail", "0.5", "--state-in",
                                        juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadMainOutLeft(output);
    }

    std::filesystem::path folder;
};

TEST_F(StudioLimiterEndToEndTest, NoSamplePassesTheMarginAndMixZeroIsTheDryDelayed)
{
    const auto limiter = [](const char* mix)
    {
        return std::string("<BrickwallLimiter Name=\"Studio Limiter\" Threshold=\"-12\" Margin=\"-1\" "
                           "Release=\"100\" Mix=\"") +
               mix + "\"/>";
    };
    const std::vector<float> dry = Render(StudioLimiterState(""), "dry");
    const std::vector<float> limited = Render(StudioLimiterState(limiter("1")), "limited");
    const std::vector<float> passed = Render(StudioLimiterState(limiter("0")), "passed");
    ASSERT_GE(dry.size(), 60000u);
    ASSERT_EQ(limited.size(), dry.size());
    ASSERT_EQ(passed.size(), dry.size());

    const float margin = std::pow(10.0f, -1.0f / 20.0f);
    float dryPeak = 0.0f;
    float limitedPeak = 0.0f;
    for (std::size_t n = 0; n < dry.size(); ++n)
    {
        dryPeak = std::max(dryPeak, std::abs(dry[n]));
        limitedPeak = std::max(limitedPeak, std::abs(limited[n]));
    }
    ASSERT_GT(dryPeak, 1.4f * margin) << "the notes play loud";
    EXPECT_LE(limitedPeak, margin * 1.0001f);
    EXPECT_GT(limitedPeak, margin * 0.95f) << "the peaks sit at the margin";

    float largest = 0.0f;
    for (std::size_t n = kStudioLimiterDelay; n < dry.size(); ++n)
        largest = std::max(largest, std::abs(passed[n] - dry[n - kStudioLimiterDelay]));
    EXPECT_LT(largest, 1e-5f);
    for (std::size_t n = 0; n < kStudioLimiterDelay; ++n)
        EXPECT_EQ(passed[n], 0.0f) << n;
}
} // namespace
} // namespace vyr::host
