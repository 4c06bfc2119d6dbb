// A phrase: its ordered events, ids, loop length and play end.
#include "Vyr/StepSequencer/Sequence.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The id of an event marked removed: ids count up from 0 and never come near it. */
constexpr std::uint64_t kRemovedMark = ~std::uint64_t{0};

/** Stable insertion sort by position of the events from `from` on, those before already in order: each
    moves before the earlier ones of greater position (positions that are no number stay where they are). */
void SortByPosition(SequenceEvent* events, std::size_t count, std::size_t from) noexcept
{
    for (std::size_t i = std::max<std::size_t>(from, 1); i < count; ++i)
    {
        const SequenceEvent moving = events[i];
        std::size_t j = i;
        // Strictly greater, so an event stops behind those of its own position: adding 1 to 0, 1,
        // 2 shifts only the 2.
        while (j > 0 && events[j - 1].position > moving.position)
        {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}
} // namespace

Sequence::Sequence(std::size_t capacity)
{
    // The room for events is also the limit that AddEvent and AddEvents test. Each event has one
    // entry in ids and, once marked, one in removedIds, hence the same room for all three.
    events.reserve(capacity);
    ids.reserve(capacity);
    removedIds.reserve(capacity);
}

Sequence::Sequence(const Sequence& other) : Sequence(other.GetCapacity())
{
    *this = other;
}

Sequence& Sequence::operator=(const Sequence& other) noexcept
{
    // Clear would otherwise empty the very list about to be copied.
    if (this == &other)
        return *this;
    name = other.name;
    length = other.length;
    Clear();
    // Marks are left behind, so the copy starts without them. The source is already in order, so
    // no event has to move as it is added.
    for (const SequenceEvent& event : other.events)
        if (!IsRemovedMark(event))
            AddEvent(event);
    UpdatePlayEnd();
    return *this;
}

void Sequence::SetLength(double beats) noexcept
{
    length = beats;
    UpdatePlayEnd();
}

// Both fields count: an event of type Invalid that still has a real id, such as one whose element
// could not be read, is no mark and survives CompactRemoved.
bool Sequence::IsRemovedMark(const SequenceEvent& event) noexcept
{
    return event.id == kRemovedMark && event.type == SequenceEvent::Type::Invalid;
}

bool Sequence::IsPlayable() const noexcept
{
    return std::isfinite(length) && length > 0.0;
}

// Works because ids stays ascending: new ids are appended from a growing counter and
// CompactRemoved keeps their order. The id of a marked event is still found until CompactRemoved
// runs.
bool Sequence::HasEventId(std::uint64_t id) const noexcept
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

void Sequence::Clear() noexcept
{
    // Clearing a vector keeps its capacity, so the reserved room outlives this. As nextId goes on
    // counting, an id handed out earlier does not come back.
    events.clear();
    ids.clear();
    removedIds.clear();
    playEnd = 0;
}

std::optional<std::uint64_t> Sequence::AddEvent(const SequenceEvent& event) noexcept
{
    // Marks still take up room until CompactRemoved. A refused event uses up no id.
    if (events.size() >= events.capacity())
    {
        ++dropped;
        return std::nullopt;
    }
    const std::uint64_t id = nextId++;
    events.push_back(event);
    events.back().id = id;
    // Ids only grow: appending keeps the table sorted.
    ids.push_back(id);
    // Only the last event can be out of place. One recorded in time order costs a single
    // comparison.
    SortByPosition(events.data(), events.size(), events.size() - 1);
    UpdatePlayEnd();
    return id;
}

void Sequence::Sort() noexcept
{
    SortByPosition(events.data(), events.size(), 1);
    UpdatePlayEnd();
}

// A binary search, so it needs the list in order; answers events.size() when every event lies
// below the position.
std::size_t Sequence::LowerBound(double position) const noexcept
{
    return static_cast<std::size_t>(
        std::lower_bound(events.begin(), events.end(), position,
                         [](const SequenceEvent& event, double x) { return event.position < x; }) -
        events.begin());
}

// Needed after any change to the list, its order or the length. With length 4 and a note at 0, a
// controller at 4 and a note at 4.5, playEnd is 2: a controller beyond the length does not end the
// play, the note after it does.
void Sequence::UpdatePlayEnd() noexcept
{
    // Every event before the first at or beyond the length is below it: only those after can end the play.
    for (std::size_t i = LowerBound(length); i < events.size(); ++i)
    {
        if (events[i].type == SequenceEvent::Type::Note)
        {
            playEnd = static_cast<std::uint32_t>(i);
            return;
        }
    }
    playEnd = static_cast<std::uint32_t>(events.size());
}

std::size_t Sequence::AddEvents(SequenceEvent* batch, std::size_t count) noexcept
{
    const std::size_t room = events.capacity() - events.size();
    if (count > room)
    {
        // The tail of the batch is cut in the caller's order, before sorting: with room for 2 of 5
        // events the first 2 given are kept, wherever they lie in time.
        dropped += count - room;
        count = room;
    }
    if (count == 0)
        return 0;
    // Ids are given before the batch is sorted, so they follow the caller's order and ids stays
    // ascending.
    for (std::size_t i = 0; i < count; ++i)
    {
        batch[i].id = nextId++;
        ids.push_back(batch[i].id);
    }
    // Stable by position within the batch, then merged from the back: an event lands after the events of its
    // position already there, as AddEvent places it.
    SortByPosition(batch, count, 1);
    std::size_t old = events.size();
    events.resize(old + count);
    std::size_t write = old + count;
    std::size_t next = count;
    // write always equals old + next, so no unread event is overwritten, and once the batch is
    // used up the remaining old events are already in place. Merging 1, 3 into 0, 1, 2 writes 3,
    // 2, then the new 1 behind the old 1.
    while (next > 0)
    {
        if (old > 0 && events[old - 1].position > batch[next - 1].position)
            events[--write] = events[--old];
        else
            events[--write] = batch[--next];
    }
    UpdatePlayEnd();
    return count;
}

std::size_t Sequence::SpanRuns(double start, double duration, std::size_t (&runs)[4]) const noexcept
{
    if (!IsPlayable() || !std::isfinite(start) || !std::isfinite(duration))
        return 0;
    const double a = std::fmod(start, length);
    const double d = a + duration;
    // The list is ordered by position: each part of the span is one run of it.
    runs[0] = LowerBound(a);
    // The span ends inside the loop, so one run covers it. A negative duration gives an empty run,
    // since max keeps the end from falling before the start.
    if (d < length)
    {
        runs[1] = std::max(runs[0], LowerBound(d));
        return 1;
    }
    // The span reaches the loop's end and goes on from 0: with length 4, start 3 and duration 2
    // the runs cover [3, 4) and [0, 1). Events at or beyond the length are in neither.
    runs[1] = std::max(runs[0], LowerBound(length));
    runs[2] = LowerBound(0.0);
    runs[3] = std::max(runs[2], LowerBound(std::fmod(d, length)));
    return 2;
}

bool Sequence::RemoveEvents(double start, double duration) noexcept
{
    // The answer tells of this span only, though CompactRemoved also takes out marks left by
    // earlier calls.
    const bool removed = MarkEventsRemoved(start, duration);
    CompactRemoved();
    UpdatePlayEnd();
    return removed;
}

void Sequence::Mark(std::size_t first, std::size_t last) noexcept
{
    for (std::size_t i = first; i < last; ++i)
    {
        SequenceEvent& event = events[i];
        // A mark's own id is already in removedIds; adding it again would put kRemovedMark there
        // and could outgrow the reserved room.
        if (IsRemovedMark(event))
            continue;
        // The id must be saved before it is overwritten, or CompactRemoved could not find it in
        // ids. The position stays, so the list remains in order for LowerBound.
        removedIds.push_back(event.id);
        event.type = SequenceEvent::Type::Invalid;
        event.id = kRemovedMark;
    }
}

bool Sequence::MarkEventsRemoved(double start, double duration) noexcept
{
    const std::size_t before = removedIds.size();
    std::size_t runs[4] = {};
    const std::size_t count = SpanRuns(start, duration, runs);
    if (count >= 1)
        Mark(runs[0], runs[1]);
    if (count == 2)
        Mark(runs[2], runs[3]);
    if (removedIds.size() == before)
        return false;
    UpdatePlayEnd();
    return true;
}

void Sequence::CompactRemoved() noexcept
{
    if (removedIds.empty())
        return;
    std::size_t kept = 0;
    // kept never runs ahead of i, so the events close up in place and in order.
    for (std::size_t i = 0; i < events.size(); ++i)
        if (!IsRemovedMark(events[i]))
            events[kept++] = events[i];
    events.resize(kept);
    // Marks were noted in order of position, not of id. Sorted, both lists can be walked side by
    // side: ids 0, 1, 2, 3 with 2, 0 removed leaves 1, 3.
    std::sort(removedIds.begin(), removedIds.end());
    std::size_t next = 0;
    kept = 0;
    for (const std::uint64_t id : ids)
    {
        while (next < removedIds.size() && removedIds[next] < id)
            ++next;
        if (next < removedIds.size() && removedIds[next] == id)
            continue;
        ids[kept++] = id;
    }
    ids.resize(kept);
    removedIds.clear();
    UpdatePlayEnd();
}

std::optional<std::size_t> Sequence::FindEventFrom(double position, double tolerance) const noexcept
{
    const std::size_t found = LowerBound(position - tolerance);
    if (found >= events.size())
        return std::nullopt;
    return found;
}

std::optional<std::size_t> Sequence::FindEventAt(double position) const noexcept
{
    // Ends are not in order, so a binary search will not do: at 2, a note from 0 to 4 is found
    // although a later one from 1 to 1.5 is over. The type is not looked at, so other events count
    // with their length too.
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].position <= position && events[i].End() >= position)
            return i;
    return std::nullopt;
}

