// A pattern as MIDI notes for a standard MIDI file.
#include "Vyr/StepSequencer/NoteDivision.h"
#include "Vyr/StepSequencer/Pattern.h"

#include <algorithm>
#include <cmath>

namespace vyr::stepseq
{
namespace
{
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;

/** Samples from beats, truncated; a time before the pattern's start (or no number) is its start. */
std::int64_t SampleTime(double beats, double samplesPerBeat) noexcept
{
    const double samples = beats * samplesPerBeat;
    if (!(samples > 0.0))
        return 0;
    return samples >= 9.0e18 ? std::int64_t{9'000'000'000'000'000'000} : static_cast<std::int64_t>(samples);
}
} // namespace

MidiEventList Pattern::MakeMidiEvents(const std::vector<std::uint8_t>& notes, double sampleRate, double tempo) const
{
    MidiEventList events;
    const double samplesPerBeat = sampleRate / (tempo / 60.0);
    const double beatsPerStep = 4.0 / NoteDivisionValue(resolution);
    for (std::uint32_t i = 0; i < tracks.size() && i < notes.size(); ++i)
    {
        const Track& track = *tracks[i];
        const auto shift = [&track](std::int64_t x) { return track.GetStepWrapped(x)->GetTimeShift(); };
        for (std::uint32_t j = 0; j < track.GetCurrentNumSteps(); ++j)
        {
            const Step& step = *track.GetStep(j);
            if (!step.GetState())
                continue;
            const std::int64_t k = j;
            const double start = std::min(std::max(shift(k - 1) - 1.0, shift(k)), shift(k + 1) + 1.0);
            const double startBeat = (j + start) * beatsPerStep;
            // The window's end counted from the grid point, not its length as playback divides: a step shifted late
            // stretches its fills, one shifted early compresses them.
            const double interval = (1.0 + std::min(std::max(shift(k) - 1.0, shift(k + 1)), shift(k + 2) + 1.0)) *
                                    beatsPerStep / step.GetNumFillEvents();
            for (std::uint32_t f = 0; f < step.GetNumFillEvents(); ++f)
            {
                const double on = startBeat + f * interval;
                const double velocity = std::floor(step.GetVelocity(f) * 127.0 + 0.5);
                const auto data2 = static_cast<std::uint8_t>(
                    static_cast<std::int64_t>(std::isfinite(velocity) ? velocity : 0.0) & 0x7F);
                events.emplace_back(SampleTime(on, samplesPerBeat), kNoteOn, notes[i], data2);
                events.emplace_back(SampleTime(on + interval, samplesPerBeat), kNoteOff, notes[i], std::uint8_t{0});
            }
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.timestamp < b.timestamp; });
    return events;
}
} // namespace vyr::stepseq
