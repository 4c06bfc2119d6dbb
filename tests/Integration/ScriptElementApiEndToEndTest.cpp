// Scripts reaching the program through the built bundle at 48 kHz: a note handler halves the keygroup's gain,
// reached through the program's collections, before each note it plays, so the second of two notes sounds
// 6.02 dB below the first; and a handler that plays each note for the length of a sample oscillator's sample,
// read from its description, so the note of a 0.25 s sample lasts 12,000 samples.
#include "BundleTestSupport.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The state's bytes with a script processor among its program's event processors. */
std::vector<std::uint8_t> WithScript(std::vector<std::uint8_t> state, const std::string& source)
{
    std::string xml(state.begin(), state.end());
    const std::size_t place = xml.find("<Layers>");
    EXPECT_NE(place, std::string::npos);
    xml.insert(place, "<EventProcessors><ScriptProcessor Name=\"Script\" Bypass=\"0\" API_version=\"22\"><script>"
                      "<![CDATA[" + source + "]]></script></ScriptProcessor></EventProcessors>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

struct TimedNote
{
    std::int64_t sample;
    std::uint8_t status;
};

class ScriptElementApiEndToEndTest : public BundleFolderTest
{
  protected:
    /** Channel 0 of the main output over `seconds`, with key 60 at velocity 100 switched at the given times. */
    std::vector<float> Render(const std::vector<std::uint8_t>& state, const std::vector<TimedNote>& notes,
                              double seconds)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        std::vector<float> out;
        if (instance == nullptr)
            return out;
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        const int blocks = static_cast<int>(seconds * kSampleRate / kBlockSize);
        for (int block = 0; block < blocks; ++block)
        {
            const std::int64_t start = static_cast<std::int64_t>(block) * kBlockSize;
            std::vector<MidiMessage> midi;
            for (const TimedNote& note : notes)
                if (note.sample >= start && note.sample < start + kBlockSize)
                    midi.push_back(MidiMessage{static_cast<int>(note.sample - start), note.status, 60,
                                               static_cast<std::uint8_t>(note.status == 0x90 ? 100 : 0)});
            EXPECT_TRUE(instance->Process(kBlockSize, midi, Transport{}));
            const float* samples = instance->GetOutput(0, 0);
            out.insert(out.end(), samples, samples + kBlockSize);
        }
        return out;
    }

    static double Rms(const std::vector<float>& x, double fromSeconds, double toSeconds)
    {
        const auto from = static_cast<std::size_t>(fromSeconds * kSampleRate);
        const auto to = std::min(x.size(), static_cast<std::size_t>(toSeconds * kSampleRate));
        double sum = 0.0;
        for (std::size_t n = from; n < to; ++n)
            sum += static_cast<double>(x[n]) * x[n];
        return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
    }
};

TEST_F(ScriptElementApiEndToEndTest, EachNoteHalvesTheKeygroupGainBeforeItSounds)
{
    const std::vector<std::uint8_t> state =
        WithScript(DemoStateWithAnalogOscillator("Waveform=\"4\" NumOscillators=\"1\""),
                   "function onNote(e)\n"
                   "  local k = Program.layers[1].keygroups[1]\n"
                   "  k:setParameter('Gain', k:getParameter('Gain') / 2)\n"
                   "  postEvent(e)\n"
                   "end");
    const std::int64_t second = static_cast<std::int64_t>(kSampleRate);
    const std::int64_t held = static_cast<std::int64_t>(0.6 * kSampleRate);
    const std::vector<float> out =
        Render(state, {{0, 0x90}, {held, 0x80}, {second, 0x90}, {second + held, 0x80}}, 2.0);
    // Both measured in the envelope's sustain, after the first note's release has ended.
    const double first = Rms(out, 0.45, 0.58);
    const double next = Rms(out, 1.45, 1.58);
    ASSERT_GT(first, 1e-3);
    EXPECT_NEAR(20.0 * std::log10(next / first), -6.02, 0.1);
}

TEST_F(ScriptElementApiEndToEndTest, ANoteLastsAsLongAsTheSampleItsScriptReads)
{
    const juce::File wav = folder.getChildFile("quarter.wav");
    {
        std::ofstream file(wav.getFullPathName().toStdString(), std::ios::binary);
        file << test::Pcm16WavBytes(48000, 1, test::Pcm16Frames(12000, [](int) { return 8000.0; }));
    }
    // The sample player is silent: the sine sounds for as long as the script holds the note, released at once.
    std::vector<std::uint8_t> base = DemoStateWithOscillator(
        "<SamplePlayer Name=\"Sample\" Gain=\"0\" SamplePath=\"" + wav.getFullPathName().toStdString() +
        "\"/><MinBlepGenerator Name=\"Analog\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" Waveform=\"4\" "
        "NumOscillators=\"1\"/>");
    std::string xml(base.begin(), base.end());
    const std::string release = "ReleaseTime=\"0.40000001\"";
    const std::size_t at = xml.find(release);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, release.size(), "ReleaseTime=\"0\"");
    const std::vector<std::uint8_t> state =
        WithScript(std::vector<std::uint8_t>(xml.begin(), xml.end()),
                   "function onNote(e)\n"
                   "  local info = Program.layers[1].keygroups[1].oscillators[1].sampleInfo\n"
                   "  playNote(e.note, e.velocity, info.duration)\n"
                   "end\n"
                   "function onRelease(e) end");
    const std::vector<float> out = Render(state, {{0, 0x90}, {static_cast<std::int64_t>(kSampleRate), 0x80}}, 1.5);
    std::int64_t last = -1;
    for (std::size_t n = 0; n < out.size(); ++n)
        if (std::abs(out[n]) > 1e-4f)
            last = static_cast<std::int64_t>(n);
    ASSERT_GT(last, 0) << "the note sounds";
    EXPECT_NEAR(static_cast<double>(last), 12000.0, kBlockSize) << "the note lasts the sample's 250 ms";
}
} // namespace
} // namespace vyr::host
