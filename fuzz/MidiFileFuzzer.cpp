// Standard MIDI files, as scripts and the MIDI player load them: whatever loads saves, and the saved file
// loads back to the same tracks and saves to the same bytes.
#include "support/FuzzTarget.h"

#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/MidiFileReader.h"
#include "Vyr/Utils/MidiFileWriter.h"
#include "Vyr/Utils/MidiSequence.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace MidiFileFuzzing
{
bool Load(vyr::MidiSequence& sequence, const void* data, std::size_t size)
{
    vyr::DefaultInputStream stream(new juce::MemoryInputStream(data, size, false), true);
    return sequence.Load(stream);
}

std::string Save(const vyr::MidiSequence& sequence, bool& saved)
{
    juce::MemoryOutputStream bytes;
    {
        vyr::DefaultOutputStream stream(&bytes, false);
        saved = sequence.Save(stream);
    }
    if (bytes.getDataSize() == 0)
        return {};
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getDataSize());
}

void ReadEveryChunk(const std::uint8_t* data, std::size_t size)
{
    vyr::DefaultInputStream stream(new juce::MemoryInputStream(data, size, false), true);
    vyr::MidiEventList events;
    vyr::MidiFileInfo info;
    try
    {
        vyr::MidiFileReader(stream).ReadAll(events, info);
    }
    catch (const vyr::MidiFileError&)
    {
    }
}

void Run(const std::uint8_t* data, std::size_t size)
{
    ReadEveryChunk(data, size);

    vyr::MidiSequence first;
    if (!Load(first, data, size))
        return;
    bool saved = false;
    const std::string bytes = Save(first, saved);
    if (!saved)
        return;

    vyr::MidiSequence second;
    if (!Load(second, bytes.data(), bytes.size()))
        vyr::fuzz::Fail("a saved MIDI file does not load");
    // Data bytes before any status read as messages of status 0, which a file cannot hold: the writer
    // leaves them out.
    std::vector<vyr::MidiEventList> written = first.tracks;
    for (vyr::MidiEventList& track : written)
        std::erase_if(track,
                      [](const vyr::MidiEvent& event) { return event.status < 0x80 || event.status > 0xEF; });
    if (second.division != first.division || second.tracks != written)
        vyr::fuzz::Fail("a saved MIDI file loads with other tracks");
    bool savedAgain = false;
    vyr::fuzz::ExpectSame("a reloaded MIDI file saves other bytes", bytes, Save(second, savedAgain));

    // As a script's load command keeps it: every event in the first track, in time order, with room to add.
    std::size_t events = 0;
    for (const vyr::MidiEventList& track : first.tracks)
        events += track.size();
    vyr::MidiSequence merged = first;
    merged.MergeIntoFirstTrack(4);
    if (merged.tracks.size() != first.tracks.size() || (!merged.tracks.empty() && merged.tracks[0].size() != events))
        vyr::fuzz::Fail("merging the tracks lost events");
    if (!merged.tracks.empty())
    {
        const vyr::MidiEventList& track = merged.tracks[0];
        if (!std::is_sorted(track.begin(), track.end(),
                            [](const vyr::MidiEvent& a, const vyr::MidiEvent& b) { return a.timestamp < b.timestamp; }))
            vyr::fuzz::Fail("merged events are out of time order");
        const vyr::MidiEvent* storage = track.data();
        for (int i = 0; i < 4; ++i)
            if (!merged.TryInsertEvent(0, vyr::MidiEvent(i * 7, 0x90, 60, 1)))
                vyr::fuzz::Fail("a merged track has no room for its spare events");
        if (merged.TryInsertEvent(0, vyr::MidiEvent(0, 0x90, 60, 1)) || merged.tracks[0].data() != storage)
            vyr::fuzz::Fail("a full track took an event or moved");
    }
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    const auto add = [&seeds](const vyr::MidiSequence& sequence)
    {
        bool saved = false;
        seeds.push_back(Save(sequence, saved));
    };

    vyr::MidiSequence chords;
    chords.division = 480;
    chords.tracks.resize(2);
    for (int i = 0; i < 8; ++i)
    {
        chords.InsertEvent(0, vyr::MidiEvent(i * 240, 0x90, static_cast<uint8_t>(60 + i), 100));
        chords.InsertEvent(0, vyr::MidiEvent(i * 240 + 200, 0x80, static_cast<uint8_t>(60 + i), 0));
    }
    chords.InsertEvent(1, vyr::MidiEvent(0, 0xB1, 7, 90));
    chords.InsertEvent(1, vyr::MidiEvent(10, 0xC1, 5, 0));
    chords.InsertEvent(1, vyr::MidiEvent(20, 0xE1, 0, 64));
    chords.InsertEvent(1, vyr::MidiEvent(300000000, 0xD1, 30, 0));
    add(chords);

    vyr::MidiSequence single;
    single.division = 96;
    single.tracks.resize(1);
    single.InsertEvent(0, vyr::MidiEvent(0, 0x9F, 36, 127));
    single.InsertEvent(0, vyr::MidiEvent(0, 0xAF, 36, 20));
    add(single);

    // As a script's save command writes it: tracks made with fixed room, filled within it, at division 960.
    vyr::MidiSequence scripted;
    scripted.MakeTracks(3, 16);
    for (int i = 0; i < 16; ++i)
        scripted.TryInsertEvent(static_cast<std::size_t>(i % 3),
                                vyr::MidiEvent((16 - i) * 120, static_cast<uint8_t>(0x90 | (i % 3)),
                                               static_cast<uint8_t>(40 + i), 90));
    add(scripted);

    // A file with a conductor track of meter and tempo, as the recorder writes it.
    juce::MemoryOutputStream recorded;
    {
        vyr::DefaultOutputStream stream(&recorded, false);
        vyr::MidiFileWriter writer(stream, 3, 4, 48000.0f, 93.0f);
        writer.Write({vyr::MidiEvent(0, 0x90, 64, 90), vyr::MidiEvent(48000, 0x80, 64, 0)});
    }
    seeds.emplace_back(static_cast<const char*>(recorded.getData()), recorded.getDataSize());
    return seeds;
}
} // namespace MidiFileFuzzing

VYR_FUZZ_TARGET(MidiFile, MidiFileFuzzing::Run, MidiFileFuzzing::Seeds)
