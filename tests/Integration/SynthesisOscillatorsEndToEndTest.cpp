// The synthesis oscillators through the headless host and the built bundle, each in the demo program in place
// of its noise oscillator (its amplitude envelope opened up to a held full level, so that what is measured is
// the oscillator's own): what each plays for one held note, and a state saved with --state-out that renders
// the same samples again from --state-in.
#include "BundleTestSupport.h"
#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state with `element` as its oscillator and an amplitude envelope that holds full level. */
std::vector<std::uint8_t> SynthesisDemoState(const std::string& element)
{
    std::vector<std::uint8_t> state = DemoStateWithOscillator(element);
    std::string xml(state.begin(), state.end());
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"AttackTime=\"0.0049999999\"", "AttackTime=\"0\""},
                                   {"SustainLevel=\"0.40000001\"", "SustainLevel=\"1\""},
                                   {"VelocityAmount=\"0.82999998\"", "VelocityAmount=\"0\""}})
    {
        const std::size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            xml.replace(at, from.size(), to);
    }
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

class SynthesisOscillatorsEndToEnd : public BundleFolderTest
{
  protected:
    /** The host renders a held `key` (pressed at tick 20) from `state` for `seconds` more; answers the main
        output's left. */
    std::vector<float> Render(const std::vector<std::uint8_t>& state, int key, const juce::String& run,
                              const juce::String& stateOut = {}, const juce::String& seconds = "0.5")
    {
        const juce::File midi = folder.getChildFile(run + ".mid");
        const std::string midiBytes = HeldNoteMidi(key);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File stateFile = folder.getChildFile(run + ".state");
        EXPECT_TRUE(stateFile.replaceWithData(state.data(), state.size()));
        juce::StringArray arguments{VYR_HEADLESS_HOST,         "render", VYR_PLUGIN_BUNDLE,
                                    midi.getFullPathName(),    folder.getChildFile(run).getFullPathName(),
                                    "--tail",                  seconds,  "--state-in",
                                    stateFile.getFullPathName()};
        if (stateOut.isNotEmpty())
            arguments.addArray({"--state-out", stateOut});
        const tzr::test::HeadlessHostRun result = tzr::test::RunHeadlessHost(arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        return ReadMainOutLeft(folder.getChildFile(run).getFullPathName().toStdString());
    }

    /** The saved state renders the same samples as the run that saved it. */
    void ExpectSavedStateRendersTheSame(const std::vector<std::uint8_t>& state, int key)
    {
        const juce::String saved = folder.getChildFile("saved.state").getFullPathName();
        const std::vector<float> played = Render(state, key, "first", saved);
        EXPECT_GT(vyr::test::PeakBetween(played, 0, played.size()), 0.01f);
        std::ifstream file(saved.toStdString(), std::ios::binary);
        const std::vector<std::uint8_t> restored((std::istreambuf_iterator<char>(file)),
                                                 std::istreambuf_iterator<char>());
        ASSERT_FALSE(restored.empty());
        EXPECT_EQ(Render(restored, key, "second"), played);
    }

    /** Where the note starts: the first sample heard. */
    static std::size_t Onset(const std::vector<float>& out)
    {
        const auto first = std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; });
        return static_cast<std::size_t>(first - out.begin());
    }
};

const char* const kDrumElement = "<DrumOscillator Name=\"Drum\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" "
                                 "Waveform=\"0\" OscFreq=\"100\" Mix=\"0\" OscDecay=\"0.1\"/>";
} // namespace

TEST_F(SynthesisOscillatorsEndToEnd, DrumPlaysAHundredHertzToneThatFallsSixtyDecibelsAndEndsWhileHeld)
{
    const std::vector<float> out = Render(SynthesisDemoState(kDrumElement), 60, "drum");
    const std::size_t onset = Onset(out);
    ASSERT_LT(onset + 9600, out.size());
    const auto hertz = vyr::test::ZeroCrossingHertz(out, onset, 4320, kSampleRate);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 100.0, 0.5);
    // 60 dB in 0.1 s, straight in dB: the peak of each period against the first one's.
    const auto periodPeak = [&](double seconds)
    {
        const auto from = onset + static_cast<std::size_t>(seconds * kSampleRate);
        return vyr::test::PeakBetween(out, from, from + 480);
    };
    const double first = periodPeak(0.0);
    EXPECT_GT(first, 0.1);
    EXPECT_NEAR(20.0 * std::log10(periodPeak(0.05) / first), -30.0, 1.5);
    EXPECT_LT(20.0 * std::log10(periodPeak(0.09) / first), -50.0);
    // The voice has ended by itself: nothing at all comes after it, though the note is still held.
    EXPECT_EQ(vyr::test::PeakBetween(out, onset + static_cast<std::size_t>(0.11 * kSampleRate), out.size()), 0.0f);
}

TEST_F(SynthesisOscillatorsEndToEnd, ASavedDrumRendersTheSameSamples)
{
    // Noise-free (Mix 0): the noise of a new element is its own, seeded afresh.
    ExpectSavedStateRendersTheSame(
        SynthesisDemoState("<DrumOscillator Name=\"Drum\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" "
                           "Waveform=\"2\" OscFreq=\"180\" Mix=\"0\" OscDecay=\"0.3\" PitchModType=\"1\" "
                           "PitchModAmount=\"3\" PitchModRate=\"7\" EqGain=\"6\" EqFreq=\"400\" Distortion=\"0.3\"/>"),
        57);
}
TEST_F(SynthesisOscillatorsEndToEnd, BowedCelloHeldAtBaseNoteSoundsItsKeysFrequency)
{
    const std::vector<float> out =
        Render(SynthesisDemoState("<BowedStringOscillatorModal Name=\"Bowed String\" Gain=\"1\" BaseNote=\"60\" "
                                  "NoteTracking=\"1\" Instrument=\"2\" PlayingMode=\"0\"/>"),
               60, "bowed", {}, "1.2");
    const std::size_t onset = Onset(out);
    const std::size_t from = onset + static_cast<std::size_t>(0.3 * kSampleRate);
    const std::size_t length = static_cast<std::size_t>(0.5 * kSampleRate);
    ASSERT_LT(from + length, out.size());
    // The strongest component near the key's frequency, found on a fine grid: its fundamental.
    const double expected = 440.0 * 0.99999994 * std::exp2(60.0 / 12.0 - 5.75);
    double best = 0.0;
    double bestHertz = 0.0;
    for (double hertz = expected * 0.97; hertz <= expected * 1.03; hertz += 0.05)
    {
        const double amplitude = vyr::test::ToneAmplitude(out, from, length, hertz, kSampleRate);
        if (amplitude > best)
        {
            best = amplitude;
            bestHertz = hertz;
        }
    }
    EXPECT_GT(best, 1e-3);
    EXPECT_NEAR(1200.0 * std::log2(bestHertz / expected), 0.0, 10.0);
}

TEST_F(SynthesisOscillatorsEndToEnd, ASavedBowedStringRendersTheSameSamples)
{
    // Tremolo: no noise, so a restored element plays the very same bow.
    ExpectSavedStateRendersTheSame(
        SynthesisDemoState("<BowedStringOscillatorModal Name=\"Bowed String\" Gain=\"1\" BaseNote=\"60\" "
                           "NoteTracking=\"1\" Instrument=\"0\" StringNumber=\"2\" PlayingMode=\"4\" "
                           "BowForce=\"0.9\" TensionMult=\"1.2\" StrokeFreq=\"4\"/>"),
        67);
}
} // namespace vyr::host
