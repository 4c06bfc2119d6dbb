// The widener through the headless host and the built bundle at 48 kHz: the demo state with its noise
// replaced by a sine (an FM oscillator with operator A alone) and its program panned right, so that the two
// channels differ, renders A4 held for a second twice: without an insert, and with a "Widener" at Width -1 in
// the first part's inserts. The widened render's channels are equal, and equal to the mean of the channels
// without it.
#include "BundleTestSupport.h"

#include "Editor/HeadlessHostRun.h"

#include <gtest/gtest.h>
#include <sndfile.h>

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
/** The demo state playing a sine with its program panned right (so that the part's two channels differ), and
    `insert` (when given) in the first part's insert chain. */
std::vector<std::uint8_t> PannedSineState(const std::string& insert)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    xml.replace(
        begin, xml.find("/>", begin) + 2 - begin,
        "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" FmOscillatorVersion=\"1\" "
        "Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    const std::string centred =
        "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"1\" Pan=\"0\"";
    const std::size_t at = xml.find(centred);
    EXPECT_NE(at, std::string::npos);
    xml.replace(at, centred.size(),
                "<Program Name=\"Program\" Bypass=\"0\" BypassInsertFX=\"0\" Gain=\"1\" Pan=\"0.6\"");
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (!insert.empty())
        xml.insert(place, "<Inserts>" + insert + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** A4 held for one second (960 ticks at 480 a quarter note and 120 beats per minute). */
std::string WriteWidenerMidi(const std::filesystem::path& folder)
{
    const unsigned char midi[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                                  0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0x90,
                                  0x45, 0x64, 0x87, 0x40, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const std::filesystem::path path = folder / "a4.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi), sizeof midi);
    return path.string();
}

/** Both channels of the main output the host wrote into `output`. */
std::vector<std::vector<float>> ReadMainOut(const std::filesystem::path& output)
{
    SF_INFO info{};
    SNDFILE* file = sf_open((output / "01-Main_Out.wav").c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << output;
    if (file == nullptr)
        return {};
    EXPECT_EQ(info.samplerate, 48000);
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<std::size_t>(info.frames)));
    if (info.channels < 2)
        return {};
    for (std::size_t n = 0; n < channels[0].size(); ++n)
        for (std::size_t c = 0; c < 2; ++c)
            channels[c][n] = frames[n * static_cast<std::size_t>(info.channels) + c];
    return channels;
}

class WidenerEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-widener-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::vector<std::vector<float>> Render(const std::vector<std::uint8_t>& state, const std::string& name)
    {
        const std::filesystem::path statePath = folder / (name + ".xml");
        std::ofstream(statePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        const std::filesystem::path output = folder / name;
        juce::StringArray args{VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE};
        args.addArray(juce::StringArray{juce::String(WriteWidenerMidi(folder)), juce::String(output.string()),
                                        "--sample-rate", "48000", "--block", juce::String(kTenMsBlockSize),
                                        "--tail", "0.5", "--state-in", juce::String(statePath.string())});
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(args);
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadMainOut(output);
    }

    std::filesystem::path folder;
};

TEST_F(WidenerEndToEndTest, WidthMinusOneMakesBothChannelsTheMeanOfTheUnwidenedOnes)
{
    const auto dry = Render(PannedSineState(""), "dry");
    const auto mono = Render(PannedSineState("<Widener Name=\"Wide\" Width=\"-1\" Delay=\"0\"/>"), "mono");
    ASSERT_EQ(dry.size(), 2u);
    ASSERT_EQ(mono.size(), 2u);
    ASSERT_GE(dry[0].size(), 48000u);
    ASSERT_EQ(mono[0].size(), dry[0].size());

    // The pan makes the unwidened channels differ well above rounding.
    double difference = 0.0;
    double level = 0.0;
    for (std::size_t n = 0; n < dry[0].size(); ++n)
    {
        difference = std::max(difference, static_cast<double>(std::abs(dry[0][n] - dry[1][n])));
        level = std::max(level, static_cast<double>(std::abs(dry[0][n])));
    }
    ASSERT_GT(difference, 0.05) << "the two channels must differ for the check to mean something";
    ASSERT_GT(level, 0.05);

    float largest = 0.0f;
    for (std::size_t n = 0; n < dry[0].size(); ++n)
    {
        ASSERT_EQ(mono[0][n], mono[1][n]) << n;
        largest = std::max(largest, std::abs(mono[0][n] - 0.5f * (dry[0][n] + dry[1][n])));
    }
    EXPECT_LT(largest, 1e-6f);
}
} // namespace
} // namespace vyr::host
