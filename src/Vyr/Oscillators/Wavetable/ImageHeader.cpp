#include "Vyr/Oscillators/Wavetable/ImageHeader.h"

#include <cstring>

namespace vyr
{
namespace
{
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
/** Signature, chunk length and type, width and height. */
constexpr std::size_t kPngHeaderBytes = 24;

constexpr std::uint8_t kJpegMarker = 0xff;
constexpr std::uint8_t kStartOfImage = 0xd8;
constexpr std::uint8_t kEndOfImage = 0xd9;
constexpr std::uint8_t kStartOfScan = 0xda;
constexpr std::uint8_t kTemporary = 0x01;
constexpr std::uint8_t kFirstRestart = 0xd0;
constexpr std::uint8_t kLastRestart = 0xd7;

std::uint32_t BigEndian32(const std::uint8_t* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

std::uint32_t BigEndian16(const std::uint8_t* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 8) | bytes[1];
}

/** The frame headers: C0 to CF but for the Huffman (C4), arithmetic-conditioning (CC) and reserved (C8)
    tables. */
bool IsStartOfFrame(std::uint8_t marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<ImageHeader> ReadPngHeader(const std::uint8_t* data, std::size_t size)
{
    if (size < kPngHeaderBytes || std::memcmp(data + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return ImageHeader{ImageKind::Png, BigEndian32(data + 16), BigEndian32(data + 20)};
}

std::optional<ImageHeader> ReadJpegHeader(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 2;
    while (at < size)
    {
        // Anything up to the next marker is skipped, and so are the fill bytes in front of it.
        while (at < size && data[at] != kJpegMarker)
            ++at;
        while (at < size && data[at] == kJpegMarker)
            ++at;
        if (at >= size)
            return std::nullopt;
        const std::uint8_t marker = data[at++];
        if (marker == 0 || marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart))
            continue; // a stuffed zero or a marker without a segment
        if (marker == kStartOfImage || marker == kEndOfImage || marker == kStartOfScan)
            return std::nullopt;
        if (at + 2 > size)
            return std::nullopt;
        const std::uint32_t length = BigEndian16(data + at);
        if (length < 2)
            return std::nullopt;
        if (IsStartOfFrame(marker))
        {
            // Length, precision, height, width.
            if (length < 7 || at + 7 > size)
                return std::nullopt;
            return ImageHeader{ImageKind::Jpeg, BigEndian16(data + at + 5), BigEndian16(data + at + 3)};
        }
        at += length;
    }
    return std::nullopt;
}
} // namespace

std::optional<ImageHeader> ReadImageHeader(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr)
        return std::nullopt;
    if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0)
        return ReadPngHeader(data, size);
    if (size >= 2 && data[0] == kJpegMarker && data[1] == kStartOfImage)
        return ReadJpegHeader(data, size);
    return std::nullopt;
}
} // namespace vyr
