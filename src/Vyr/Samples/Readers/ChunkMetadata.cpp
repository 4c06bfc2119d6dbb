#include "Vyr/Samples/Readers/ChunkMetadata.h"

#include "Vyr/Samples/Readers/ChunkPayload.h"
#include "Vyr/Samples/Readers/RexLibrary.h"
#include "Vyr/Samples/Readers/RexReader.h"
#include "Vyr/Samples/Readers/RiffChunk.h"
#include "Vyr/Samples/Readers/RiffReader.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Utils/InputStream.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
namespace
{
constexpr uint32_t kSmplHeaderBytes = 36;
constexpr uint32_t kSmplLoopBytes = 24;
constexpr uint32_t kBascMinBytes = 18;
constexpr uint32_t kTrnsMinBytes = 77;
constexpr uint32_t kTrnsHeaderBytes = 76;
constexpr uint32_t kTrnsRecordBytes = 24;
constexpr uint32_t kMaxTransients = 50000;
constexpr uint32_t kExtensionBMinBytes = 36;

bool TagIs(const uint8_t (&bytes)[4], const char* tag)
{
    return std::memcmp(bytes, tag, 4) == 0;
}

void SetLoop(SampleInfo& description, SampleLoop::Type type, uint32_t start, uint32_t end)
{
    description.playbackOptions.loop = SampleLoop(type, start, end);
    description.playbackOptions.loopEnabled = true;
}

// A crossfade cannot be longer than the sample; the bound keeps a corrupt length from sizing the tables.
void ApplyCrossfade(SampleInfo& description, uint32_t length, float midpoint, float gain)
{
    SampleLoop& loop = description.playbackOptions.loop;
    loop.crossfadeEnabled = true;
    loop.SetCrossfadeMidpoint(midpoint, true);
    loop.SetCrossfadeMidpointGain(gain, true);
    loop.SetCrossfadeLength(std::min(length, description.frames), true);
}

/** The playback record of this system's own files (the "smpl" extension B and the AIFF "APPL" record),
    from its version on. */
struct PlaybackRecord
{
    uint32_t version = 0;
    uint32_t start = 0;
    uint32_t stop = 0;
    int32_t playDirection = 0;
    int32_t playRelease = 0;
    uint32_t crossfadeOn = 0;
    uint32_t crossfadeLength = 0;
    float midpoint = 0.0f;
    float midpointGain = 0.0f;

    void ReadAfterVersion(ChunkPayload& payload)
    {
        start = payload.ReadU32();
        stop = payload.ReadU32();
        playDirection = payload.ReadI32();
        playRelease = payload.ReadI32();
        if (version >= 2)
            payload.ReadU32();
        crossfadeOn = payload.ReadU32();
        crossfadeLength = payload.ReadU32();
        midpoint = payload.ReadF32();
        midpointGain = payload.ReadF32();
    }

