// The FM oscillator through the built bundle: the demo program with its noise oscillator replaced by an FM
// one plays A4 at 440 Hz with only operator A audible, and a modulated, fed-back patch comes back from a
// saved state sample for sample.
#include "BundleTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state with its noise oscillator replaced by an FM oscillator with these attributes. */
std::vector<std::uint8_t> FmDemoState(const std::string& attributes)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t begin = xml.find("<NoiseOscillator ");
    EXPECT_NE(begin, std::string::npos);
    if (begin == std::string::npos)
        return {};
    const std::size_t end = xml.find("/>", begin);
    xml.replace(
        begin, end + 2 - begin,
        "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" FmOscillatorVersion=\"1\" " +
            attributes + "/>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

class FmOscillatorEndToEnd : public BundleTest
{
  protected:
    std::unique_ptr<Vst3Instance> Start(const std::vector<std::uint8_t>& state)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return nullptr;
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        return instance;
    }

    /** The left channel of the main output over `blocks` blocks, with a note-on of `key` in the first. */
    static std::vector<float> Play(Vst3Instance& instance, int key, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<MidiMessage> midi;
            if (b == 0)
                midi.push_back(MidiMessage{0, 0x90, static_cast<std::uint8_t>(key), 100});
            EXPECT_TRUE(instance.Process(kBlockSize, midi, Transport{}));
            const float* samples = instance.GetOutput(0, 0);
            out.insert(out.end(), samples, samples + kBlockSize);
        }
        return out;
    }
};
} // namespace

TEST_F(FmOscillatorEndToEnd, NoteSixtyNineWithOnlyOperatorAMeasures440Hz)
{
    auto instance = Start(FmDemoState("Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\""));
    ASSERT_NE(instance, nullptr);
    const std::vector<float> out = Play(*instance, 69, 40);
    EXPECT_GT(vyr::test::PeakBetween(out, 4096, out.size()), 0.01f);
    const auto hertz = vyr::test::ZeroCrossingHertz(out, 4096, out.size() - 4096, kSampleRate);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 440.0, 0.1);
}

TEST_F(FmOscillatorEndToEnd, ASavedPatchPlaysBackTheSameSamples)
{
    auto first = Start(FmDemoState("Topology=\"0\" RatioB=\"2\" LevelB=\"3\" RatioC=\"3\" LevelC=\"0.5\" "
                                   "Feedback=\"0.6\" PhaseA=\"0.25\""));
    ASSERT_NE(first, nullptr);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(first->SaveState(saved));
    const std::vector<float> original = Play(*first, 62, 12);

    auto second = Start(saved);
    ASSERT_NE(second, nullptr);
    const std::vector<float> replayed = Play(*second, 62, 12);
    EXPECT_GT(vyr::test::PeakBetween(original, 0, original.size()), 0.01f);
    EXPECT_EQ(original, replayed);
}
} // namespace vyr::host
