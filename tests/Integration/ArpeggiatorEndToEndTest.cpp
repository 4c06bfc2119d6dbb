// The arpeggiator through the built bundle at a host tempo of 90 (a sixteenth is 8,000 samples at 48 kHz):
// the demo program with an "Up" arpeggiator and one keygroup per key (60, 64, 67), each on its own output,
// playing a MIDI file that holds C, E and G for two bars. The onsets on the three outputs come in the order
// of the keys, one step apart; the groove delays every second step by half a step; "Hold" plays on after
// the keys are released.
#include "KeygroupPerKeyRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr double kArpTempo = 90.0;
constexpr std::int64_t kArpStep = 8000;
/** Two bars of 4/4 at 90 bpm. */
constexpr std::int64_t kArpTwoBars = 8 * 32000;
constexpr std::int64_t kArpTolerance = 48;
constexpr int kArpKeys[] = {60, 64, 67};

/** The demo multi synced to the host, its program holding the arpeggiator and three single-key keygroups
    (a short release, so each note ends before the key's next one). */
std::vector<std::uint8_t> ArpState(const std::string& arpeggiatorAttributes)
{
    // A saved step without its state attribute is off: the sixteen steps are written on.
    std::string steps;
    for (int step = 0; step < 16; ++step)
        steps += "Step" + std::to_string(step) + "State=\"1\" ";
    return KeygroupPerKeyState(std::vector<int>(std::begin(kArpKeys), std::end(kArpKeys)), "0.005",
                               "<Arpeggiator Name=\"Arpeggiator\" Mode=\"0\" Resolution=\"22\" "
                               "NumSteps=\"16\" ArpeggiatorVersion=\"2\" " +
                                   steps + arpeggiatorAttributes + "/>");
}

/** Format 0, 480 ticks per beat: C, E and G from 0 for eight beats. */
std::string WriteArpMidiFile(const std::filesystem::path& folder)
{
    const std::vector<std::uint8_t> bytes = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,   0,    0,    0,    1,   0x01, 0xE0, //
        'M',  'T',  'r',  'k',  0,    0,    0,    29,                                     //
        0x00, 0x90, 60,   100,  0x00, 0x90, 64,   100, 0x00, 0x90, 67,   100,             // on at 0
        0x9E, 0x00, 0x80, 60,   0,    0x00, 0x80, 64,  0,    0x00, 0x80, 67,  0,          // off at 3840 ticks
        0x00, 0xFF, 0x2F, 0x00,
    };
    const std::filesystem::path path = folder / "arp-c-e-g.mid";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

class ArpeggiatorEndToEndTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("vyr-arp-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        RenderOptions options;
        options.sampleRate = kSampleRate;
        options.tempo = kArpTempo;
        std::string error;
        ASSERT_TRUE(ReadMidiFile(WriteArpMidiFile(folder), options, midi, error)) << error;
        ASSERT_EQ(midi.size(), 6u);
        ASSERT_EQ(midi.back().sample, kArpTwoBars);
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    /** (sample, key) of every onset on the three keygroups' outputs over `length` samples, in time order. */
    std::vector<std::pair<std::int64_t, int>> Onsets(const std::vector<std::uint8_t>& state,
                                                     std::int64_t length)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_TRUE(instance->LoadState(state));
        std::vector<std::pair<std::int64_t, int>> onsets;
        // A new note: the output was silent for more than a few milliseconds before it.
        for (const KeySound& sound : RenderKeySounds(*instance, std::vector<int>(std::begin(kArpKeys), std::end(kArpKeys)),
                                                     midi, kArpTempo, length))
            onsets.emplace_back(sound.start, sound.key);
        return onsets;
    }

    std::filesystem::path folder;
    std::vector<TimedMidi> midi;
};

TEST_F(ArpeggiatorEndToEndTest, UpPlaysTheKeysInTurnOneSixteenthApart)
{
    const auto onsets = Onsets(ArpState(""), kArpTwoBars + 4 * kArpStep);
    // Two bars of sixteenths, one note per step.
    ASSERT_GE(onsets.size(), 31u);
    for (std::size_t i = 0; i < 32 && i < onsets.size(); ++i)
    {
        EXPECT_EQ(onsets[i].second, kArpKeys[i % 3]) << "step " << i;
        EXPECT_NEAR(onsets[i].first, static_cast<std::int64_t>(i) * kArpStep, kArpTolerance) << "step " << i;
    }
    // Released with the keys: nothing starts after the second bar.
    EXPECT_LE(onsets.back().first, kArpTwoBars + kArpTolerance);
}

TEST_F(ArpeggiatorEndToEndTest, GrooveDelaysEverySecondStepByHalfAStep)
{
    const auto onsets = Onsets(ArpState("GrooveAmount=\"1\""), kArpTwoBars);
    ASSERT_GE(onsets.size(), 30u);
    for (std::size_t i = 0; i < 30; ++i)
    {
        const std::int64_t late = i % 2 == 1 ? kArpStep / 2 : 0;
        EXPECT_EQ(onsets[i].second, kArpKeys[i % 3]) << "step " << i;
        EXPECT_NEAR(onsets[i].first, static_cast<std::int64_t>(i) * kArpStep + late, kArpTolerance)
            << "step " << i;
    }
}

TEST_F(ArpeggiatorEndToEndTest, HoldPlaysOnAfterTheKeysAreReleased)
{
    const auto onsets = Onsets(ArpState("Hold=\"1\""), kArpTwoBars + 12 * kArpStep);
    ASSERT_GE(onsets.size(), 40u);
    for (std::size_t i = 0; i < onsets.size(); ++i)
    {
        EXPECT_EQ(onsets[i].second, kArpKeys[i % 3]) << "step " << i;
        EXPECT_NEAR(onsets[i].first, static_cast<std::int64_t>(i) * kArpStep, kArpTolerance) << "step " << i;
    }
}
} // namespace
} // namespace vyr::host
