#pragma once

#include "Vyr/Utils/Event.h"

#include <cstdint>
#include <cstring>

namespace vyr::stepseq
{
/** The track, step and fill that a step-sequencer note-on (note kind 1) plays. */
struct SequencerNote
{
    std::int32_t track = 0;
    std::int32_t step = 0;
    std::int32_t fill = 0;
};

// A kind-1 note-on carries them after its note kind, in the bytes that the other kinds use for the slice
// (the track) and the start position (the step and the fill), so that the event keeps its size. Any thread.

static_assert(sizeof(NotePayload::startPosition) == 2 * sizeof(std::int32_t));

/** Makes the note-on a step-sequencer note of that track, step and fill. */
inline void SetSequencerNote(Event& event, const SequencerNote& played) noexcept
{
    event.note.noteKind = 1;
    event.note.slice = played.track;
    const std::int32_t stepAndFill[2] = {played.step, played.fill};
    std::memcpy(&event.note.startPosition, stepAndFill, sizeof(stepAndFill));
}

/** What a step-sequencer note-on names (meaningful when IsSpecialNoteOn). */
inline SequencerNote GetSequencerNote(const Event& event) noexcept
{
    std::int32_t stepAndFill[2] = {0, 0};
    std::memcpy(stepAndFill, &event.note.startPosition, sizeof(stepAndFill));
    return SequencerNote{event.note.slice, stepAndFill[0], stepAndFill[1]};
}
} // namespace vyr::stepseq
