// SupraSaw, Analog Stack and Harmonic Resonators through the headless host: the demo state with its noise
// oscillator replaced and its amplitude envelope's connection removed, so that the oscillator's own level
// reaches the output. One saw and a new stack play note 69 at 440 Hz at their levels; the resonators, excited
// by white noise written here, ring at 440 Hz; a state saved by the host and restored renders the same samples.
#include "OscillatorStateRender.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::size_t kStackNoteAt = kHeldNoteFrame;

class ResonatorStackEndToEnd : public OscillatorStateRenderTest
{
  protected:
    ResonatorStackEndToEnd() { hostBlock = 256; }

    std::string WriteNoise(const char* name)
    {
        std::mt19937 random(17);
        std::uniform_real_distribution<double> value(-16000.0, 16000.0);
        const std::string bytes =
            vyr::test::Pcm16WavBytes(48000, 1, vyr::test::Pcm16Frames(96000, [&](int) { return value(random); }));
        const juce::File file = folder.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        return file.getFullPathName().toStdString();
    }

    /** The oscillator's own level reaches the output: no envelope on the gain. */
    static std::string StateWith(const std::string& oscillator)
    {
        return OscillatorStateRenderTest::StateWith(oscillator, true);
    }
};

const char* const kOneSaw = "<HyperSaw Name=\"SupraSaw\" NumOscs=\"1\" PhaseSpread=\"0\"/>";
const char* const kNewStack = "<MinBlepGeneratorStack Name=\"Stack\" Bypass1=\"0\"/>";
} // namespace

TEST_F(ResonatorStackEndToEnd, OneSawAndANewStackPlayNote69AtTheirLevels)
{
    const std::size_t from = kStackNoteAt + 4800;
    const std::vector<float> saw = Render(StateWith(kOneSaw), 69);
    ASSERT_GT(saw.size(), from + 19200);
    EXPECT_EQ(vyr::test::PeakBetween(saw, 0, kStackNoteAt), 0.0f);
    // A saw of 0.98326 x sin(pi / 4) per channel: its fundamental is 2 / pi of that.
    EXPECT_NEAR(vyr::test::PartialAmplitude(saw, from, 19200, 440.0, 48000.0), 0.98326 * std::sqrt(0.5) * 2.0 / M_PI,
                0.01);
    EXPECT_LT(vyr::test::PartialAmplitude(saw, from, 19200, 430.0, 48000.0), 0.05);

    const std::vector<float> stack = Render(StateWith(kNewStack), 69);
    ASSERT_GT(stack.size(), from + 19200);
    // A sine of 0.5 at half level per channel.
    EXPECT_NEAR(vyr::test::PartialAmplitude(stack, from, 19200, 440.0, 48000.0), 0.25, 0.005);
    EXPECT_LT(vyr::test::PartialAmplitude(stack, from, 19200, 880.0, 48000.0), 0.005);
}

TEST_F(ResonatorStackEndToEnd, ResonatorsExcitedByNoiseRingAt440Hertz)
{
    const std::string noise = WriteNoise("noise.wav");
    tailSeconds = "1.5";
    const std::vector<float> out =
        Render(StateWith("<HarmonicResonatorsOscillator Name=\"Resonators\" SamplePath=\"" + noise +
                         "\" SamplePath2=\"\" NoiseOnOff=\"0\" TransientOnOff=\"0\" RandomStartDepth=\"0\" "
                         "Decay=\"2000\" DecayTime=\"10\" GainTexture=\"0.5\"/>"),
               69);
    const std::size_t from = kStackNoteAt + 9600;
    ASSERT_GT(out.size(), from + 38400);
    double best = 0.0;
    double bestHz = 0.0;
    for (double cents = -100.0; cents <= 100.0; cents += 1.0)
    {
        const double hz = 440.0 * std::exp2(cents / 1200.0);
        const double a = vyr::test::PartialAmplitude(out, from, 38400, hz, 48000.0);
        if (a > best)
        {
            best = a;
            bestHz = hz;
        }
    }
    EXPECT_GT(best, 1e-3);
    EXPECT_LT(std::abs(1200.0 * std::log2(bestHz / 440.0)), 5.0) << bestHz;
}

TEST_F(ResonatorStackEndToEnd, AStateSavedByTheHostRendersTheSameSamples)
{
    const std::string noise = WriteNoise("saved-noise.wav");
    for (const std::string& oscillator :
         {std::string(kOneSaw), std::string(kNewStack),
          "<HarmonicResonatorsOscillator Name=\"Resonators\" SamplePath=\"" + noise +
              "\" SamplePath2=\"\" NoiseOnOff=\"0\" RandomStartDepth=\"0\" BandEnable2=\"1\" BandCoarse2=\"7\"/>"})
    {
        SCOPED_TRACE(oscillator);
        const juce::File saved = folder.getChildFile("saved" + juce::String(runs) + ".xml");
        const std::vector<float> original = Render(StateWith(oscillator), 64, &saved);
        ASSERT_TRUE(saved.existsAsFile());
        const std::vector<float> restored = RenderFile(saved, 64);
        EXPECT_GT(vyr::test::PeakBetween(original, kStackNoteAt, original.size()), 0.01f);
        EXPECT_EQ(original, restored);
    }
}
} // namespace vyr::host
