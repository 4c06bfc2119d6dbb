// Sound banks of the older generation in a host: the preferences name a folder holding a version-1 bank
// with a WAV and a legacy bank split over two parts, the second holding a sine. At start both mount (the
// parts as one bank), and a state whose program plays one sample of each sounds both notes at their
// samples' pitch and level, streamed from the banks. Run through the headless host, in a home of its own.
#include "BankBuilder/VersionOneBankBuilder.h"
#include "HostHome.h"
#include "HostOutputFiles.h"
#include "support/LegacyBankWriter.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
namespace fs = std::filesystem;

constexpr double kOlderRate = 48000.0;
constexpr double kKeysHertz = 480.0;
constexpr double kStringsHertz = 720.0;
constexpr double kOlderAmplitude = 0.5;

/** Note 60 for a second, then note 72 for a second, at 120 beats per minute (960 ticks a second). */
std::string TwoNotesMidi()
{
    const std::string header("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
    // Delta times as variable-length quantities: 960 ticks = 0x87 0x40, 192 ticks = 0x81 0x40.
    const unsigned char events[] = {0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0,   0x81, 0x40, 0x90, 72, 100,
                                    0x87, 0x40, 0x80, 72, 0,   0x00, 0xFF, 0x2F, 0x00};
    std::string track("MTrk", 4);
    const uint32_t length = sizeof events;
    for (int shift = 24; shift >= 0; shift -= 8)
        track.push_back(char((length >> shift) & 0xFF));
    return header + track + std::string(reinterpret_cast<const char*>(events), sizeof events);
}

class OlderBanksEndToEndTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(home / "Banks");
        const int frames = int(kOlderRate) * 3;
        const std::string wav = test::Pcm16WavBytes(
            int(kOlderRate), 1,
            test::Pcm16Frames(frames, [](int f)
                              { return kOlderAmplitude * 32767.0 * std::sin(2.0 * M_PI * kKeysHertz * f / kOlderRate); }));
        test::WriteVersionOneBank(juce::File((home / "Banks" / "Older Keys.vyf").string()), {{"Samples/sine.wav", wav}});

        test::LegacyBankOptions split;
        split.splitPart = true;
        test::LegacySampleRecord pad;
        pad.name = "Pad";
        pad.sampleRate = float(kOlderRate);
        pad.left.assign(4800, 100);
        test::LegacySampleRecord sine;
        sine.name = "Sine";
        sine.sampleRate = float(kOlderRate);
        sine.left = test::LegacySineValues(size_t(frames), kStringsHertz / kOlderRate, kOlderAmplitude);
        WriteFile(home / "Banks" / "Older Strings1.dat", test::LegacyBankBytes({pad}, {}, split));
        WriteFile(home / "Banks" / "Older Strings2.dat", test::LegacyBankBytes({sine}, {}, split));

        hostHome.NameSoundBankFolders({{Path((home / "Banks").c_str()), false, true, true, true}});
    }

    static void WriteFile(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path.string(), std::ios::binary) << bytes;
    }

    /** The demo state with two keygroups: the version-1 bank's WAV below key 64, the legacy sine above,
        each at its sample's own pitch on the note played. */
    fs::path WriteState()
    {
        std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
        std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t start = xml.find("<Keygroup ");
        const size_t end = xml.find("</Keygroup>") + std::string("</Keygroup>").size();
        EXPECT_NE(start, std::string::npos);
        const std::string keygroup = xml.substr(start, end - start);
        auto make = [&keygroup](const char* name, int low, int high, int baseNote, const std::string& samplePath)
        {
            std::string made = keygroup;
            auto replace = [&made](const std::string& from, const std::string& to)
            {
                const size_t at = made.find(from);
                EXPECT_NE(at, std::string::npos) << from;
                made.replace(at, from.size(), to);
            };
            replace("Name=\"Keygroup 1\"", std::string("Name=\"") + name + "\"");
            replace("LowKey=\"0\" HighKey=\"127\"",
                    "LowKey=\"" + std::to_string(low) + "\" HighKey=\"" + std::to_string(high) + "\"");
            const size_t noise = made.find("<NoiseOscillator");
            made.replace(noise, made.find("/>", noise) + 2 - noise,
                         "<SamplePlayer Name=\"Sample\" BaseNote=\"" + std::to_string(baseNote) + "\" SamplePath=\"" +
                             samplePath + "\"/>");
            return made;
        };
        xml.replace(start, end - start,
                    make("Keys", 0, 63, 60, "$Older Keys.vyf/Samples/sine.wav") +
                        make("Strings", 64, 127, 72, "$Older Strings1.dat/Sine"));
        const fs::path state = home / "state.xml";
        std::ofstream(state.string(), std::ios::binary) << xml;
        return state;
    }

    HostHome hostHome{"vyr-older-banks-home"};
    const fs::path home = hostHome.Folder();
};

TEST_F(OlderBanksEndToEndTest, AVersionOneBankAndASplitLegacyBankMountAtStartAndTheirSamplesPlay)
{
    const fs::path midi = home / "two-notes.mid";
    WriteFile(midi, TwoNotesMidi());
    std::string output;
    const int exitCode = hostHome.RunHost({"render", VYR_PLUGIN_BUNDLE, midi.string(), (home / "out").string(), "--block",
                                  "256", "--tail", "0.2", "--state-in", WriteState().string()},
                                 output);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("Mounted the sound bank 'Older Keys.vyf'"), std::string::npos) << output;
    EXPECT_NE(output.find("Mounted the sound bank 'Older Strings1.dat'"), std::string::npos) << output;
    EXPECT_EQ(output.find("Couldn't mount"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sample Not Found"), std::string::npos) << output;

    const std::vector<float> left = ReadMainOutLeft(home / "out");
    const size_t window = size_t(kOlderRate / 2);
    const size_t keysFrom = size_t(kOlderRate * 0.4);
    const size_t stringsFrom = size_t(kOlderRate * 1.6);
    ASSERT_GT(left.size(), stringsFrom + window);
    const std::optional<double> keys = test::ZeroCrossingHertz(left, keysFrom, window, kOlderRate);
    const std::optional<double> strings = test::ZeroCrossingHertz(left, stringsFrom, window, kOlderRate);
    ASSERT_TRUE(keys.has_value());
    ASSERT_TRUE(strings.has_value());
    EXPECT_NEAR(kKeysHertz, *keys, 1.0);
    EXPECT_NEAR(kStringsHertz, *strings, 1.0);
    // The same envelope on samples of the same level: both notes sound alike loud, and well above silence.
    const double keysLevel = test::ToneAmplitude(left, keysFrom, window, kKeysHertz, kOlderRate);
    const double stringsLevel = test::ToneAmplitude(left, stringsFrom, window, kStringsHertz, kOlderRate);
    EXPECT_GT(keysLevel, 0.02);
    EXPECT_NEAR(0.0, 20.0 * std::log10(stringsLevel / keysLevel), 0.5);
}
} // namespace
} // namespace vyr::host