namespace
{
/** Beats as samples, truncated; before the start (or no number) is the start, and far ones stay in range. */
std::int64_t ExportTime(double beats, double samplesPerBeat) noexcept
{
    const double samples = beats * samplesPerBeat;
    if (!(samples > 0.0))
        return 0;
    // Converting a double beyond the integer's range is undefined, hence the cap just below the
    // 64-bit maximum.
    return samples >= 9.0e18 ? std::int64_t{9'000'000'000'000'000'000} : static_cast<std::int64_t>(samples);
}

/** A normalised value as a 7-bit number, rounded; values beyond 0..1 are held at its ends. */
std::uint8_t SevenBits(double x) noexcept
{
    if (!(x > 0.0))
        return 0;
    // 0.5 gives 63.5 + 0.5, so 64; 1.0 gives 127.
    return static_cast<std::uint8_t>(static_cast<int>(std::floor(std::min(x, 1.0) * 127.0 + 0.5)) & 0x7F);
}

// Wraps instead of holding at the ends: 128 becomes 0 and -1 becomes 127. Controller numbers pass
// through here as well.
std::uint8_t NoteNumber(std::int32_t note) noexcept
{
    return static_cast<std::uint8_t>(note & 0x7F);
}
} // namespace

MidiEventList Sequence::MakeMidiEvents(double sampleRate, double tempo) const
{
    MidiEventList messages;
    messages.reserve(events.size() * 2);
    // At 48000 Hz and tempo 120 a beat is 24000 samples.
    const double samplesPerBeat = sampleRate / (tempo / 60.0);
    for (const SequenceEvent& event : events)
    {
        const std::int64_t at = ExportTime(event.position, samplesPerBeat);
        switch (event.type)
        {
        case SequenceEvent::Type::PitchBend:
        {
            const double bend = std::isfinite(event.bend) ? std::clamp(event.bend, -1.0, 1.0) : 0.0;
            // The 14-bit range is uneven around its centre: -1 gives -8192 and 1 gives 8191.
            const int v = static_cast<int>(std::floor(bend * (bend <= 0.0 ? 8192.0 : 8191.0) + 0.5));
            // Adding 8192 would not change the low seven bits, so only the high byte needs the
            // offset: no bend is sent as 0, 64.
            messages.emplace_back(at, std::uint8_t{0xE0}, static_cast<std::uint8_t>(v & 0x7F),
                                  static_cast<std::uint8_t>(((v + 8192) >> 7) & 0x7F));
            break;
        }
        case SequenceEvent::Type::ControlChange:
            messages.emplace_back(at, std::uint8_t{0xB0}, NoteNumber(event.cc), SevenBits(event.value));
            break;
        case SequenceEvent::Type::Note:
            messages.emplace_back(at, std::uint8_t{0x90}, NoteNumber(event.note), SevenBits(event.velocity));
            messages.emplace_back(ExportTime(event.End(), samplesPerBeat), std::uint8_t{0x80}, NoteNumber(event.note),
                                  std::uint8_t{0});
            break;
        // Marks and other Invalid events end here and produce no message.
        default:
            break;
        }
    }
    // Each note-off was written right behind its note-on, so times are out of order. Stability
    // matters at equal times: where one note ends as the next of the same pitch begins, the off
    // stays before the on.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.timestamp < b.timestamp; });
    return messages;
}
} // namespace vyr
