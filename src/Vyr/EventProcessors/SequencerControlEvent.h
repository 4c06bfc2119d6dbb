#pragma once

#include "Vyr/Utils/Event.h"

#include <cstdint>
#include <cstring>

namespace vyr
{
// The sequencers' control events (types 258 to 266) carry three values in fields of other meaning: the
// trigger timing in the port, an integer argument in the channel, and a start offset in beats stored over the
// two data words. Any thread.

enum class SequencerTiming : std::int32_t
{
    Now = 0,
    NextBeat = 1,
    NextBar = 2,
};

inline SequencerTiming GetSequencerTiming(const Event& event) noexcept
{
    if (event.port == 0)
        return SequencerTiming::Now;
    return event.port == 1 ? SequencerTiming::NextBeat : SequencerTiming::NextBar;
}

inline void SetSequencerTiming(Event& event, SequencerTiming timing) noexcept
{
    event.port = static_cast<std::int32_t>(timing);
}

inline std::int32_t GetSequencerArgument(const Event& event) noexcept
{
    return event.channel;
}

inline void SetSequencerArgument(Event& event, std::int32_t argument) noexcept
{
    event.channel = argument;
}

static_assert(sizeof(double) == sizeof(Event::data1) + sizeof(Event::data2));

/** The start offset in beats: the double's bytes, data1 first. */
inline void SetStartOffset(Event& event, double beats) noexcept
{
    std::int32_t words[2] = {0, 0};
    std::memcpy(words, &beats, sizeof(beats));
    event.data1 = words[0];
    event.data2 = words[1];
}

inline double GetStartOffset(const Event& event) noexcept
{
    const std::int32_t words[2] = {event.data1, event.data2};
    double beats = 0.0;
    std::memcpy(&beats, words, sizeof(beats));
    return beats;
}

/** A control event of the type at the time, acting now, argument and offset 0. */
inline Event MakeSequencerEvent(EventType type, std::int64_t time, std::int32_t argument = 0,
                                SequencerTiming timing = SequencerTiming::Now) noexcept
{
    Event event = Event::Make(type, time);
    SetSequencerTiming(event, timing);
    SetSequencerArgument(event, argument);
    return event;
}
} // namespace vyr
