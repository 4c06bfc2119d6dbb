/*
 * Writes a little-endian RIFF/WAVE file in which the describing chunks come before the sound data.
 * WriteHeader opens one chunk after the other through chunks_ and leaves "data" open as the last;
 * WriteValues then fills it from dataPosition_, and Finish closes it. For each chunk stream_ is
 * switched to the payload stream that chunks_ offers, while fileStream_ keeps the file's own. A
 * failed write does not stop the work but shows in IsGood().
 */
#include "Vyr/Samples/Writers/WavWriter.h"

#include "Vyr/Samples/Readers/RiffWriter.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Utils/OutputStream.h"

#include <cmath>
#include <cstring>

namespace vyr
{
namespace
{
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// Ten words of four bytes from PlaybackRecordWords. It must change with that record, as
// WriteSampler stores it as the record's length.
constexpr uint32_t kSamplerDataBytes = 40;

// One bit per speaker, as many bits as channels: 5 gives 0x37, which is 0x3F without the
// low-frequency bit 0x8. Other counts, mono among them, get 0, which assigns no speakers.
uint32_t ChannelMask(uint32_t channels) noexcept
{
    switch (channels)
    {
    case 2:
        return 0x3;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x637;
    case 8:
        return 0x63F;
    default:
        return 0;
    }
}

/** The loop type as the sampler chunk stores it; types beyond alternate sit above the standard's range. */
uint32_t StoredLoopType(int32_t type) noexcept
{
    if (type == 0 || type == 1)
        return static_cast<uint32_t>(type);
    // Type 2 becomes 34, since a stored 2 would mean a backward loop to other readers.
    return static_cast<uint32_t>(type + 32);
}
} // namespace

WavWriter::WavWriter(OutputStream* stream, uint64_t startPosition, bool writeSamplerChunk)
    : SampleWriter(KindWav, stream, startPosition), writeSamplerChunk_(writeSamplerChunk), fileStream_(stream)
{
}

WavWriter::~WavWriter() = default;

void WavWriter::TakeDataStream()
{
    // Needed after each Descend or Next and before the chunk's first write, as stream_ is
    // otherwise still the one taken for the chunk before. A null payload leaves stream_ unchanged.
    OutputStream* payload = chunks_->GetDataStream();
    if (payload != nullptr)
        stream_ = payload;
}

void WavWriter::U8(uint8_t value)
{
    NoteResult(stream_->Write(&value, 1));
}
void WavWriter::U16(uint16_t value)
{
    NoteResult(stream_->WriteUInt16(value));
}
void WavWriter::U32(uint32_t value)
{
    NoteResult(stream_->WriteUInt32(value));
}
void WavWriter::F32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
}

void WavWriter::WriteHeader(const SampleInfo& description)
{
    // On a second call stream_ is still a payload stream of the RiffWriter replaced below, so the
    // new one has to start from the file's stream.
    stream_ = fileStream_;
    chunks_ = std::make_unique<RiffWriter>(stream_, startPosition_);
    chunks_->Begin(ChunkId("RIFF"), ChunkId("WAVE"), OutputStream::kLittleEndian);

    chunks_->Descend(ChunkId("fmt "));
    TakeDataStream();
    WriteFormat(description);

    chunks_->Next(ChunkId("inst"));
    TakeDataStream();
    WriteInstrument(description);

    if (description.tempo > 0.0f)
    {
        chunks_->Next(ChunkId("acid"));
        TakeDataStream();
        WriteAcid(description);
    }
    if (writeSamplerChunk_)
    {
        chunks_->Next(ChunkId("smpl"));
        TakeDataStream();
        WriteSampler(description);
    }
    if (description.lupexFirst)
    {
        WriteBytes(ChunkId("Lupx"), description.lupexChunk);
        WriteBytes(ChunkId("Zavi"), description.zaviChunk);
    }
    else
    {
        WriteBytes(ChunkId("Zavi"), description.zaviChunk);
        WriteBytes(ChunkId("Lupx"), description.lupexChunk);
    }

    chunks_->Next(ChunkId("data"));
    TakeDataStream();
    // Read after the switch, so that it is a position in the same stream WriteValues seeks in. A
    // negative one counts as a failure and makes WriteValues write nothing.
    dataPosition_ = stream_->GetPosition();
    NoteResult(dataPosition_ >= 0);
    bitsPerSample_ = static_cast<int32_t>(description.bitsPerSample);
}

void WavWriter::Finish()
{
    if (chunks_ == nullptr)
        return;
    chunks_->Close();
    fileStream_->Flush();
}