    void ApplyTo(SampleInfo& description) const
    {
        SamplePlaybackOptions& options = description.playbackOptions;
        options.start = start;
        options.stop = static_cast<int32_t>(std::min<uint32_t>({stop, description.frames, INT32_MAX}));
        options.playDirection = playDirection;
        options.playRelease = playRelease;
        if (options.loopEnabled)
        {
            options.loop.crossfadeEnabled = crossfadeOn != 0;
            if (crossfadeOn != 0)
                ApplyCrossfade(description, crossfadeLength, midpoint, midpointGain);
        }
    }
};

struct SmplLoop
{
    int32_t type = 0;
    int32_t start = 0;
    int32_t end = 0;
};

void ApplyExtensionA(ChunkPayload& payload, uint64_t samplerBytes, int32_t loopCount, const SmplLoop& first,
                     SampleInfo& description)
{
    uint32_t length = 0;
    float midpoint = 0.0f;
    float gain = 0.0f;
    if (samplerBytes >= 16)
    {
        payload.ReadU32();
        length = payload.ReadU32();
        midpoint = payload.ReadF32();
        gain = payload.ReadF32();
        if (samplerBytes >= 20)
            description.playbackOptions.start = payload.ReadU32();
    }
    if (loopCount < 1)
        return;
    SampleLoop::Type type = SampleLoop::Forward;
    bool crossfade = false;
    switch (first.type)
    {
    case 32:
    case 39:
        type = SampleLoop::OneShot;
        break;
    case 34:
        type = SampleLoop::Alternate;
        break;
    case 35:
        description.playbackOptions.playDirection = 1;
        return;
    case 36:
    case 40:
        description.playbackOptions.playRelease = 0;
        break;
    case 37:
        crossfade = true;
        break;
    case 38:
        type = SampleLoop::Alternate;
        crossfade = true;
        break;
    case 41:
    case 42:
        type = SampleLoop::Alternate;
        description.playbackOptions.playRelease = 0;
        break;
    default:
        break;
    }
    SetLoop(description, type, static_cast<uint32_t>(first.start), static_cast<uint32_t>(first.end));
    if (crossfade && samplerBytes >= 16)
        ApplyCrossfade(description, length, midpoint, gain);
}

void ParseBasc(ChunkPayload& payload, SampleInfo& description)
{
    if (payload.GetRemaining() < kBascMinBytes)
        return;
    payload.Skip(6);
    const uint16_t beatCount = payload.ReadU16();
    payload.ReadU16(); // root note
    payload.ReadU16(); // scale type
    const uint16_t numerator = payload.ReadU16();
    const uint16_t denominator = payload.ReadU16();
    if (beatCount != 0 && numerator != 0)
        description.SetMusicalLength(static_cast<uint16_t>(beatCount / numerator),
                                     static_cast<uint16_t>(beatCount % numerator), numerator, denominator);
}

void ParseTrns(ChunkPayload& payload, SampleInfo& description)
{
    const uint64_t available = payload.GetRemaining();
    if (available < kTrnsMinBytes)
        return;
    payload.Skip(72);
    const uint32_t count = payload.ReadU32();
    if (count < 1 || count > kMaxTransients ||
        available - kTrnsHeaderBytes < uint64_t{kTrnsRecordBytes} * count)
        return;
    std::vector<uint32_t> markers;
    markers.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t record[kTrnsRecordBytes];
        if (!payload.ReadBytes(record, sizeof record))
            return;
        markers.push_back(static_cast<uint32_t>(record[4]) << 24 | static_cast<uint32_t>(record[5]) << 16 |
                          static_cast<uint32_t>(record[6]) << 8 | record[7]);
    }
    if (!markers.empty())
        description.markers = std::move(markers);
}

void ParseClm(ChunkPayload& payload, SampleInfo& description)
{
    const std::vector<uint8_t> bytes = payload.ReadRest();
    description.comment = bytes.empty() ? String("")
                                        : String(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<uint32_t>(bytes.size()), true);
}

bool IsBigEndian(const InputStream& stream)
{
    return stream.GetByteOrder() != InputStream::kLittleEndian;
}
} // namespace

void ParseSmplChunk(InputStream& stream, SampleInfo& description, bool skipStandardLoop, uint64_t payloadSize)
{
    ChunkPayload payload(stream, payloadSize, IsBigEndian(stream));
    uint8_t manufacturer[4] = {};
    uint8_t product[4] = {};
    payload.ReadBytes(manufacturer, 4);
    payload.ReadBytes(product, 4);
    payload.Skip(20);
    const int32_t loopCount = payload.ReadI32();
    uint64_t samplerBytes = payload.ReadU32();
    if (!payload.IsIntact())
        return;
    // A loop list the chunk cannot hold (negative or huge counts) makes the chunk unreadable: ignore it.
    if (loopCount < 0 || uint64_t{kSmplLoopBytes} * static_cast<uint32_t>(loopCount) > payload.GetRemaining())
        return;
    SmplLoop first;
    if (loopCount >= 1)
    {
        payload.ReadU32(); // cue id
        first.type = payload.ReadI32();
        first.start = payload.ReadI32();
        first.end = payload.ReadI32();
        payload.Skip(8);
        payload.Skip(uint64_t{kSmplLoopBytes} * static_cast<uint32_t>(loopCount - 1));
    }

    if (!skipStandardLoop && loopCount >= 1 && first.start >= 0 && first.end >= 0)
    {
        const SampleLoop::Type type = first.type == 1 ? SampleLoop::Alternate : SampleLoop::Forward;
        const uint64_t end =
            std::min<uint64_t>(uint64_t{static_cast<uint32_t>(first.end)} + 1, description.frames);
        SetLoop(description, type, static_cast<uint32_t>(first.start), static_cast<uint32_t>(end));
    }

    samplerBytes = std::min(samplerBytes, payload.GetRemaining());
    if (samplerBytes == 0)
        return;
    const bool extensionA = (TagIs(manufacturer, "VYR ") && TagIs(product, "Hvc5")) ||
                            (TagIs(manufacturer, " RYV") && TagIs(product, "5cvH"));
    const bool extensionB = TagIs(manufacturer, "VSB ") && TagIs(product, "VYR ");
    // The extensions are little-endian whatever the container.
    ChunkPayload sampler(stream, samplerBytes, false);
    if (extensionA)
    {
        ApplyExtensionA(sampler, samplerBytes, loopCount, first, description);
    }
    else if (extensionB && samplerBytes >= 5)
    {
        PlaybackRecord record;
        record.version = sampler.ReadU32();
        if (record.version == 0 || samplerBytes < kExtensionBMinBytes)
            return;
        record.ReadAfterVersion(sampler);
        record.ApplyTo(description);
    }
}

