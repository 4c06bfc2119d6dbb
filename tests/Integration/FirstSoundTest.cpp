// The bundled demo state through the built bundle: a noise program shaped by its amplitude envelope, heard
// on the bus its part plays into and nowhere else.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{

std::vector<std::uint8_t> ReadDemoState()
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/** The demo state with its first part playing into `outputName`. */
std::vector<std::uint8_t> RoutedTo(const std::string& outputName)
{
    const std::vector<std::uint8_t> bytes = ReadDemoState();
    std::string xml(bytes.begin(), bytes.end());
    const std::string part = "<Part Name=\"Part 0\"";
    const std::string empty = "OutputName=\"\"";
    const std::size_t place = xml.find(empty, xml.find(part));
    EXPECT_NE(place, std::string::npos);
    xml.replace(place, empty.size(), "OutputName=\"" + outputName + "\"");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

class FirstSoundTest : public BundleTest
{
  protected:
    void Start(const std::vector<std::uint8_t>& state, bool allOutputs)
    {
        instance = MakeInstance();
        ASSERT_NE(instance, nullptr);
        ASSERT_FALSE(state.empty()) << "the demo state is missing: " << VYR_DEMO_STATE;
        ASSERT_TRUE(instance->LoadState(state));
        std::string error;
        ASSERT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, allOutputs, error)) << error;
    }

    /** The peak of every output bus (0 for an inactive one) over one block with these MIDI messages. */
    std::vector<float> Block(const std::vector<MidiMessage>& midi = {})
    {
        EXPECT_TRUE(instance->Process(kBlockSize, midi, Transport{}));
        std::vector<float> peaks;
        for (int bus = 0; bus < instance->GetNumOutputBuses(); ++bus)
        {
            float peak = 0.0f;
            if (instance->IsOutputActive(bus))
                for (int channel = 0; channel < instance->GetOutputChannels(bus); ++channel)
                {
                    const float* samples = instance->GetOutput(bus, channel);
                    for (int i = 0; i < kBlockSize; ++i)
                        peak = std::max(peak, std::abs(samples[i]));
                }
            peaks.push_back(peak);
        }
        return peaks;
    }

    std::unique_ptr<Vst3Instance> instance;
};

const MidiMessage kNoteOn{100, 0x90, 60, 100};
const MidiMessage kNoteOff{100, 0x80, 60, 0};
} // namespace

TEST_F(FirstSoundTest, TheDemoNoteSoundsDecaysAndEndsInSilence)
{
    Start(ReadDemoState(), false);
    EXPECT_EQ(Block()[0], 0.0f) << "silent before the note-on";
    EXPECT_GT(Block({kNoteOn})[0], 0.0f);
    float held = 0.0f;
    for (int b = 0; b < 40; ++b)
        held = std::max(held, Block()[0]);
    // The demo plays noise, whose peak here ranges from about 0.05 to 0.09 with the seed.
    EXPECT_GT(held, 0.02f) << "sounds while the key is held";

    Block({kNoteOff});
    const float released = Block()[0];
    EXPECT_GT(released, 0.0f) << "the release tail";
    for (int b = 0; b < 20; ++b)
        Block();
    EXPECT_LT(Block()[0], released) << "decays after the note-off";
    for (int b = 0; b < 20; ++b)
        Block();
    EXPECT_EQ(Block()[0], 0.0f) << "silent once the release has ended";
}

TEST_F(FirstSoundTest, APartOnOut3SoundsThereOnlyWhileTheBusIsActive)
{
    Start(RoutedTo("$Engine/Out 3"), true);
    Block({kNoteOn});
    const std::vector<float> peaks = Block();
    ASSERT_EQ(peaks.size(), 17u);
    EXPECT_GT(peaks[2], 0.0f) << "Out 3 carries the part";
    for (std::size_t bus = 0; bus < peaks.size(); ++bus)
    {
        if (bus != 2)
        {
            EXPECT_EQ(peaks[bus], 0.0f) << "bus " << bus;
        }
    }
    instance->Release();

    // Only the main output active: the part's bus is not taken by the host, and the note goes nowhere else.
    Start(RoutedTo("$Engine/Out 3"), false);
    Block({kNoteOn});
    for (float peak : Block())
        EXPECT_EQ(peak, 0.0f);
}
} // namespace vyr::host
