// The Grains and Texture oscillators through the headless host, on WAV files written here: the demo state with
// its noise oscillator replaced. Grains in pitch-synchronous mode plays note 69 at 440 Hz, the same samples
// twice; Texture blends a 440 Hz and a 660 Hz sample by its Mix; a state saved by the host and restored
// renders the same samples.
#include "OscillatorStateRender.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::size_t kTextureNoteAt = kHeldNoteFrame;

std::string GrainsTextureSineWav(double hertz)
{
    return vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(48000, [hertz](int f) { return 16000.0 * std::sin(2.0 * M_PI * hertz * f / 48000.0); }));
}

/** The amplitude of the component at hertz over count frames from `from`. */
double GrainsTexturePartial(const std::vector<float>& out, std::size_t from, std::size_t count, double hertz)
{
    return vyr::test::PartialAmplitude(out, from, count, hertz, 48000.0);
}

class GrainsAndTextureEndToEnd : public OscillatorStateRenderTest
{
  protected:
    std::string WriteSample(const char* name, double hertz)
    {
        const juce::File file = folder.getChildFile(name);
        const std::string bytes = GrainsTextureSineWav(hertz);
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        return file.getFullPathName().toStdString();
    }
};
} // namespace

TEST_F(GrainsAndTextureEndToEnd, PitchSynchronousGrainsPlayNote69At440HertzTheSameTwice)
{
    // A 110 Hz sample read by grains one period of the note apart: the grains' rate is the fundamental.
    const std::string sample = WriteSample("grains.wav", 110.0);
    const std::string state = StateWith("<NewGranularOscillator Name=\"Grains\" SamplePath=\"" + sample +
                                        "\" BaseNote=\"69\" SchedulingMode=\"2\" Density=\"2\"/>");
    const std::vector<float> first = Render(state, 69);
    const std::vector<float> second = Render(state, 69);
    ASSERT_GT(first.size(), kTextureNoteAt + 24000);
    EXPECT_EQ(vyr::test::PeakBetween(first, 0, kTextureNoteAt), 0.0f);
    EXPECT_GT(vyr::test::PeakBetween(first, kTextureNoteAt, kTextureNoteAt + 4800), 0.01f);
    EXPECT_EQ(first, second);
    // The strongest of the note's harmonics below 2 kHz is at 440 Hz and its multiples; nothing between.
    const std::size_t from = kTextureNoteAt + 4800;
    const double fundamental = GrainsTexturePartial(first, from, 19200, 440.0);
    EXPECT_GT(fundamental, 0.005);
    EXPECT_LT(GrainsTexturePartial(first, from, 19200, 330.0), 0.2 * fundamental);
    EXPECT_LT(GrainsTexturePartial(first, from, 19200, 550.0), 0.2 * fundamental);
}

TEST_F(GrainsAndTextureEndToEnd, TextureBlendsItsTwoSamplesByMix)
{
    const std::string low = WriteSample("low.wav", 440.0);
    const std::string high = WriteSample("high.wav", 660.0);
    auto texture = [&](const char* mix)
    {
        return StateWith("<TextureOscillator Name=\"Texture\" SamplePath=\"" + low + "\" SamplePath2=\"" + high +
                         "\" Mix=\"" + mix + "\" BaseNote=\"60\" Pan1=\"-1\" Pan2=\"-1\"/>");
    };
    const std::size_t from = kTextureNoteAt + 2400;
    const std::vector<float> both = Render(texture("0.5"), 60);
    ASSERT_GT(both.size(), from + 9600);
    const std::vector<float> first = Render(texture("0"), 60);
    ASSERT_GT(first.size(), from + 9600);
    const double full = GrainsTexturePartial(first, from, 9600, 440.0);
    EXPECT_GT(full, 0.05);
    EXPECT_LT(GrainsTexturePartial(first, from, 9600, 660.0), 0.01 * full);
    EXPECT_NEAR(GrainsTexturePartial(both, from, 9600, 440.0), 0.5 * full, 0.05 * full);
    EXPECT_NEAR(GrainsTexturePartial(both, from, 9600, 660.0), 0.5 * full, 0.05 * full);
}

TEST_F(GrainsAndTextureEndToEnd, AStateSavedByTheHostRendersTheSameSamples)
{
    const std::string grainSample = WriteSample("saved-grains.wav", 220.0);
    const std::string low = WriteSample("saved-low.wav", 440.0);
    const std::string high = WriteSample("saved-high.wav", 660.0);
    for (const std::string& oscillator :
         {"<NewGranularOscillator Name=\"Grains\" SamplePath=\"" + grainSample +
              "\" NumVoices=\"4\" Detune=\"20\" PitchVariation=\"1\" SchedulingMode=\"1\" Density=\"3\"/>",
          "<TextureOscillator Name=\"Texture\" SamplePath=\"" + low + "\" SamplePath2=\"" + high +
              "\" Mix=\"0.3\" BPOnOff=\"1\" Bandpass=\"800\" PeakOnOff=\"1\" PeakGain=\"6\"/>"})
    {
        SCOPED_TRACE(oscillator);
        const juce::File saved = folder.getChildFile("saved" + juce::String(runs) + ".xml");
        const std::vector<float> original = Render(StateWith(oscillator), 64, &saved);
        ASSERT_TRUE(saved.existsAsFile());
        const std::vector<float> restored = RenderFile(saved, 64);
        EXPECT_GT(vyr::test::PeakBetween(original, kTextureNoteAt, original.size()), 0.01f);
        EXPECT_EQ(original, restored);
    }
}
} // namespace vyr::host
