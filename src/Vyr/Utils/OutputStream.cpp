/*
 * Serialises integers and arrays on top of the stream's Write, passing its failure on to the
 * caller. Single values follow the stream's byte order, whereas arrays keep their memory order or
 * have each value's bytes reversed, without consulting that setting.
 */
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
// Arrays go out in pieces of this many bytes: byte counts stay within Write's int size, and swapped
// values are prepared in a fixed buffer on the stack rather than in a copy of the whole array.
constexpr int kArrayPieceBytes = 4096;

// Shifts take bytes from the lowest up, so the result does not depend on the host: 0x1234 goes out
// as 34 12 in little-endian order, otherwise as 12 34.
template <typename T> bool WriteOrdered(OutputStream& stream, T value)
{
    unsigned char bytes[sizeof(T)];
    const bool bigEndian = stream.GetByteOrder() != OutputStream::kLittleEndian;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        const auto byte = static_cast<unsigned char>(value >> (8 * i));
        bytes[bigEndian ? sizeof(T) - 1 - i : i] = byte;
    }
    return stream.Write(bytes, sizeof(T));
}
} // namespace

OutputStream::~OutputStream() = default;

bool OutputStream::WriteUInt16(uint16_t value)
{
    return WriteOrdered(*this, value);
}

bool OutputStream::WriteUInt32(uint32_t value)
{
    return WriteOrdered(*this, value);
}

bool OutputStream::WriteInt16Array(const int16_t* data, int count)
{
    return WriteValues(data, count, 2, false);
}

bool OutputStream::WriteInt32Array(const int32_t* data, int count)
{
    return WriteValues(data, count, 4, false);
}

// The floats' four bytes are written as they are, with no conversion to integers.
bool OutputStream::WriteInt32Array(const float* data, int count)
{
    return WriteValues(data, count, 4, false);
}

bool OutputStream::WriteInt16ArraySwapped(const int16_t* data, int count)
{
    return WriteValues(data, count, 2, true);
}

bool OutputStream::WriteInt32ArraySwapped(const int32_t* data, int count)
{
    return WriteValues(data, count, 4, true);
}

bool OutputStream::WriteInt32ArraySwapped(const float* data, int count)
{
    return WriteValues(data, count, 4, true);
}

// A count of 0 succeeds without calling Write, even with a null pointer.
bool OutputStream::WriteValues(const void* data, int count, int valueSize, bool swapped)
{
    if (count < 0 || (count > 0 && data == nullptr))
        return false;
    const auto* source = static_cast<const unsigned char*>(data);
    // Computed in 64 bits, as count times 4 can exceed an int.
    int64_t remaining = static_cast<int64_t>(count) * valueSize;
    while (remaining > 0)
    {
        const int pieceBytes = static_cast<int>(std::min<int64_t>(remaining, kArrayPieceBytes));
        bool ok = false;
        if (swapped)
        {
            unsigned char piece[kArrayPieceBytes];
            std::memcpy(piece, source, static_cast<size_t>(pieceBytes));
            // The piece size is a multiple of 2 and 4, so no value straddles two pieces.
            for (int i = 0; i < pieceBytes; i += valueSize)
                std::reverse(piece + i, piece + i + valueSize);
            ok = Write(piece, pieceBytes);
        }
        else
        {
            ok = Write(source, pieceBytes);
        }
        // Pieces already written stay in the stream after a failure.
        if (!ok)
            return false;
        source += pieceBytes;
        remaining -= pieceBytes;
    }
    return true;
}
} // namespace vyr
