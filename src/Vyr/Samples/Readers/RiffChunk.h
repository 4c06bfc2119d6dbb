#pragma once

#include <cstdint>

namespace vyr
{
/** A chunk identifier as its four bytes lie in the file, first character in the lowest byte (the value a
    memcpy of the bytes gives on the little-endian machines the engine runs on). */
constexpr uint32_t ChunkId(const char (&text)[5]) noexcept
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

/** Where one chunk of a RIFF-family file lies. For "LIST" chunks and containers the id is the 4-byte type
    after the header, the data position follows that type and the size does not count it. */
class RiffChunk
{
  public:
    enum Kind : int32_t
    {
        Plain = 0,
        List = 1,
        Container = 2,
    };

    virtual ~RiffChunk() = default;

    int32_t kind = Plain;
    uint64_t headerPosition = 0;
    uint64_t dataPosition = 0;
    uint32_t id = 0;
    uint32_t size = 0;
};
} // namespace vyr
