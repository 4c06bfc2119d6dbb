// A sample-player keygroup through the built bundle: the demo state with its noise replaced by a sample
// player on a sine written here, from a plain folder. Silent before the note, the sample's own frequency at
// BaseNote and twice it twelve notes up, silent once the region ends; streamed playback matches playback from
// memory.
#include "BundleTestSupport.h"
#include "support/WavBytes.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr double kPlayerSineHertz = 480.0;
constexpr int kPlayerSineFrames = 24000; // half a second: the region ends inside the render
constexpr int kPlayerNoteBlock = 2;
constexpr int kPlayerBlocks = 100;

std::string PlayerSineWav()
{
    return vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(kPlayerSineFrames, [](int f) { return 16000.0 * std::sin(2.0 * M_PI * kPlayerSineHertz * f / 48000.0); }));
}

/** The demo state whose keygroup plays `samplePath`, streamed or from memory. */
std::vector<std::uint8_t> PlayerState(const std::string& samplePath, bool streaming)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t noise = xml.find("<NoiseOscillator");
    EXPECT_NE(noise, std::string::npos);
    xml.replace(noise, xml.find("/>", noise) + 2 - noise,
                "<SamplePlayer Name=\"Sample\" SamplePath=\"" + samplePath + "\"/>");
    const std::string flag = streaming ? "Streaming=\"1\"" : "Streaming=\"0\"";
    for (std::size_t at = xml.find("Streaming=\""); at != std::string::npos;
         at = xml.find("Streaming=\"", at + 1))
        xml.replace(at, flag.size(), flag);
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

class SamplePlayerEndToEndTest : public BundleFolderTest
{
  protected:
    /** The main output's left channel with `key` held from block kPlayerNoteBlock, offline (streaming waits).
     */
    std::vector<float> Play(const std::vector<std::uint8_t>& state, int key)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, true, error)) << error;
        return RenderNoteAtBlock(*instance, kPlayerBlocks, kPlayerNoteBlock, Transport{}, key, 100);
    }

    /** Plays `key` and checks silence, pitch and the region's end; returns the output. */
    std::vector<float> CheckPlays(const std::vector<std::uint8_t>& state, int key, double hertz)
    {
        const std::vector<float> out = Play(state, key);
        const std::size_t noteAt = kPlayerNoteBlock * kBlockSize;
        EXPECT_EQ(vyr::test::PeakBetween(out, 0, noteAt), 0.0f) << "silent before the note";
        EXPECT_GT(vyr::test::PeakBetween(out, noteAt, noteAt + 4800), 0.05f) << "the sample sounds";
        const std::optional<double> measured =
            vyr::test::ZeroCrossingHertz(out, noteAt + 2400, 4800, kSampleRate);
        EXPECT_TRUE(measured.has_value());
        if (measured)
        {
            EXPECT_NEAR(*measured, hertz, hertz * 0.002) << "key " << key;
        }
        const auto regionEnd =
            noteAt + static_cast<std::size_t>(kPlayerSineFrames * kPlayerSineHertz / hertz);
        EXPECT_EQ(vyr::test::PeakBetween(out, regionEnd + kBlockSize, out.size()), 0.0f)
            << "silent once the region ends";
        return out;
    }
};

TEST_F(SamplePlayerEndToEndTest, ASampleFromAPlainFolderPlaysAtItsPitchStreamedAsFromMemory)
{
    const juce::File sine = folder.getChildFile("Sine.wav");
    const std::string wav = PlayerSineWav();
    ASSERT_TRUE(sine.replaceWithData(wav.data(), wav.size()));
    const std::string path = sine.getFullPathName().toStdString();

    const std::vector<float> memory = CheckPlays(PlayerState(path, false), 60, kPlayerSineHertz);
    CheckPlays(PlayerState(path, false), 72, 2.0 * kPlayerSineHertz);
    // The note comes in the first blocks after the state loads: the streamed head must be in memory by then.
    const std::vector<float> streamed = CheckPlays(PlayerState(path, true), 60, kPlayerSineHertz);
    ASSERT_EQ(memory.size(), streamed.size());
    for (std::size_t n = 0; n < memory.size(); ++n)
        ASSERT_NEAR(memory[n], streamed[n], 1e-6f) << "streamed playback matches memory playback at " << n;
}
} // namespace
} // namespace vyr::host
