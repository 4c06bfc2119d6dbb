#include "Vyr/Utils/InputStream.h"

namespace vyr
{
namespace
{
// Text is gathered in chunks of this size, each turned into a string and appended, so no reader ever holds
// more than one chunk besides its result.
constexpr int kTextChunkSize = 256;

class TextChunk
{
  public:
    /** Stores one byte; appends the chunk to result when it fills up. */
    void Add(char c, String& result)
    {
        bytes_[count_++] = c;
        if (count_ == kTextChunkSize)
            AppendTo(result);
    }

    /** Appends what is collected (cut at its first NUL) and starts a new chunk. */
    void AppendTo(String& result)
    {
        if (count_ > 0)
            result += String(bytes_, static_cast<uint32_t>(count_), true);
        count_ = 0;
    }

  private:
    char bytes_[kTextChunkSize];
    int count_ = 0;
};

template <typename T> bool ReadOrdered(InputStream& stream, T& value)
{
    unsigned char bytes[sizeof(T)];
    if (stream.Read(bytes, sizeof(T)) != static_cast<int>(sizeof(T)))
        return false;
    T result = 0;
    const bool bigEndian = stream.GetByteOrder() != InputStream::kLittleEndian;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        const size_t byteIndex = bigEndian ? i : sizeof(T) - 1 - i;
        result = static_cast<T>((result << 8) | bytes[byteIndex]);
    }
    value = result;
    return true;
}
} // namespace

InputStream::~InputStream() = default;

String InputStream::ReadLine()
{
    String result;
    TextChunk chunk;
    while (!IsExhausted())
    {
        char c = 0;
        if (Read(&c, 1) != 1)
            break;
        const int64_t afterByte = GetPosition();
        if (c == '\n')
            break;
        if (c == '\r')
        {
            // CR LF is one line end; a lone CR ends the line too, and the byte after it is given back.
            char next = 0;
            if (Read(&next, 1) == 1 && next != '\n')
                Seek(static_cast<uint64_t>(afterByte));
            break;
        }
        chunk.Add(c, result);
    }
    chunk.AppendTo(result);
    return result;
}

String InputStream::ReadString()
{
    String result;
    TextChunk chunk;
    while (!IsExhausted())
    {
        char c = 0;
        if (Read(&c, 1) != 1 || c == '\0')
            break;
        chunk.Add(c, result);
    }
    chunk.AppendTo(result);
    return result;
}

String InputStream::ReadEntireStreamAsString()
{
    String result;
    while (!IsExhausted())
    {
        char bytes[kTextChunkSize];
        const int count = Read(bytes, kTextChunkSize);
        if (count <= 0 || count > kTextChunkSize)
            break;
        result += String(bytes, static_cast<uint32_t>(count), true);
    }
    return result;
}

bool InputStream::ReadUInt16(uint16_t& value)
{
    return ReadOrdered(*this, value);
}

bool InputStream::ReadUInt32(uint32_t& value)
{
    return ReadOrdered(*this, value);
}
} // namespace vyr