void ParseInstChunk(InputStream& stream, SampleInfo& description, uint64_t payloadSize)
{
    ChunkPayload payload(stream, payloadSize, false);
    uint8_t bytes[7] = {};
    if (!payload.ReadBytes(bytes, sizeof bytes))
        return;
    description.rootKey = bytes[0];
    description.fineTune = static_cast<int8_t>(bytes[1]);
    description.lowKey = bytes[3];
    description.highKey = bytes[4];
    description.lowVelocity = bytes[5];
    description.highVelocity = bytes[6];
}

void ParseApplChunk(InputStream& stream, SampleInfo& description, bool& rexDone, uint64_t payloadSize)
{
    ChunkPayload payload(stream, payloadSize, IsBigEndian(stream));
    uint8_t signature[4] = {};
    if (!payload.ReadBytes(signature, 4))
        return;
    if (TagIs(signature, "VYR "))
    {
        PlaybackRecord record;
        record.version = payload.ReadU32();
        record.ReadAfterVersion(payload);
        record.ApplyTo(description);
    }
    else if (TagIs(signature, "Hvc5"))
    {
        uint8_t tag[4] = {};
        payload.ReadBytes(tag, 4);
        if (TagIs(tag, "xFad"))
        {
            description.playbackOptions.start = payload.ReadU32();
            for (int i = 0; i < 4; ++i)
                payload.ReadU32();
        }
    }
    else if ((TagIs(signature, "REX ") || TagIs(signature, "ReCy")) && !rexDone && RexLibrary::IsAvailable())
    {
        rexDone = true;
        const int64_t position = stream.GetPosition();
        stream.Seek(0);
        try
        {
            RexReader rex(Path(description.sourcePath), &stream, 0, false);
            const SampleInfo loop = rex.ReadInfo();
            description.SetMusicalLength(loop.bars, loop.beats, loop.beatsPerBar, loop.beatUnit);
            description.markers = loop.markers;
        }
        catch (const SampleException&)
        {
            // Embedded loop data that the library refuses adds nothing; the file itself still reads.
        }
        stream.Seek(static_cast<uint64_t>(std::max<int64_t>(position, 0)));
    }
}

void ParseBascChunk(InputStream& stream, SampleInfo& description, uint64_t payloadSize)
{
    ChunkPayload payload(stream, payloadSize, true);
    ParseBasc(payload, description);
}

void ParseTrnsChunk(InputStream& stream, SampleInfo& description, uint64_t payloadSize)
{
    ChunkPayload payload(stream, payloadSize, true);
    ParseTrns(payload, description);
}

