// A pattern as MIDI notes: fills, shifts, track order and loop lengths, at 120 bpm and 48 kHz.
#include "Vyr/StepSequencer/Pattern.h"

#include <gtest/gtest.h>

#include <string>

using vyr::stepseq::Pattern;
using vyr::stepseq::Step;

namespace
{
// Gives each event as "on <note>@<sample>:<velocity>" or "off <note>@<sample>". Track 0 plays note
// 36 and track 1 note 38, by their place in the list handed over.
std::vector<std::string> Notes(const Pattern& pattern)
{
    std::vector<std::string> text;
    for (const vyr::MidiEvent& event : pattern.MakeMidiEvents({36, 38}, 48000.0, 120.0))
        text.push_back(std::string(event.IsNoteOn() ? "on " : "off ") + std::to_string(event.byte1) + "@" +
                       std::to_string(event.timestamp) + (event.IsNoteOn() ? ":" + std::to_string(event.byte2) : ""));
    return text;
}
} // namespace

TEST(PatternMidiTest, StepsBecomeNotesOneIntervalLong)
{
    struct Case
    {
        const char* what;
        std::vector<std::tuple<std::uint32_t, std::uint32_t, Step>> steps; // track, step, value
        std::uint32_t track0Length;
        std::vector<std::string> expected;
    };
    // A beat is 24000 samples here and a step a quarter of it, 6000, so step 4 starts at 24000.
    // Two fills share the step at 3000 samples each, and velocity 0.5 becomes 63.5, rounded to 64.
    // A shift of -0.5 at step 0 would start at -3000: the start is held at 0 while the end stays
    // at 3000.
    const Case cases[] = {
        {"empty", {}, 16, {}},
        {"one fill", {{0, 4, Step(true, 0, 1, 1.0, 0, 0, 0)}}, 16, {"on 36@24000:127", "off 36@30000"}},
        {"two fills",
         {{0, 4, Step(true, 0, 2, 0.5, 0, 0, 0)}},
         16,
         {"on 36@24000:64", "off 36@27000", "on 36@27000:64", "off 36@30000"}},
        {"two tracks at one time",
         {{1, 0, Step(true, 0, 1, 1.0, 0, 0, 0)}, {0, 0, Step(true, 0, 1, 1.0, 0, 0, 0)}},
         16,
         {"on 36@0:127", "on 38@0:127", "off 36@6000", "off 38@6000"}},
        {"a 12-step track", {{0, 12, Step(true, 0, 1, 1.0, 0, 0, 0)}, {0, 11, Step(true, 0, 1, 1.0, 0, 0, 0)}}, 12,
         {"on 36@66000:127", "off 36@72000"}},
        {"step 0 shifted early starts at 0", {{0, 0, Step(true, 0, 1, 1.0, 0, 0, -0.5)}}, 16,
         {"on 36@0:127", "off 36@3000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pattern pattern(16, 2);
        // With a loop length of 12, step 12 is set but gives no notes, while step 11 still sounds
        // at 66000.
        pattern.GetTrack(0)->SetCurrentNumSteps(c.track0Length);
        for (const auto& [track, index, step] : c.steps)
            *pattern.GetTrack(track)->GetStep(index) = step;
        EXPECT_EQ(Notes(pattern), c.expected);
    }
}
