#include "Vyr/Engine/Parts/PartEventParking.h"

namespace vyr
{
PartEventParking::PartEventParking(std::size_t capacity) : events(capacity) {}

bool PartEventParking::Park(const Event& event) noexcept
{
    if (count < events.size())
    {
        events[count++] = event;
        return true;
    }
    if (!event.IsNoteOff() || event.channel < -1 || event.channel > 15 || event.data1 < 0 ||
        event.data1 >= static_cast<std::int32_t>(kKeys))
        return false;
    const auto slot =
        static_cast<std::size_t>(event.channel + 1) * kKeys + static_cast<std::size_t>(event.data1);
    if (!marks.test(slot))
    {
        marks.set(slot);
        ++markedNoteOffs;
    }
    return true;
}

std::size_t PartEventParking::TakeAll(Event* out) noexcept
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        out[written] = events[i];
        // Late by at least one block: they belong at its start.
        out[written].time = 0;
        ++written;
    }
    count = 0;
    if (markedNoteOffs == 0)
        return written;
    for (std::size_t slot = 0; slot < marks.size(); ++slot)
    {
        if (!marks.test(slot))
            continue;
        const auto channel = static_cast<int>(slot / kKeys) - 1;
        const auto key = static_cast<int>(slot % kKeys);
        // The port the note came in on was not kept: "any" passes every input filter.
        out[written++] = Event(0, static_cast<int>(EventType::NoteOff), -1, channel, key, 0);
    }
    marks.reset();
    markedNoteOffs = 0;
    return written;
}
} // namespace vyr
