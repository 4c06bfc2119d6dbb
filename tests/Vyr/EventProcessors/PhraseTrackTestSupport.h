#pragma once

// A phrase track in the sequencer rig (a program with a keygroup of noise and a recorder after the track),
// with helpers to write its phrases and read what it played.

#include "Vyr/EventProcessors/SequencerTestSupport.h"

#include "Vyr/EventProcessors/SequencerControlEvent.h"
#include "Vyr/EventProcessors/SequencerTrack.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace vyr::test::phrase
{
inline SequencerTrack* MakeTrack()
{
    arp::RegisterArpeggiatorUnits();
    return new SequencerTrack();
}

/** Samples per beat at the rig's 120 bpm and 48 kHz. */
constexpr double kBeat = 24000.0;

struct TrackSetup
{
    explicit TrackSetup(SequencerTrack* made = MakeTrack()) : track(made), rig(made) {}

    Sequence& Current() { return *track->GetCurrentSequence(); }
    /** The current phrase: this long, with these notes (key, start, length, velocity 1). */
    void Notes(double length, const std::vector<std::tuple<int, double, double>>& notes)
    {
        Current().SetLength(length);
        for (const auto& [key, at, duration] : notes)
            Current().AddEvent(SequenceEvent(key, at, duration, 1.0));
        track->SyncPlayIndex();
    }
    /** `samples` more in the rig's blocks, each event (its time counted from now) in the block it falls in. */
    void Play(std::uint64_t samples, std::vector<Event> events = {})
    {
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
        std::int64_t start = 0;
        std::size_t next = 0;
        std::vector<Event> block;
        block.reserve(1024);
        while (samples > 0)
        {
            const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, seq::SequencerRig::kBlock));
            block.clear();
            for (; next < events.size() && events[next].time < start + frames; ++next)
            {
                block.push_back(events[next]);
                block.back().time -= start;
            }
            rig.Block(block, frames);
            start += frames;
            samples -= frames;
        }
    }
    void Record(bool on)
    {
        track->SetParameter(SequencerBase::GetParameterIds().record, on);
    }
    /** "on<key>@<time>" / "off<key>@<time>" of every note the recorder saw, in order, from time `from`. */
    std::string NoteText(std::int64_t from = 0) const
    {
        std::string text;
        for (const Event& event : rig.recorder->seen)
        {
            if (!event.IsNote() || event.time < from)
                continue;
            if (!text.empty())
                text += ' ';
            text += (event.IsNoteOn() ? "on" : "off") + std::to_string(event.data1) + "@" + std::to_string(event.time);
        }
        return text;
    }

    SequencerTrack* track;
    seq::SequencerRig rig;
};

inline Event Note(bool on, int key, int velocity, std::int64_t time)
{
    return Event(time, on ? 0x90 : 0x80, 0, 0, key, on ? velocity : 0);
}
} // namespace vyr::test::phrase
