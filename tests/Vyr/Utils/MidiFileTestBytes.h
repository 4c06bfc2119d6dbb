#pragma once

// Builds standard MIDI files byte by byte for the MIDI tests, and runs engine streams over memory.

#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test
{
using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline void AppendBigEndian(Bytes& to, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes MidiHeader(uint16_t format, uint16_t trackCount, uint16_t division, uint32_t length = 6)
{
    Bytes bytes = {'M', 'T', 'h', 'd'};
    AppendBigEndian(bytes, length, 4);
    AppendBigEndian(bytes, format, 2);
    AppendBigEndian(bytes, trackCount, 2);
    AppendBigEndian(bytes, division, 2);
    return bytes;
}

/** A chunk with its true length; the body is written as given (add the end-of-track event yourself). */
inline Bytes Chunk(const Bytes& body, const char* id = "MTrk")
{
    Bytes bytes(id, id + 4);
    AppendBigEndian(bytes, static_cast<uint32_t>(body.size()), 4);
    Append(bytes, body);
    return bytes;
}

inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

inline Bytes MidiFile(uint16_t format, uint16_t division, std::initializer_list<Bytes> trackBodies)
{
    Bytes file = MidiHeader(format, static_cast<uint16_t>(trackBodies.size()), division);
    for (const Bytes& body : trackBodies)
        Append(file, Chunk(body));
    return file;
}

/** An engine stream over a private copy of the bytes. */
inline std::unique_ptr<DefaultInputStream> ReadFrom(const Bytes& bytes)
{
    return std::make_unique<DefaultInputStream>(new juce::MemoryInputStream(bytes.data(), bytes.size(), true),
                                                true);
}

/** An engine stream into memory; Written() returns what arrived. */
class MemoryOutput
{
  public:
    DefaultOutputStream& Stream() { return stream_; }
    Bytes Written() const
    {
        const auto* data = static_cast<const uint8_t*>(memory_.getData());
        return Bytes(data, data + memory_.getDataSize());
    }

  private:
    juce::MemoryOutputStream memory_;
    DefaultOutputStream stream_{&memory_, false};
};
} // namespace vyr::test
