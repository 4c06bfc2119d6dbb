// A FLAC sample through the built bundle: the demo state's keygroup plays a FLAC written here by libFLAC's
// encoder, whose "riff" application block carries a "smpl" chunk with a forward loop, once from memory and
// once streamed. A note held past the sample's end sustains through the loop, and every render equals the
// same program over a WAV of the same frames with the same chunk.
#include "BundleTestSupport.h"
#include "SamplePlayerDemoState.h"
#include "support/FlacBytes.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr double kFlacSineHertz = 480.0;
/** Half a second: the held note outlasts it, and plays on in the loop over its second half. */
constexpr int kFlacFrames = 24000;
constexpr int kFlacLoopStart = 12000;
constexpr int kFlacNoteBlock = 2;
constexpr int kFlacBlocks = 100;

std::vector<std::int16_t> FlacSineFrames()
{
    // 100 frames a period: the loop of 12,000 frames holds whole periods and turns without a click.
    return vyr::test::Pcm16Frames(kFlacFrames, [](int f)
                                  { return 16000.0 * std::sin(2.0 * M_PI * kFlacSineHertz * f / 48000.0); });
}

/** The "smpl" body of one forward loop over [kFlacLoopStart, kFlacFrames), its end the last looped frame. */
std::string FlacSmplBody()
{
    std::string body;
    for (int i = 0; i < 7; ++i)
        vyr::test::PutLittleEndian(body, 0, 4);
    vyr::test::PutLittleEndian(body, 1, 4);
    vyr::test::PutLittleEndian(body, 0, 4);
    for (const int field : {0, 0, kFlacLoopStart, kFlacFrames - 1, 0, 0})
        vyr::test::PutLittleEndian(body, static_cast<std::uint32_t>(field), 4);
    return body;
}

std::vector<std::uint8_t> FlacBytes()
{
    const std::vector<std::int16_t> frames = FlacSineFrames();
    const std::vector<std::int32_t> values(frames.begin(), frames.end());
    // The block holds the chunk as a RIFF file would: its id, its little-endian size and its body.
    std::string chunk = "smpl";
    const std::string body = FlacSmplBody();
    vyr::test::PutLittleEndian(chunk, static_cast<std::uint32_t>(body.size()), 4);
    chunk += body;
    return vyr::test::EncodeFlac(1, 16, 48000, values,
                                 {{"riff", std::vector<std::uint8_t>(chunk.begin(), chunk.end())}});
}

class FlacEndToEndTest : public BundleFolderTest
{
  protected:
    /** The main output's left channel with C4 held from block kFlacNoteBlock to the end, offline. */
    std::vector<float> Play(const juce::File& sample, bool streaming)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_TRUE(
            instance->LoadState(SamplePlayerDemoState(sample.getFullPathName().toStdString(), streaming)));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, true, error)) << error;
        return RenderNoteAtBlock(*instance, kFlacBlocks, kFlacNoteBlock, Transport{}, 60, 100);
    }
};
} // namespace

TEST_F(FlacEndToEndTest, AFlacWithARiffLoopSustainsThroughItAsItsWavDoesInMemoryAndStreamed)
{
    const juce::File flac = folder.getChildFile("Sine.flac");
    const std::vector<std::uint8_t> flacBytes = FlacBytes();
    ASSERT_TRUE(flac.replaceWithData(flacBytes.data(), flacBytes.size()));
    const juce::File wav = folder.getChildFile("Sine.wav");
    const std::string wavBytes =
        vyr::test::Pcm16WavBytes(48000, 1, FlacSineFrames(), {{"smpl", FlacSmplBody()}});
    ASSERT_TRUE(wav.replaceWithData(wavBytes.data(), wavBytes.size()));

    const std::size_t noteAt = kFlacNoteBlock * kBlockSize;
    const std::size_t sampleEnd = noteAt + kFlacFrames;
    std::vector<float> memory;
    for (const bool streaming : {false, true})
    {
        SCOPED_TRACE(streaming ? "streamed" : "in memory");
        const std::vector<float> out = Play(flac, streaming);
        ASSERT_GT(out.size(), sampleEnd + 12000);
        EXPECT_EQ(vyr::test::PeakBetween(out, 0, noteAt), 0.0f) << "silent before the note";
        EXPECT_GT(vyr::test::PeakBetween(out, noteAt, noteAt + 4800), 0.05f) << "the sample sounds";
        // Past the sample's end the loop holds the note at the level it had reached (the envelope's sustain)
        // and at the sine's pitch.
        const float held = vyr::test::PeakBetween(out, sampleEnd - 4800, sampleEnd);
        EXPECT_GT(held, 0.02f);
        EXPECT_NEAR(vyr::test::PeakBetween(out, sampleEnd + 2400, out.size()), held, held * 0.03f)
            << "the note sustains through the loop";
        const std::optional<double> measured =
            vyr::test::ZeroCrossingHertz(out, sampleEnd + 4800, 9600, kSampleRate);
        ASSERT_TRUE(measured.has_value());
        EXPECT_NEAR(*measured, kFlacSineHertz, kFlacSineHertz * 0.002);

        const std::vector<float> fromWav = Play(wav, streaming);
        ASSERT_EQ(fromWav.size(), out.size());
        for (std::size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ(out[n], fromWav[n]) << "the FLAC plays as its WAV at " << n;
        if (!streaming)
            memory = out;
        else
            for (std::size_t n = 0; n < out.size(); ++n)
                ASSERT_NEAR(out[n], memory[n], 1e-6f) << "streamed playback matches memory playback at " << n;
    }
}
} // namespace vyr::host
