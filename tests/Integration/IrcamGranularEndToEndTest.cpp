// "IRCAM Granular" and "IRCAM Multi Granular" through the headless host, on a two-second 440 Hz sine written
// here: the demo state with its noise oscillator replaced. The granular voice at the sample's BaseNote sounds
// 440 Hz, the same samples twice; two detuned streams give two partials either side of 440 Hz; a state saved
// by the host keeps its playback options and renders the same samples restored.
#include "OscillatorStateRender.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr int kIrcamHostBlock = 256;
/** The note of the MIDI file starts at tick 20 (480 per quarter, 120 beats per minute): frame 1000. */
constexpr std::size_t kIrcamNoteAt = 1000;

class IrcamGranularEndToEnd : public OscillatorStateRenderTest
{
  protected:
    IrcamGranularEndToEnd()
    {
        hostBlock = kIrcamHostBlock;
        tailSeconds = "1.0";
    }

    /** Two seconds of a 440 Hz sine at 48 kHz. */
    std::string WriteSine()
    {
        const juce::File file = folder.getChildFile("sine440.wav");
        const std::string bytes = vyr::test::Pcm16WavBytes(
            48000, 1,
            vyr::test::Pcm16Frames(96000, [](int f) { return 16000.0 * std::sin(2.0 * M_PI * 440.0 * f / 48000.0); }));
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        return file.getFullPathName().toStdString();
    }

    static double Partial(const std::vector<float>& out, double hertz)
    {
        return vyr::test::PartialAmplitude(out, kIrcamNoteAt + 9600, 38400, hertz, 48000.0);
    }
};
} // namespace

TEST_F(IrcamGranularEndToEnd, GranularAtTheBaseNoteSounds440HertzTheSameTwice)
{
    const std::string state =
        StateWith("<GranularOscillator Name=\"Granular\" SamplePath=\"" + WriteSine() + "\" BaseNote=\"60\"/>");
    const std::vector<float> first = Render(state, 60);
    const std::vector<float> second = Render(state, 60);
    ASSERT_GT(first.size(), kIrcamNoteAt + 48000);
    EXPECT_EQ(vyr::test::PeakBetween(first, 0, kIrcamNoteAt), 0.0f);
    EXPECT_EQ(first, second);
    const double fundamental = Partial(first, 440.0);
    EXPECT_GT(fundamental, 0.02);
    for (const double other : {330.0, 415.0, 466.0, 550.0, 880.0})
        EXPECT_LT(Partial(first, other), 0.1 * fundamental) << other;
}

TEST_F(IrcamGranularEndToEnd, TwoDetunedStreamsGiveTwoPartialsAround440Hertz)
{
    // Long grains: the grain rate's lines lie 4 Hz apart, so each stream's strongest line sits near its
    // transposition, +-50 cents (about +-12.7 Hz) from 440 Hz.
    const std::string state = StateWith("<MultiGrainOscillator Name=\"Multi\" SamplePath=\"" + WriteSine() +
                                        "\" BaseNote=\"60\" NumVoices=\"2\" Detune=\"50\" GrainSize=\"500\"/>");
    const std::vector<float> out = Render(state, 60);
    ASSERT_GT(out.size(), kIrcamNoteAt + 48000);
    const auto strongest = [&](double from, double to)
    {
        double best = from;
        double level = 0.0;
        for (double hertz = from; hertz <= to; hertz += 0.25)
            if (const double a = Partial(out, hertz); a > level)
            {
                level = a;
                best = hertz;
            }
        return std::pair{best, level};
    };
    const auto [up, upLevel] = strongest(441.0, 460.0);
    const auto [down, downLevel] = strongest(420.0, 439.0);
    EXPECT_NEAR(up - 440.0, 12.7, 2.0);
    EXPECT_NEAR(440.0 - down, 12.7, 2.0);
    EXPECT_NEAR(up - 440.0, 440.0 - down, 1.5) << "placed symmetrically";
    EXPECT_GT(std::min(upLevel, downLevel), 0.01);
    EXPECT_NEAR(upLevel, downLevel, 0.3 * std::max(upLevel, downLevel));
    EXPECT_LT(Partial(out, 440.0), 0.5 * std::min(upLevel, downLevel));
}

TEST_F(IrcamGranularEndToEnd, AStateSavedByTheHostKeepsItsOptionsAndRendersTheSame)
{
    const std::string sample = WriteSine();
    const std::string options =
        "<PlaybackOptions Start=\"24000\" Stop=\"72000\" PlayDirection=\"0\"/>";
    for (const char* type : {"GranularOscillator", "MultiGrainOscillator"})
    {
        SCOPED_TRACE(type);
        const std::string oscillator = std::string("<") + type + " Name=\"G\" SamplePath=\"" + sample +
                                       "\" Position=\"0.5\" Jitter=\"0.4\" PitchVariation=\"30\" NumVoices=\"3\">" +
                                       options + "</" + type + ">";
        const juce::File saved = folder.getChildFile("saved" + juce::String(runs) + ".xml");
        const std::vector<float> original = Render(StateWith(oscillator), 64, &saved);
        ASSERT_TRUE(saved.existsAsFile());
        // The options change the sound: a restored state that lost them would not render the same.
        const std::string bare = std::string("<") + type + " Name=\"G\" SamplePath=\"" + sample +
                                 "\" Position=\"0.5\" Jitter=\"0.4\" PitchVariation=\"30\" NumVoices=\"3\"/>";
        EXPECT_NE(Render(StateWith(bare), 64), original);
        const std::vector<float> restored = RenderFile(saved, 64);
        EXPECT_GT(vyr::test::PeakBetween(original, kIrcamNoteAt, original.size()), 0.01f);
        EXPECT_EQ(original, restored);
    }
}
} // namespace vyr::host
