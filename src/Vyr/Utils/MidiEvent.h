#pragma once

#include <cstdint>
#include <vector>

namespace vyr
{
/** One channel message of a standard MIDI file, at an absolute time in ticks from the start of its track.
    Kept at 16 bytes: sequences that scripts build hold many of them. Any thread. */
struct MidiEvent
{
    int64_t timestamp = 0;
    /** High nibble the message type (8 to E), low nibble the channel. */
    uint8_t status = 0;
    uint8_t byte1 = 0;
    /** 0 for messages with one data byte. */
    uint8_t byte2 = 0;

    MidiEvent() = default;
    /** Data bytes are masked to 7 bits; the status byte is kept as given. */
    MidiEvent(int64_t time, uint8_t statusByte, uint8_t data1, uint8_t data2)
        : timestamp(time), status(statusByte), byte1(data1 & 0x7F), byte2(data2 & 0x7F)
    {
    }

    /** Status from the message type's high nibble and the channel's low nibble; data masked to 7 bits. */
    void Set(int64_t time, int channel, int messageType, int data1, int data2)
    {
        timestamp = time;
        status = static_cast<uint8_t>((messageType & 0xF0) | (channel & 0x0F));
        byte1 = static_cast<uint8_t>(data1 & 0x7F);
        byte2 = static_cast<uint8_t>(data2 & 0x7F);
    }

    bool IsNoteOn() const noexcept { return (status & 0xF0) == 0x90 && byte2 != 0; }
    /** A note-on of velocity 0 is a note-off too. */
    bool IsNoteOff() const noexcept
    {
        return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && byte2 == 0);
    }
    int GetByte1() const noexcept { return byte1; }
    int GetByte2() const noexcept { return byte2; }

    bool operator==(const MidiEvent&) const = default;
};

static_assert(sizeof(MidiEvent) == 16);

/** The events of one track, ordered by timestamp. */
using MidiEventList = std::vector<MidiEvent>;
} // namespace vyr
