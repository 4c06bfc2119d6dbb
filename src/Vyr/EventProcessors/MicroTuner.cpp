/*
 * Moves each incoming note to the key nearest its tuned pitch and puts the remaining fraction of a
 * semitone into the event's tune. A note-on looks its key up in the table and records the result
 * among the held notes; the matching note-off takes that record back, so a table loaded in between
 * does not separate the two. The table travels as one text attribute, with a token per key.
 */
#include "Vyr/EventProcessors/MicroTuner.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vyr
{
MicroTuner::MicroTuner(const String& name) : EventProcessor(String("MicroTuner"), name)
{
    SetDescription(String("Micro Tuner"));
    // The starting table is equal temperament: key 60 holds 6000 cents and leaves as note 60 with
    // a tune of 0.
    for (int key = 0; key < kKeyCount; ++key)
        table[static_cast<std::size_t>(key)] = Pitch{100.0 * key, true};
    // Reserved once here, because DoProcessEvents inserts on the audio thread and must not
    // allocate.
    active.reserve(kActiveNoteCapacity);
}

MicroTuner::~MicroTuner() = default;

void MicroTuner::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    EventProcessor::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr)
        return;
    std::string text;
    for (const Pitch& pitch : table)
    {
        if (!text.empty())
            text += ' ';
        if (!pitch.hasValue)
        {
            text += 'x';
            continue;
        }
        // to_chars ignores the process locale: the point is always '.'.
        char digits[64];
        const auto written = std::to_chars(digits, digits + sizeof(digits), pitch.cents, std::chars_format::fixed, 6);
        text.append(digits, written.ec == std::errc() ? written.ptr : digits);
    }
    node->SetAttribute("Tuning", text.c_str());
}

bool MicroTuner::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    if (!EventProcessor::LoadState(node, context, version))
        return false;
    if (const char* text = node->Attribute("Tuning"))
    {
        const std::vector<String> tokens = String(text).Split(' ');
        for (std::size_t key = 0; key < tokens.size() && key < table.size(); ++key)
        {
            bool ok = false;
            // The "x" written for a silent key is no number, so it fails here and silences the key
            // again.
            const double cents = tokens[key].ToDouble(&ok);
            if (ok)
                table[key] = Pitch{cents, true};
            else
                table[key].hasValue = false;
        }
    }
    // Both signals are sent even when the node has no "Tuning" and the table is unchanged.
    TuningRead.Emit(this);
    TuningLoaded.Emit(this);
    return true;
}

bool MicroTuner::Retune(std::int32_t key, std::int32_t& outNote, float& tune) const noexcept
{
    const Pitch& pitch = table[static_cast<std::size_t>(key)];
    if (!pitch.hasValue || !std::isfinite(pitch.cents))
        return false;
    const double semitones = pitch.cents * 0.01;
    const double nearest = key + std::floor(semitones - key + 0.5);
    // A pitch off the keyboard would index every 128-key table downstream out of range.
    if (!(nearest >= 0.0 && nearest < kKeyCount))
        return false;
    outNote = static_cast<std::int32_t>(nearest);
    tune = static_cast<float>(semitones - nearest);
    return true;
}

// Returns the place where the pair is or would be inserted, so the caller has to compare channel
// and note before treating it as a match.
std::vector<MicroTuner::ActiveNote>::iterator MicroTuner::FindActive(std::int32_t channel, std::int32_t note) noexcept
{
    return std::lower_bound(active.begin(), active.end(), std::pair{channel, note},
                            [](const ActiveNote& entry, const std::pair<std::int32_t, std::int32_t>& key)
                            { return std::pair{entry.channel, entry.note} < key; });
}

void MicroTuner::DoProcessEvents(RenderContext&, EventList& events, std::uint32_t)
{
    // Every event leaves as at most one, in its place: the list is rewritten in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        Event event = events[i];
        const std::int32_t key = event.data1;
        if (!event.IsNote() || key < 0 || key >= kKeyCount)
        {
            events[kept++] = event;
            continue;
        }
        const auto found = FindActive(event.channel, key);
        const bool held = found != active.end() && found->channel == event.channel && found->note == key;
        if (event.IsNoteOn())
        {
            std::int32_t outNote = 0;
            float tune = 0.0f;
            if (!Retune(key, outNote, tune))
                continue;
            // The id has to exist before the note is recorded, so that the note-off can name the
            // same voice.
            if (!event.note.noteId.HasValue())
                event.note.noteId.Set(NextEventId());
            event.data1 = outNote;
            event.note.tune += tune;
            event.note.slice = 0;
            event.note.startPosition = 0.0;
            event.note.spare.Clear();
            // Inserting at the position found keeps the list sorted for the binary search. A key
            // already held keeps its first entry, and when the list is full the note goes
            // unrecorded.
            if (!held && active.size() < active.capacity())
                active.insert(found, ActiveNote{event.channel, key, outNote, event.note.tune, event.note.noteId});
            events[kept++] = event;
            continue;
        }
        std::int32_t outNote = 0;
        float tune = 0.0f;
        // A note-off without a record is retuned from the current table, and dropped if its key is
        // silent there.
        if (held)
        {
            outNote = found->outNote;
            tune = found->tune;
        }
        else if (Retune(key, outNote, tune))
        {
            tune += event.note.tune;
        }
        else
        {
            continue;
        }
        Event off(event.time, static_cast<int>(EventType::NoteOff), event.port, event.channel, outNote, event.data2);
        off.type = EventType::NoteOff;
        off.layer = event.layer;
        off.note.vol = event.note.vol;
        off.note.pan = event.note.pan;
        off.note.tune = tune;
        // The note-off's own id takes precedence over the recorded one.
        if (event.note.noteId.HasValue())
            off.note.noteId = event.note.noteId;
        else if (held)
            off.note.noteId = found->noteId;
        // Erased last, since this invalidates the iterator read above.
        if (held)
            active.erase(found);
        events[kept++] = off;
    }
    events.resize(kept);
}
} // namespace vyr