void WavWriter::WriteFormat(const SampleInfo& d)
{
    const uint32_t bits = d.bitsPerSample;
    const uint16_t tag = bits == 32 ? kTagFloat : bits < 24 ? kTagPcm : kTagExtensible;
    const auto rate = static_cast<uint32_t>(d.sampleRate);
    const uint32_t bytesPerValue = bits / 8;
    U16(tag);
    U16(static_cast<uint16_t>(d.channels));
    U32(rate);
    U32(static_cast<uint32_t>(static_cast<float>(bytesPerValue * d.channels) * static_cast<float>(rate)));
    U16(static_cast<uint16_t>(bytesPerValue * d.channels));
    U16(static_cast<uint16_t>(bits));
    if (tag != kTagExtensible)
        return;
    // The bytes still to come: 2 for the valid bits, 4 for the channel mask and 16 for the
    // subformat GUID, which starts with the format tag as a 32-bit field.
    U16(22);
    U16(static_cast<uint16_t>(bits));
    U32(ChannelMask(d.channels));
    U32(bits > 32 ? 3u : 1u);
    U16(0);
    U16(0x10);
    const uint8_t guidTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    NoteResult(stream_->Write(guidTail, 8));
}

void WavWriter::WriteInstrument(const SampleInfo& d)
{
    const int32_t gainDb = GainInDecibels(d.gain);
    U8(d.rootKey);
    U8(static_cast<uint8_t>(d.fineTune));
    // Kept as a signed byte: a gain of 0.5 is -6.02 dB, cut to -6 and stored as 250.
    U8(static_cast<uint8_t>(gainDb));
    U8(d.lowKey);
    U8(d.highKey);
    U8(d.lowVelocity);
    U8(d.highVelocity);
}

void WavWriter::WriteAcid(const SampleInfo& d)
{
    uint32_t bars = 0, beats = 0, perBar = 0, unit = 0;
    d.GetMusicalLength(bars, beats, perBar, unit);
    U32(d.rootKey < 128 ? 3u : 1u);
    U16(d.rootKey);
    U16(0);
    U32(0);
    // The whole length in beats: 4 bars of 4 beats and 2 more give 18.
    U32(bars * perBar + beats);
    U16(static_cast<uint16_t>(unit));
    U16(static_cast<uint16_t>(perBar));
    F32(d.tempo);
}

void WavWriter::WriteSampler(const SampleInfo& d)
{
    const SamplePlaybackOptions& play = d.playbackOptions;
    const SampleLoop& loop = play.loop;
    U8('V'), U8('S'), U8('B'), U8(' ');
    U8('V'), U8('Y'), U8('R'), U8(' ');
    // Nanoseconds per frame with the fraction dropped: 44100 Hz gives 22675.
    U32(static_cast<uint32_t>(1000000000.0f / d.sampleRate));
    U32(d.rootKey);
    U32(static_cast<uint32_t>(d.fineTune));
    U32(0);
    U32(0);
    // Must agree with the block written below, because a reader skips 24 bytes for each loop
    // counted here to reach the playback record.
    U32(play.loopEnabled ? 1u : 0u);
    U32(kSamplerDataBytes);
    if (play.loopEnabled)
    {
        U32(0);
        U32(StoredLoopType(loop.type));
        U32(loop.start);
        // The loop's end is exclusive in memory and inclusive in the file: a loop from 100 to 200
        // stores 199.
        U32(loop.end - 1u);
        U32(0);
        U32(0);
    }
    for (const uint32_t word : PlaybackRecordWords(d))
        U32(word);
}

void WavWriter::WriteBytes(uint32_t chunkId, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    // Empty data has returned above, so the exceptions of the two chunk writers are not raised
    // from here. An id other than "Lupx" is written as "Zavi".
    if (chunkId == ChunkId("Lupx"))
        WriteLupexChunk(bytes);
    else
        WriteZaviChunk(bytes);
}

void WavWriter::WriteLupexChunk(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        throw SampleException("Can't write empty lupex chunk");
    chunks_->Next(ChunkId("Lupx"));
    TakeDataStream();
    NoteResult(stream_->Write(bytes.data(), static_cast<int>(bytes.size())));
}

void WavWriter::WriteZaviChunk(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        throw SampleException("Can't write empty omega chunk");
    chunks_->Next(ChunkId("Zavi"));
    TakeDataStream();
    NoteResult(stream_->Write(bytes.data(), static_cast<int>(bytes.size())));
}
} // namespace vyr
