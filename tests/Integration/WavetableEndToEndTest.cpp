// The wavetable oscillator through the built bundle: the demo program with its noise oscillator replaced by a
// wavetable naming a WAV file written here (a sine frame and a square frame, found by the "_2048" name).
// Note 69 measures 440 Hz; "WaveIndex" 1 brings in the square's odd harmonics; a missing table is reported by
// the headless host while the default table plays, and the state it saves renders the same samples again.
#include "BundleTestSupport.h"
#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
/** The demo state with its noise oscillator replaced by a wavetable with these attributes. */
std::vector<std::uint8_t> WavetableDemoState(const std::string& attributes)
{
    return DemoStateWithOscillator(
        "<WaveTableOscillator Name=\"Wavetable\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" " +
        attributes + "/>");
}

/** A sine frame, then a square frame of odd harmonics (amplitude 0.6 / h), 2048 samples each. */
std::string SineSquareWav()
{
    std::vector<std::int16_t> samples;
    for (int frame = 0; frame < 2; ++frame)
        for (int i = 0; i < 2048; ++i)
        {
            const double x = 2.0 * M_PI * i / 2048.0;
            double v = 0.0;
            if (frame == 0)
                v = 0.5 * std::sin(x);
            else
                for (int h = 1; h <= 15; h += 2)
                    v += 0.6 / h * std::sin(h * x);
            samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
        }
    return vyr::test::Pcm16WavBytes(48000, 1, samples);
}

double Amplitude(const std::vector<float>& out, std::size_t from, std::size_t length, double hertz)
{
    return vyr::test::PartialAmplitude(out, from, length, hertz, kSampleRate);
}

class WavetableEndToEnd : public BundleFolderTest
{
  protected:
    std::string WriteTable()
    {
        const juce::File table = folder.getChildFile("SineSquare_2048.wav");
        const std::string bytes = SineSquareWav();
        EXPECT_TRUE(table.replaceWithData(bytes.data(), bytes.size()));
        return table.getFullPathName().toStdString();
    }

    std::vector<float> Play(const std::vector<std::uint8_t>& state, int key, int blocks)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return {};
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<MidiMessage> midi;
            if (b == 0)
                midi.push_back(MidiMessage{0, 0x90, static_cast<std::uint8_t>(key), 100});
            EXPECT_TRUE(instance->Process(kBlockSize, midi, Transport{}));
            const float* samples = instance->GetOutput(0, 0);
            out.insert(out.end(), samples, samples + kBlockSize);
        }
        return out;
    }

    tzr::test::HeadlessHostRun Host(const std::vector<std::uint8_t>& state, const juce::String& run,
                                    const juce::String& stateOut = {})
    {
        const juce::File midi = folder.getChildFile("note.mid");
        const std::string midiBytes = HeldNoteMidi(69);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File stateFile = folder.getChildFile(run + ".state");
        EXPECT_TRUE(stateFile.replaceWithData(state.data(), state.size()));
        juce::StringArray arguments{VYR_HEADLESS_HOST,
                                    "render",
                                    VYR_PLUGIN_BUNDLE,
                                    midi.getFullPathName(),
                                    folder.getChildFile(run).getFullPathName(),
                                    "--tail",
                                    "0.3",
                                    "--state-in",
                                    stateFile.getFullPathName()};
        if (stateOut.isNotEmpty())
            arguments.addArray({"--state-out", stateOut});
        return tzr::test::RunHeadlessHost(arguments);
    }
};
} // namespace

TEST_F(WavetableEndToEnd, NoteSixtyNineMeasures440HzAndTheWaveIndexBringsInOddHarmonics)
{
    const std::string table = WriteTable();
    const std::vector<float> sine = Play(WavetableDemoState("WavetablePath=\"" + table + "\""), 69, 80);
    const std::size_t from = 8192;
    const std::size_t length = 9600;
    ASSERT_GT(sine.size(), from + length);
    const auto hertz = vyr::test::ZeroCrossingHertz(sine, from, length, kSampleRate);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 440.0, 0.2);
    const double fundamental = Amplitude(sine, from, length, 440.0);
    EXPECT_GT(fundamental, 0.01);
    EXPECT_LT(Amplitude(sine, from, length, 1320.0), fundamental * 1e-3);

    const std::vector<float> square =
        Play(WavetableDemoState("WavetablePath=\"" + table + "\" WaveIndex=\"1\""), 69, 80);
    const double squareFundamental = Amplitude(square, from, length, 440.0);
    EXPECT_NEAR(Amplitude(square, from, length, 1320.0) / squareFundamental, 1.0 / 3.0, 0.02);
    EXPECT_LT(Amplitude(square, from, length, 880.0), squareFundamental * 1e-3);
}

TEST_F(WavetableEndToEnd, AMissingTableIsReportedTheDefaultPlaysAndTheSavedStateRendersTheSame)
{
    const std::string missing = folder.getChildFile("gone.wav").getFullPathName().toStdString();
    const juce::String saved = folder.getChildFile("saved.state").getFullPathName();
    const tzr::test::HeadlessHostRun first = Host(
        WavetableDemoState("WavetablePath=\"" + missing + "\" NumOscs=\"3\" Spread=\"0.4\""), "first", saved);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(first.output.contains("Sample Not Found")) << first.output;
    EXPECT_FALSE(first.output.contains("File Format")) << "the default table loads: " << first.output;
    const std::vector<float> played =
        ReadMainOutLeft(folder.getChildFile("first").getFullPathName().toStdString());
    EXPECT_GT(vyr::test::PeakBetween(played, 0, played.size()), 0.01f) << "the default table plays";

    std::ifstream file(saved.toStdString(), std::ios::binary);
    const std::vector<std::uint8_t> state((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    ASSERT_FALSE(state.empty());
    const tzr::test::HeadlessHostRun second = Host(state, "second");
    ASSERT_EQ(second.status, 0) << second.output;
    const std::vector<float> replayed =
        ReadMainOutLeft(folder.getChildFile("second").getFullPathName().toStdString());
    EXPECT_EQ(replayed, played);
}
} // namespace vyr::host
