/*
 * Packs XML text into a framed, compressed block of bytes and turns such a block, or plain XML,
 * back into text. Encoding compresses first and fills in the header afterwards. Decoding looks for
 * plain XML, then checks the header field by field, and only then hands the payload to zlib, so a
 * bad header is refused before any inflating. Nothing is kept between calls; the limit and the
 * header values come from the class's constants, which both directions share.
 */
#include "Vyr/Plugin/PluginStateCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vyr
{
namespace
{
/** Inflation output grows by at most this much at a time, so a bomb stops near the cap. */
constexpr std::size_t kInflateChunk = std::size_t{256} << 10;

// Shifting the value instead of copying its memory gives the same bytes on any processor: 258
// (0x0102) becomes 02 01 00 00.
void PutLittleEndian32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian32(const std::uint8_t* in)
{
    std::uint32_t value = 0;
    // The cast comes before the shift because a byte would otherwise widen to a signed int, and 24
    // places could reach its sign bit.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

/** Where plain XML text starts: after a UTF-8 byte-order mark and white space; size when it is not XML. */
std::size_t FindPlainXml(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t at = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        at = 3;
    while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at < size && bytes[at] == '<' ? at : size;
}

bool Inflate(const std::uint8_t* compressed, std::size_t size, std::string& xml, String& error)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
    {
        error = "The plug-in state could not be decompressed";
        return false;
    }
    stream.next_in = const_cast<Bytef*>(compressed);
    stream.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    while (result != Z_STREAM_END)
    {
        if (xml.size() >= PluginStateCodec::kMaxXmlBytes)
        {
            error = String("The plug-in state is larger than %1 MB when decompressed")
                        .Arg(static_cast<int>(PluginStateCodec::kMaxXmlBytes >> 20));
            break;
        }
        const std::size_t used = xml.size();
        // Never zero, as the check above has already stopped at the cap. The output pointer below
        // is set anew each round because resizing may move the string's storage.
        const std::size_t room = std::min(kInflateChunk, PluginStateCodec::kMaxXmlBytes - used);
        xml.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef*>(xml.data() + used);
        stream.avail_out = static_cast<uInt>(room);
        // A full output buffer is no error even with no input left, since zlib may still hold text
        // to deliver; the next round fetches it.
        result = inflate(&stream, Z_NO_FLUSH);
        // Cuts the text to what zlib produced: with 262144 bytes of room and 262000 left over, 144
        // stay.
        xml.resize(used + (room - stream.avail_out));
        if (result == Z_STREAM_END)
            break;
        // Input used up without the stream's end, or damaged data: the state was cut short or corrupted.
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0))
        {
            error = "The plug-in state is damaged (its compressed data is incomplete or corrupt)";
            break;
        }
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
    {
        xml.clear();
        return false;
    }
    return true;
}
} // namespace

std::vector<std::uint8_t> PluginStateCodec::Encode(const std::string& xml)
{
    if (xml.size() > kMaxXmlBytes)
        return {};
    // zlib reads this as the room available and overwrites it with the compressed size, which the
    // header and the final trim rely on. A payload of 500 bytes gives 512 in all.
    uLongf bound = compressBound(static_cast<uLong>(xml.size()));
    std::vector<std::uint8_t> out(kHeaderSize + bound);
    if (compress2(out.data() + kHeaderSize, &bound, reinterpret_cast<const Bytef*>(xml.data()),
                  static_cast<uLong>(xml.size()), Z_DEFAULT_COMPRESSION) != Z_OK ||
        bound > std::numeric_limits<std::uint32_t>::max())
        return {};
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    PutLittleEndian32(out.data() + 4, kVersion);
    PutLittleEndian32(out.data() + 8, static_cast<std::uint32_t>(bound));
    out.resize(kHeaderSize + bound);
    return out;
}

bool PluginStateCodec::Decode(const void* data, std::size_t size, std::string& xml, String& error)
{
    xml.clear();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes == nullptr || size == 0)
    {
        error = "The plug-in state is empty";
        return false;
    }

    // Framed data begins with 'V', not with '<' or white space, so this test can't mistake it for
    // XML.
    const std::size_t xmlStart = FindPlainXml(bytes, size);
    if (xmlStart < size)
    {
        if (size - xmlStart > kMaxXmlBytes)
        {
            error =
                String("The plug-in state is larger than %1 MB").Arg(static_cast<int>(kMaxXmlBytes >> 20));
            return false;
        }
        xml.assign(reinterpret_cast<const char*>(bytes + xmlStart), size - xmlStart);
        return true;
    }

    if (size < kHeaderSize)
    {
        error = "The plug-in state is damaged (it is shorter than its header)";
        return false;
    }
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0)
    {
        error = "The plug-in state is not a state of this plug-in";
        return false;
    }
    const std::uint32_t version = GetLittleEndian32(bytes + 4);
    if (version != kVersion)
    {
        error = String("The plug-in state has version %1, which this version of the plug-in cannot read")
                    .Arg(static_cast<unsigned int>(version));
        return false;
    }
    const std::uint32_t length = GetLittleEndian32(bytes + 8);
    // The subtraction can't wrap, since shorter input was refused above. With 100 bytes present, a
    // length of 88 passes and 89 is refused; bytes beyond the announced length are ignored.
    if (length == 0 || length > size - kHeaderSize)
    {
        error = String("The plug-in state is damaged (it announces %1 bytes of data but holds %2)")
                    .Arg(static_cast<unsigned int>(length))
                    .Arg(static_cast<unsigned long>(size - kHeaderSize));
        return false;
    }
    return Inflate(bytes + kHeaderSize, length, xml, error);
}
} // namespace vyr
