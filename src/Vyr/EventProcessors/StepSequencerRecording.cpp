// The step sequencer's live step recording.
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/EventProcessors/TrackPlayer.h"

#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace vyr::stepseq
{
namespace
{
constexpr int kClearTrackController = 115;
} // namespace

// Runs for each span of a block, while input holds the events of the whole block. Nothing happens
// without a current pattern, not even the feeding of the held keys.
void StepSequencer::ProcessIncomingEvents(RenderContext& context, const EventList& input, std::uint32_t spanLength,
                                          std::uint32_t spanStart)
{
    if (CurrentPattern() == nullptr)
        return;
    // Comes before the notes are recorded: in the other order a step that RecordNote has just
    // written could be wiped in the same span. Steps held back by SetStepDeferred are written only
    // when they end, so the clearing at their start does not take them either.
    if (!GetOverdub())
        ClearPassedSteps(GetPosition(), spanLength * GetBeatsPerSample());
    // Once per block: a note-on fed at every span would count once per span and its note-off once, so the key
    // would stay held for ever.
    if (context.GetBlockCounter() != lastFedBlock)
    {
        lastFedBlock = context.GetBlockCounter();
        incomingNotes.ProcessEvents(context.GetRunningSampleCount() + context.GetSubBlockOffset(),
                                    std::span<const Event>(input.data(), input.size()));
    }
    for (const Event& event : input)
    {
        if (event.type == EventType::Controller && event.data1 == kClearTrackController)
        {
            ClearTracksOfKey(incomingNotes.GetLastNote(false));
            continue;
        }
        const auto time = static_cast<std::uint64_t>(event.time);
        // The span is half open, so a note on the border of two spans is recorded once: with
        // spanStart 64 and spanLength 64 the times 64 to 127 count, and 128 belongs to the next
        // span.
        if (event.IsNoteOn() && time >= spanStart && time < std::uint64_t{spanStart} + spanLength)
            RecordNote(event, spanStart);
    }
}

// Two players may share a key, and then both tracks are cleared. A negative key matches none.
void StepSequencer::ClearTracksOfKey(int key)
{
    const Pattern* pattern = CurrentPattern();
    if (key < 0 || pattern == nullptr || pattern->GetNumSteps() <= 0)
        return;
    const Step cleared;
    for (const TrackPlayer* player : players)
        if (player->GetNote() == key)
            for (std::int32_t s = 0; s < pattern->GetNumSteps(); ++s)
                WriteStep(player->GetTrackIndex(), static_cast<std::uint32_t>(s), cleared);
}

void StepSequencer::RecordNote(const Event& event, std::uint32_t spanStart)
{
    if (!(samplesPerStep > 0.0))
        return;
    for (TrackPlayer* player : players)
    {
        if (player->GetNote() != event.data1)
            continue;
        // The note's place in the track, in steps: 1000 samples into the span at 4000 samples per
        // step, with the player at 3.5, give d = 3.75 and nearest = 4.
        const double d = static_cast<double>(event.time - spanStart) / samplesPerStep + player->GetStepPosition();
        const double nearest = std::floor(d + 0.5);
        const std::uint32_t length = GetTrackNumSteps(player->GetTrackIndex());
        if (length == 0 || !std::isfinite(nearest))
            continue;
        // A hit late in the last step belongs to the first one: nearest 16 in a track of 16
        // becomes 0.
        double wrapped = std::fmod(nearest, static_cast<double>(length));
        if (wrapped < 0.0)
            wrapped += length;
        // Key velocities 1 to 127 map to 0.0 to 1.0, so 64 gives 63 / 126 = 0.5. Unless quantized,
        // the step keeps the distance to the hit, from -0.5 to just below 0.5; for d = 3.75 it is
        // -0.25.
        Step step(true, 0, 1, (std::clamp(event.data2, 1, 127) - 1) / 126.0, 0.0, 0.0,
                  GetQuantize() ? 0.0 : d - nearest);
        player->SetStepDeferred(static_cast<std::uint32_t>(wrapped), step);
    }
}

void StepSequencer::ClearPassedSteps(double positionBeats, double lengthBeats)
{
    const Pattern* pattern = CurrentPattern();
    const std::int32_t n = pattern != nullptr ? pattern->GetNumSteps() : 16;
    if (n <= 0 || !std::isfinite(positionBeats) || !std::isfinite(lengthBeats))
        return;
    const double spw = GetStepsPerWholeNote();
    // Four beats make a whole note: at 16 steps per whole note, beat 1.5 is step 6.
    const double p = std::max(positionBeats, 0.0) * spw / 4.0;
    const double q = lengthBeats * spw / 4.0;
    // A step starting exactly at p was already cleared by the span that ended there. From p = 3.5
    // with q = 1.0 only step 4 is cleared; the next span starts at 4.5 and goes on with step 5.
    const double first = std::floor(p) + 1.0;
    const double last = std::min(std::floor(p + q), first + n - 1.0); // a lap at most
    const Step cleared;
    for (double s = first; s <= last; s += 1.0)
    {
        const auto index = static_cast<std::uint32_t>(std::fmod(s, static_cast<double>(n)));
        for (const TrackPlayer* player : players)
            WriteStep(player->GetTrackIndex(), index, cleared);
    }
}
} // namespace vyr::stepseq
