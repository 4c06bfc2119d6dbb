/*
 * Splits the host's channel messages into type, channel and data bytes for the engine, and packs
 * engine events back into such messages for the host. Both directions share one clamp for time
 * stamps and stay within storage the caller has reserved. When that runs out, the inbound path
 * stops at the first message that does not fit, while the outbound path skips only that message.
 * No state is kept between calls.
 */
#include "Vyr/Plugin/MidiEventConversion.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace vyr
{
namespace
{
std::int64_t ClampTime(std::int64_t time, int numFrames) noexcept
{
    // An empty block gives 0, so the upper bound never falls below the lower one, which std::clamp
    // requires.
    const std::int64_t last = numFrames > 0 ? numFrames - 1 : 0;
    return std::clamp<std::int64_t>(time, 0, last);
}
} // namespace

bool AppendMidiEvents(const juce::MidiBuffer& midi, int numFrames, std::vector<Event>& events)
{
    for (const juce::MidiMessageMetadata message : midi)
    {
        if (message.numBytes < 1 || message.data == nullptr)
            continue;
        const int status = message.data[0];
        // Below 0x80 is no status at all; from 0xF0 on are system messages, which the engine does not take.
        if (status < 0x80 || status >= 0xF0)
            continue;
        // Tested after the filters, so a dropped message cannot cause a false return; events
        // already appended stay.
        if (events.size() == events.capacity())
            return false;
        const int data1 = message.numBytes > 1 ? (message.data[1] & 0x7F) : 0;
        const int data2 = message.numBytes > 2 ? (message.data[2] & 0x7F) : 0;
        // Status 0x93 splits into type 0x90 and channel 3.
        events.emplace_back(ClampTime(message.samplePosition, numFrames), status & 0xF0, 0, status & 0x0F,
                            data1, data2);
    }
    return true;
}

bool IsHostMidiType(EventType type) noexcept
{
    switch (type)
    {
    case EventType::NoteOff:
    case EventType::NoteOn:
    case EventType::PolyPressure:
    case EventType::Controller:
    case EventType::ProgramChange:
    case EventType::ChannelPressure:
    case EventType::PitchBend:
        return true;
    default:
        return false;
    }
}

std::size_t AddHostMidiEvents(const std::vector<Event>& events, int offset, int numFrames,
                              juce::MidiBuffer& midi, std::size_t room)
{
    std::size_t added = 0;
    for (const Event& event : events)
    {
        if (!IsHostMidiType(event.type))
            continue;
        // Channel -1 ("any") and other out-of-range values go out on the first channel.
        const int channel = event.channel >= 0 && event.channel < 16 ? event.channel : 0;
        const auto status = static_cast<juce::uint8>(static_cast<int>(event.type) | channel);
        const juce::uint8 bytes[3] = {status, static_cast<juce::uint8>(event.data1 & 0x7F),
                                      static_cast<juce::uint8>(event.data2 & 0x7F)};
        const bool twoBytes =
            event.type == EventType::ProgramChange || event.type == EventType::ChannelPressure;
        // Clamping precedes the offset: offset 256, 128 frames and time 200 give 256 + 127 = 383.
        const int position = offset + static_cast<int>(ClampTime(event.time, numFrames));
        const int length = twoBytes ? 2 : 3;
        const std::size_t needed = sizeof(int) + sizeof(std::uint16_t) + static_cast<std::size_t>(length);
        // Skips rather than stops, as a later two-byte message may still fit.
        if (static_cast<std::size_t>(midi.data.size()) + needed > room)
            continue;
        if (midi.addEvent(bytes, length, position))
            ++added;
    }
    return added;
}
} // namespace vyr