void ParseAcidChunk(InputStream& stream, SampleInfo& description, uint64_t payloadSize,
                    bool zeroMeterCountsAsFour)
{
    // Little-endian also inside AIFF files.
    ChunkPayload payload(stream, payloadSize, false);
    const uint32_t flags = payload.ReadU32();
    const uint16_t rootNote = payload.ReadU16();
    payload.ReadU16();
    payload.ReadU32();
    const int64_t beatCount = static_cast<int32_t>(payload.ReadU32());
    int64_t denominator = static_cast<int16_t>(payload.ReadU16());
    int64_t numerator = static_cast<int16_t>(payload.ReadU16());
    const float tempo = payload.ReadF32();
    if (!payload.IsIntact())
        return;
    if (zeroMeterCountsAsFour && beatCount != 0)
    {
        numerator = numerator == 0 ? 4 : numerator;
        denominator = denominator == 0 ? 4 : denominator;
    }
    if (beatCount != 0 && numerator != 0)
        description.SetMusicalLength(
            static_cast<uint32_t>(beatCount / numerator), static_cast<uint32_t>(beatCount % numerator),
            static_cast<uint32_t>(numerator), static_cast<uint32_t>(denominator));
    description.tempo = tempo;
    if ((flags & 2u) != 0)
        description.rootKey = static_cast<uint8_t>(rootNote);
    if ((flags & 1u) == 0)
        SetLoop(description, SampleLoop::Forward, 0, description.frames);
}

void ReadRiffMetadata(SampleReader& reader, SampleInfo& description, bool skipStandardLoop)
{
    InputStream* stream = reader.GetStream();
    if (stream == nullptr)
        return;
    const int64_t remembered = stream->GetPosition();
    RiffReader chunks(stream, reader.GetStartOffset());
    bool zaviSeen = false;
    bool lupexSeen = false;
    bool lupexFirst = false;
    bool trnsSeen = false;
    bool bascSeen = false;
    bool rexDone = false;
    if (chunks.Open(true))
    {
        chunks.Descend();
        while (chunks.Next(true))
        {
            const uint32_t id = chunks.id;
            InputStream& data = *chunks.GetDataStream();
            const uint64_t size = chunks.GetAvailableSize();
            const bool bigEndian = IsBigEndian(data);
            if (id == ChunkId("Zavi") && !zaviSeen)
            {
                zaviSeen = true;
                ChunkPayload payload(data, size, bigEndian);
                description.zaviChunk = payload.ReadRest();
            }
            else if ((id == ChunkId("Lupx") || id == ChunkId("Qorv")) && !lupexSeen)
            {
                lupexSeen = true;
                lupexFirst = !zaviSeen;
                ChunkPayload payload(data, size, bigEndian);
                description.SetLupexChunk(payload.ReadRest());
            }
            else if (description.format == SampleInfo::FormatAiff)
            {
                ChunkPayload payload(data, size, bigEndian);
                if (id == ChunkId("trns") && !trnsSeen)
                {
                    trnsSeen = true;
                    ParseTrns(payload, description);
                }
                else if (id == ChunkId("basc") && !bascSeen)
                {
                    bascSeen = true;
                    ParseBasc(payload, description);
                }
                else if (id == ChunkId("APPL"))
                {
                    ParseApplChunk(data, description, rexDone, size);
                }
            }
            else if (description.format == SampleInfo::FormatWav)
            {
                if (id == ChunkId("inst"))
                    ParseInstChunk(data, description, size);
                else if (id == ChunkId("smpl"))
                    ParseSmplChunk(data, description, skipStandardLoop, size);
                else if (id == ChunkId("clm "))
                {
                    ChunkPayload payload(data, size, bigEndian);
                    ParseClm(payload, description);
                }
            }
        }
    }
    description.lupexFirst = lupexFirst;
    stream->Seek(static_cast<uint64_t>(std::max<int64_t>(remembered, 0)));
}

void ReadAcidMetadata(SampleReader& reader, SampleInfo& description)
{
    InputStream* stream = reader.GetStream();
    if (stream == nullptr)
        return;
    stream->Seek(reader.GetStartOffset());
    RiffReader chunks(stream, reader.GetStartOffset());
    if (!chunks.Open(true))
        return;
    chunks.Descend();
    while (chunks.Next(true))
    {
        if (chunks.id != ChunkId("acid"))
            continue;
        ParseAcidChunk(*chunks.GetDataStream(), description, chunks.GetAvailableSize(), false);
    }
}
} // namespace vyr
