// A phrase: its ordered events, ids, loop length and play end.
#include "Vyr/StepSequencer/Sequence.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
Sequence::Sequence(std::size_t capacity)
{
    events.reserve(capacity);
    ids.reserve(capacity);
}

Sequence::Sequence(const Sequence& other) : Sequence(other.GetCapacity())
{
    *this = other;
}

Sequence& Sequence::operator=(const Sequence& other) noexcept
{
    if (this == &other)
        return *this;
    name = other.name;
    length = other.length;
    Clear();
    for (const SequenceEvent& event : other.events)
        AddEvent(event);
    UpdatePlayEnd();
    return *this;
}

void Sequence::SetLength(double beats) noexcept
{
    length = beats;
    UpdatePlayEnd();
}

bool Sequence::IsPlayable() const noexcept
{
    return std::isfinite(length) && length > 0.0;
}

bool Sequence::HasEventId(std::uint64_t id) const noexcept
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

void Sequence::Clear() noexcept
{
    events.clear();
    ids.clear();
    playEnd = 0;
}

std::optional<std::uint64_t> Sequence::AddEvent(const SequenceEvent& event) noexcept
{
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
    SortInto(events.size() - 1);
    UpdatePlayEnd();
    return id;
}

void Sequence::SortInto(std::size_t index) noexcept
{
    const SequenceEvent moving = events[index];
    std::size_t j = index;
    // Positions that are no number compare false and stay where they are.
    while (j > 0 && events[j - 1].position > moving.position)
    {
        events[j] = events[j - 1];
        --j;
    }
    events[j] = moving;
}

void Sequence::Sort() noexcept
{
    for (std::size_t i = 1; i < events.size(); ++i)
        SortInto(i);
    UpdatePlayEnd();
}

void Sequence::UpdatePlayEnd() noexcept
{
    playEnd = static_cast<std::uint32_t>(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].type == SequenceEvent::Type::Note && events[i].position >= length)
        {
            playEnd = static_cast<std::uint32_t>(i);
            return;
        }
    }
}

void Sequence::RemoveId(std::uint64_t id) noexcept
{
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    if (found != ids.end() && *found == id)
        ids.erase(found);
}

bool Sequence::RemoveEvents(double start, double duration) noexcept
{
    if (!IsPlayable() || !std::isfinite(start) || !std::isfinite(duration))
    {
        UpdatePlayEnd();
        return false;
    }
    const double a = std::fmod(start, length);
    const double d = a + duration;
    const double e = std::fmod(d, length);
    const auto inSpan = [&](double x)
    {
        if (d < length)
            return x >= a && x < d;
        return (x >= a && x < length) || (x >= 0.0 && x < e);
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        if (inSpan(events[i].position))
        {
            RemoveId(events[i].id);
            continue;
        }
        events[kept++] = events[i];
    }
    const bool removed = kept != events.size();
    events.resize(kept);
    UpdatePlayEnd();
    return removed;
}

std::optional<std::size_t> Sequence::FindEventFrom(double position, double tolerance) const noexcept
{
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].position >= position - tolerance)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> Sequence::FindEventAt(double position) const noexcept
{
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
    return samples >= 9.0e18 ? std::int64_t{9'000'000'000'000'000'000} : static_cast<std::int64_t>(samples);
}

/** A normalised value as a 7-bit number, rounded; values beyond 0..1 are held at its ends. */
std::uint8_t SevenBits(double x) noexcept
{
    if (!(x > 0.0))
        return 0;
    return static_cast<std::uint8_t>(static_cast<int>(std::floor(std::min(x, 1.0) * 127.0 + 0.5)) & 0x7F);
}

std::uint8_t NoteNumber(std::int32_t note) noexcept
{
    return static_cast<std::uint8_t>(note & 0x7F);
}
} // namespace

MidiEventList Sequence::MakeMidiEvents(double sampleRate, double tempo) const
{
    MidiEventList messages;
    messages.reserve(events.size() * 2);
    const double samplesPerBeat = sampleRate / (tempo / 60.0);
    for (const SequenceEvent& event : events)
    {
        const std::int64_t at = ExportTime(event.position, samplesPerBeat);
        switch (event.type)
        {
        case SequenceEvent::Type::PitchBend:
        {
            const double bend = std::isfinite(event.bend) ? std::clamp(event.bend, -1.0, 1.0) : 0.0;
            const int v = static_cast<int>(std::floor(bend * (bend <= 0.0 ? 8192.0 : 8191.0) + 0.5));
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
        default:
            break;
        }
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.timestamp < b.timestamp; });
    return messages;
}
} // namespace vyr
