#include "Vyr/Utils/MidiFileReader.h"

#include "Vyr/Utils/InputStream.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
// "MTrk" and its length: the least a track chunk takes, so a stream of known length cannot hold more
// chunks than its remaining bytes over this.
constexpr int64_t kMinTrackChunkBytes = 8;
// The standard encoding allows four bytes (28 bits); a longer number is corrupt and must not run on.
constexpr int kMaxVariableLengthBytes = 4;
// Skipped data (texts, system exclusive) is read into this fixed buffer and dropped, never allocated.
constexpr int kSkipBufferBytes = 256;

bool IsTwoDataByteStatus(uint8_t status)
{
    return (status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF);
}

bool IsOneDataByteStatus(uint8_t status)
{
    return status >= 0xC0 && status <= 0xDF;
}
} // namespace

bool MidiFileReader::IsMidiFile(InputStream& stream)
{
    static constexpr unsigned char kSignature[8] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    unsigned char bytes[8];
    return stream.Read(bytes, 8) == 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

void MidiFileReader::ReadTracks(std::vector<MidiEventList>& tracks, MidiFileInfo& info)
{
    int64_t trackCount = ReadHeader(info);
    const int64_t length = stream_.GetLength();
    if (length >= 0)
    {
        const int64_t remaining = std::max<int64_t>(0, length - stream_.GetPosition());
        trackCount = std::min(trackCount, remaining / kMinTrackChunkBytes);
    }
    tracks.resize(static_cast<size_t>(trackCount));
    for (auto& track : tracks)
    {
        if (stream_.IsExhausted())
            break;
        ReadTrack(track);
    }
}

void MidiFileReader::ReadAll(MidiEventList& events, MidiFileInfo& info)
{
    ReadHeader(info);
    while (!stream_.IsExhausted())
        ReadTrack(events);
}

void MidiFileReader::ReadTrack(MidiEventList& events)
{
    ReadChunkId("MTrk");
    // The chunk length is not trusted: the track runs to its end-of-track event or the end of the stream.
    ReadUInt32();
    if (stream_.IsExhausted())
        return;

    int64_t time = 0;
    uint8_t runningStatus = 0;
    for (;;)
    {
        time += ReadVariableLength();
        const uint8_t lead = ReadByte();
        if (IsTwoDataByteStatus(lead))
        {
            const uint8_t data1 = ReadByte();
            const uint8_t data2 = ReadByte();
            events.emplace_back(time, lead, data1, data2);
            runningStatus = lead;
        }
        else if (IsOneDataByteStatus(lead))
        {
            events.emplace_back(time, lead, ReadByte(), uint8_t(0));
            runningStatus = lead;
        }
        else if (lead == 0xFF)
        {
            runningStatus = 0;
            if (SkipMetaEvent())
                return;
        }
        else if (lead == 0xF0 || lead == 0xF7)
        {
            runningStatus = 0;
            SkipBytes(ReadVariableLength());
        }
        else
        {
            // A data byte: the message repeats the running status (status 0 when there is none).
            const uint8_t data2 = IsTwoDataByteStatus(runningStatus) ? ReadByte() : uint8_t(0);
            events.emplace_back(time, runningStatus, lead, data2);
        }
        if (stream_.IsExhausted())
            return;
    }
}

int MidiFileReader::ReadHeader(MidiFileInfo& info)
{
    ReadChunkId("MThd");
    if (ReadUInt32() != 6)
        throw MidiFileError();
    const uint16_t format = ReadUInt16();
    const uint16_t trackCount = ReadUInt16();
    const uint16_t division = ReadUInt16();
    info.format = format;
    info.division = division;
    return trackCount;
}

bool MidiFileReader::SkipMetaEvent()
{
    const uint8_t type = ReadByte();
    switch (type)
    {
    case 0x00: // sequence number
    case 0x59: // key signature
        ExpectFixedLength(2);
        return false;
    case 0x20: // channel prefix: the length is not checked, one byte follows
        ReadVariableLength();
        SkipBytes(1);
        return false;
    case 0x2F: // end of track
        ReadByte();
        return true;
    case 0x51: // tempo
        ExpectFixedLength(3);
        return false;
    case 0x54: // SMPTE offset
        ExpectFixedLength(5);
        return false;
    case 0x58: // time signature
        ExpectFixedLength(4);
        return false;
    case 0x7F: // sequencer specific
        SkipBytes(ReadVariableLength());
        return false;
    default:
        if (type >= 0x01 && type <= 0x09) // texts
            SkipBytes(ReadVariableLength());
        else
            SkipBytes(ReadByte());
        return false;
    }
}

void MidiFileReader::ExpectFixedLength(uint8_t length)
{
    if (ReadByte() != length)
        throw MidiFileError();
    SkipBytes(length);
}

uint8_t MidiFileReader::ReadByte()
{
    uint8_t byte = 0;
    if (stream_.Read(&byte, 1) != 1)
        throw MidiFileError();
    return byte;
}

uint16_t MidiFileReader::ReadUInt16()
{
    const uint8_t high = ReadByte();
    return static_cast<uint16_t>((high << 8) | ReadByte());
}

uint32_t MidiFileReader::ReadUInt32()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | ReadByte();
    return value;
}

uint32_t MidiFileReader::ReadVariableLength()
{
    uint32_t value = 0;
    for (int i = 0; i < kMaxVariableLengthBytes; ++i)
    {
        const uint8_t byte = ReadByte();
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80) == 0)
            return value;
    }
    throw MidiFileError();
}

void MidiFileReader::ReadChunkId(const char (&expected)[5])
{
    char id[4];
    if (stream_.Read(id, 4) != 4 || std::memcmp(id, expected, 4) != 0)
        throw MidiFileError();
}

void MidiFileReader::SkipBytes(uint32_t count)
{
    unsigned char scratch[kSkipBufferBytes];
    while (count > 0)
    {
        const int piece = static_cast<int>(std::min<uint32_t>(count, kSkipBufferBytes));
        if (stream_.Read(scratch, piece) != piece)
            throw MidiFileError();
        count -= static_cast<uint32_t>(piece);
    }
}
} // namespace vyr
