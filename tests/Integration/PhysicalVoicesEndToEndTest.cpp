// The plucked string and the drawbar organ through the headless host and the built bundle, from plug-in
// states: the demo program with its noise replaced. At 48 and 96 kHz a Pluck ("MA2", no inharmonicity) plays
// note 57 at 220 Hz within a cent and, after its note-off with a 0.1 s release, ends its voice itself, long
// before the keygroup's envelope would. An organ with percussion plays a chord, then a fourth note while the
// chord is held: the percussion's 4' partials sound with the chord and not with the fourth note.
#include "BundleTestSupport.h"
#include "Editor/HeadlessHostRun.h"
#include "HostOutputFiles.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** A MIDI event at an absolute tick (480 a quarter note, 120 beats per minute: 960 a second). */
struct TimedEvent
{
    std::uint32_t tick;
    unsigned char status;
    unsigned char key;
    unsigned char velocity;
};

/** A one-track MIDI file of the events, in order. */
std::string MidiOf(const std::vector<TimedEvent>& events)
{
    std::string track;
    std::uint32_t now = 0;
    for (const TimedEvent& e : events)
    {
        std::uint32_t delta = e.tick - now;
        now = e.tick;
        std::string quantity(1, static_cast<char>(delta & 0x7F));
        while ((delta >>= 7) != 0)
            quantity.insert(quantity.begin(), static_cast<char>(0x80 | (delta & 0x7F)));
        track += quantity;
        track += {static_cast<char>(e.status), static_cast<char>(e.key), static_cast<char>(e.velocity)};
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    std::string file("MThd\0\0\0\x06\0\0\0\x01\x01\xE0MTrk", 18);
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>((track.size() >> shift) & 0xFF);
    return file + track;
}

/** The demo state with `oscillator` in place of its noise and an amplitude release of 10 s: a voice that ends
    sooner was ended by its oscillator. */
std::vector<std::uint8_t> StateWith(const std::string& oscillator)
{
    std::vector<std::uint8_t> bytes = DemoStateWithOscillator(oscillator);
    std::string xml(bytes.begin(), bytes.end());
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"ReleaseTime=\"0.40000001\"", "ReleaseTime=\"10\""},
                                   {"SustainLevel=\"0.40000001\"", "SustainLevel=\"1\""}})
    {
        const std::size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            xml.replace(at, from.size(), to);
    }
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

class PhysicalVoicesEndToEnd : public BundleFolderTest
{
  protected:
    /** The left main output the headless host renders from the state and the events at `rate`. */
    std::vector<float> Render(const std::vector<std::uint8_t>& state, const std::vector<TimedEvent>& events,
                              int rate, const std::string& name, const char* tail)
    {
        const juce::File midi = folder.getChildFile(juce::String(name) + ".mid");
        const std::string midiBytes = MidiOf(events);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File stateFile = folder.getChildFile(juce::String(name) + ".state");
        EXPECT_TRUE(stateFile.replaceWithData(state.data(), state.size()));
        const juce::File output = folder.getChildFile(juce::String(name));
        const tzr::test::HeadlessHostRun run = tzr::test::RunHeadlessHost(
            {VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.getFullPathName(), output.getFullPathName(),
             "--sample-rate", juce::String(rate), "--block", juce::String(rate / 100), "--tail", tail,
             "--state-in", stateFile.getFullPathName()});
        EXPECT_EQ(run.status, 0) << run.output;
        return ReadMainOutLeft(output.getFullPathName().toStdString());
    }
};

TEST_F(PhysicalVoicesEndToEnd, APluckSoundsItsPitchAndEndsItsVoiceAfterTheRelease)
{
    const std::vector<std::uint8_t> state = StateWith(
        "<PluckOscillator Name=\"Pluck\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" SamplePath=\"\" "
        "DecayType=\"2\" Inharmonicity=\"0\" Brightness=\"0\" Release=\"0.1\"/>");
    // Note 57 held for one second.
    const std::vector<TimedEvent> note{{0, 0x90, 57, 100}, {960, 0x80, 57, 0}};
    for (const int rate : {48000, 96000})
    {
        SCOPED_TRACE(rate);
        const std::vector<float> out = Render(state, note, rate, "pluck-" + std::to_string(rate), "2");
        ASSERT_GT(out.size(), static_cast<std::size_t>(rate) * 2);
        const double expected = rate / 220.0;
        const double period = vyr::test::AutocorrelationPeriod(
            out, static_cast<std::size_t>(rate / 2), static_cast<std::size_t>(rate / 5),
            static_cast<std::size_t>(expected * 0.95), static_cast<std::size_t>(expected * 1.05));
        EXPECT_NEAR(1200.0 * std::log2(rate / period / 220.0), 0.0, 1.0);
        // Silent from well within a second of the note-off, though the envelope's release lasts ten.
        std::size_t last = 0;
        for (std::size_t n = 0; n < out.size(); ++n)
            if (out[n] != 0.0f)
                last = n;
        EXPECT_GT(last, static_cast<std::size_t>(rate));
        EXPECT_LT(last, static_cast<std::size_t>(rate) * 3 / 2) << "the voice ended by itself";
    }
}

TEST_F(PhysicalVoicesEndToEnd, TheOrgansPercussionSoundsWithTheChordAndNotWithALaterNote)
{
    const std::vector<std::uint8_t> state =
        StateWith("<Organ Name=\"Organ\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" Percussion=\"1\" "
                  "PercussionHarmonic=\"3\"/>");
    // C E G from the start, C an octave up at one second while they are held.
    const std::vector<TimedEvent> events{{0, 0x90, 60, 100},   {0, 0x90, 64, 100},   {0, 0x90, 67, 100},
                                         {960, 0x90, 72, 100}, {1920, 0x80, 60, 0},  {1920, 0x80, 64, 0},
                                         {1920, 0x80, 67, 0},  {1920, 0x80, 72, 0}};
    const int rate = 48000;
    const std::vector<float> out = Render(state, events, rate, "organ", "0.5");
    ASSERT_GT(out.size(), static_cast<std::size_t>(rate) * 2);
    const auto key = [](int note) { return 440.0 * std::exp2((note - 69) / 12.0); };
    const auto amplitude = [&](double from, double hertz)
    { return vyr::test::ToneAmplitude(out, static_cast<std::size_t>(from * rate), 4800, hertz, rate); };
    // The chord: each note's 8' and its percussion an octave up (4').
    const double chordFundamental = amplitude(0.05, key(64));
    EXPECT_GT(chordFundamental, 0.01);
    EXPECT_GT(amplitude(0.05, 2.0 * key(64)), 0.5 * chordFundamental) << "E's 4' percussion";
    EXPECT_GT(amplitude(0.05, 2.0 * key(67)), 0.5 * chordFundamental) << "G's 4' percussion";
    // The fourth note: its 8' sounds, no 4' percussion with it.
    const double fourthFundamental = amplitude(1.1, key(72));
    EXPECT_GT(fourthFundamental, 0.01);
    EXPECT_LT(amplitude(1.1, 2.0 * key(72)), 1e-3 * fourthFundamental);
    EXPECT_LT(amplitude(1.1, 2.0 * key(64)), 1e-3 * fourthFundamental) << "the chord's percussion has ended";
}
} // namespace
} // namespace vyr::host
