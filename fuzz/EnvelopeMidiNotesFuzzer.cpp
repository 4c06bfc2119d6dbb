// MIDI files dropped on the envelope editor: a refused file says why; the notes of an accepted one have finite
// starts and lengths, and write an envelope within its ranges.
#include "support/EnvelopeImportFuzzing.h"

#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeImportWriters.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/MidiSequence.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <string>
#include <vector>

namespace EnvelopeMidiNotesFuzzing
{
void Run(const std::uint8_t* data, std::size_t size)
{
    // The first false tells JUCE not to copy the data: the stream reads the fuzzer's own buffer,
    // which outlives it here.
    vyr::DefaultInputStream stream(new juce::MemoryInputStream(data, size, false), true);
    vyr::String error;
    const auto notes = vyr::ReadMidiNotes(stream, error);
    if (!notes)
    {
        if (error.IsEmpty())
            vyr::fuzz::Fail("a MIDI file was refused without a reason");
        return;
    }
    // The level test is written as a negated range so that NaN, for which every comparison is
    // false, fails as well. A level of exactly 0 fails too.
    for (const vyr::EnvelopeNote& note : *notes)
        if (!std::isfinite(note.start) || !std::isfinite(note.length) || note.length < 0.0 ||
            !(note.level > 0.0 && note.level <= 1.0))
            vyr::fuzz::Fail("a MIDI note has a start, length or level out of range");
    vyr::MultiEnvelope& envelope = vyr::fuzz::ImportTarget();
    vyr::ApplyNoteList(envelope, *notes);
    vyr::fuzz::CheckImportedEnvelope(envelope);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Division is the number of ticks in a quarter note, and the event times stay the same: a step
    // of 50 ticks is about half a quarter at 96 but fifty quarters at 1.
    for (const std::int32_t division : {96, 960, 1})
    {
        vyr::MidiSequence sequence;
        sequence.division = division;
        sequence.tracks.resize(1);
        // Note i sounds from tick 50i to 50i + 80, overlapping the next by 30 ticks. The five
        // pitches 60 to 64 return after 250 ticks, so no pitch overlaps itself.
        for (int i = 0; i < 70; ++i)
        {
            sequence.InsertEvent(0, vyr::MidiEvent(i * 50, 0x90, static_cast<std::uint8_t>(60 + i % 5), 100));
            sequence.InsertEvent(0, vyr::MidiEvent(i * 50 + 80, 0x80, static_cast<std::uint8_t>(60 + i % 5), 0));
        }
        juce::MemoryOutputStream bytes;
        {
            // The inner scope destroys the writer before the bytes are collected, so nothing it
            // may still hold back is missed.
            vyr::DefaultOutputStream out(&bytes, false);
            sequence.Save(out);
        }
        seeds.emplace_back(static_cast<const char*>(bytes.getData()), bytes.getDataSize());
    }
    return seeds;
}
} // namespace EnvelopeMidiNotesFuzzing

VYR_FUZZ_TARGET(EnvelopeMidiNotes, EnvelopeMidiNotesFuzzing::Run, EnvelopeMidiNotesFuzzing::Seeds)
