/*
 * Writes a sample's description as the big-endian chunks of an AIFF file, or of an AIFC file at 32
 * bits. WriteHeader runs through the chunks in file order and stops inside SSND, where the sample
 * values follow; Finish closes what it left open. The chunk writer may hand out a stream of its
 * own for a chunk's payload, so each chunk opened is followed by TakeDataStream before a field is
 * written. The field helpers all write to that current stream and pass each result to NoteResult.
 */
#include "Vyr/Samples/Writers/AiffWriter.h"

#include "Vyr/Samples/Readers/RiffChunk.h"
#include "Vyr/Samples/Readers/RiffWriter.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Utils/OutputStream.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vyr
{
namespace
{
// These ids tie two chunks together: MARK defines them and INST names them as the ends of its
// sustain loop.
constexpr uint16_t kSustainBeginMarker = 1;
constexpr uint16_t kSustainEndMarker = 2;
constexpr uint32_t kTransientRecordZeros = 16;

// Negative means the system clock is used; zero or more replaces it, which makes written files
// repeatable.
std::atomic<int64_t> creationTimeForTesting{-1};

uint32_t CreationTime()
{
    const int64_t fixed = creationTimeForTesting.load(std::memory_order_relaxed);
    if (fixed >= 0)
        return static_cast<uint32_t>(fixed);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Whole length in beats: 2 bars of 4 and 3 beats give 11. Zero keeps the beat and transient chunks
// out of the file.
uint32_t BeatCount(const SampleInfo& d)
{
    uint32_t bars = 0, beats = 0, perBar = 0, unit = 0;
    d.GetMusicalLength(bars, beats, perBar, unit);
    return bars * perBar + beats;
}

uint16_t PlayMode(const SampleInfo& d)
{
    if (!d.playbackOptions.loopEnabled)
        return 0;
    switch (d.playbackOptions.loop.type)
    {
    case SampleLoop::Alternate:
        return 2;
    case SampleLoop::OneShot:
        return 3;
    default:
        return 1;
    }
}
} // namespace

AiffWriter::AiffWriter(OutputStream* stream, uint64_t startPosition)
    : SampleWriter(KindAiff, stream, startPosition), fileStream_(stream)
{
}

AiffWriter::~AiffWriter() = default;

void AiffWriter::SetCreationTimeForTesting(int64_t seconds) noexcept
{
    creationTimeForTesting.store(seconds, std::memory_order_relaxed);
}

// Builds the 80-bit extended number of COMM: sign and exponent (biased by 16383) in two bytes,
// then a 64-bit mantissa whose leading one is stored. For 44100 the exponent is 15, so the word is
// 0x400E and the bytes are 40 0E AC 44, then six zeros.
std::array<uint8_t, 10> AiffWriter::ExtendedRate(double rate)
{
    std::array<uint8_t, 10> bytes{};
    if (rate == 0.0)
        return bytes; // no logarithm: the zero extended value
    const double magnitude = std::abs(rate);
    const int exponent = std::ilogb(magnitude);
    // Scaling by 63 - exponent puts the value between 2^63 and 2^64, so it fits and its top bit is
    // set.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(magnitude, 63 - exponent));
    const uint16_t word = static_cast<uint16_t>((rate < 0.0 ? 0x8000 : 0) | (16383 + exponent));
    bytes[0] = static_cast<uint8_t>(word >> 8);
    bytes[1] = static_cast<uint8_t>(word);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
    return bytes;
}

void AiffWriter::TakeDataStream()
{
    OutputStream* payload = chunks_->GetDataStream();
    if (payload != nullptr)
        stream_ = payload;
    // Set again for every chunk, since the stream may have just changed and U16 and U32 depend on
    // its order.
    stream_->SetByteOrder(OutputStream::kBigEndian);
}

void AiffWriter::U8(uint8_t value)
{
    NoteResult(stream_->Write(&value, 1));
}
void AiffWriter::U16(uint16_t value)
{
    NoteResult(stream_->WriteUInt16(value));
}
void AiffWriter::U32(uint32_t value)
{
    NoteResult(stream_->WriteUInt32(value));
}
void AiffWriter::Zeros(uint32_t count)
{
    static constexpr uint8_t kZeros[128] = {};
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t piece = std::min<uint32_t>(count - done, sizeof kZeros);
        NoteResult(stream_->Write(kZeros, static_cast<int>(piece)));
        done += piece;
    }
}

void AiffWriter::WriteHeader(const SampleInfo& description)
{
    // Checked before anything is written: infinity and NaN have no exponent that ExtendedRate
    // could store.
    if (!std::isfinite(description.sampleRate))
        throw SampleException("The sample rate is not a number");
    // An earlier header may have left stream_ on a chunk's payload stream.
    stream_ = fileStream_;
    // Must be set before Begin and WriteCommon, which both choose the file's form by it.
    aiffC_ = description.bitsPerSample == 32;
    chunks_ = std::make_unique<RiffWriter>(stream_, startPosition_);
    chunks_->Begin(ChunkId("FORM"), ChunkId(aiffC_ ? "AIFC" : "AIFF"), OutputStream::kBigEndian);

    chunks_->Descend(ChunkId("COMM"));
    TakeDataStream();
    WriteCommon(description);
    if (description.playbackOptions.loopEnabled)
    {
        chunks_->Next(ChunkId("MARK"));
        TakeDataStream();
        WriteMarkers(description);
    }
    chunks_->Next(ChunkId("INST"));
    TakeDataStream();
    WriteInstrument(description);
    chunks_->Next(ChunkId("APPL"));
    TakeDataStream();
    WriteApplication(description);
    if (description.lupexFirst)
    {
        WriteLoopAnalysis(description);
        WriteStretchAnalysis(description);
    }
    else
    {
        WriteStretchAnalysis(description);
        WriteLoopAnalysis(description);
    }

    chunks_->Next(ChunkId("SSND"));
    TakeDataStream();
    // The offset and block size of SSND: both zero, so the first sample value lies directly behind
    // them, at dataPosition_.
    U32(0);
    U32(0);
    dataPosition_ = stream_->GetPosition();
    NoteResult(dataPosition_ >= 0);
    bitsPerSample_ = static_cast<int32_t>(description.bitsPerSample);
}

void AiffWriter::Finish()
{
    if (chunks_ == nullptr)
        return;
    // Closed before the flush, so that anything closing writes is flushed too.
    chunks_->Close();
    fileStream_->Flush();
}

void AiffWriter::WriteCommon(const SampleInfo& d)
{
    U16(static_cast<uint16_t>(d.channels));
    U32(d.frames);
    U16(static_cast<uint16_t>(d.bitsPerSample));
    const std::array<uint8_t, 10> rate = ExtendedRate(d.sampleRate);
    NoteResult(stream_->Write(rate.data(), static_cast<int>(rate.size())));
    // Plain AIFF ends here after 18 bytes. AIFC adds the compression type and its name, a length
    // byte, 14 characters and a zero that makes the count even: 38 bytes.
    if (!aiffC_)
        return;
    NoteResult(stream_->Write("fl32", 4));
    U8(14);
    NoteResult(stream_->Write("not compressed", 14));
    U8(0);
}

// Writes a length byte and the characters, so a name may have 255 at most. The 18 characters of
// "Sustain loop begin" take 20 bytes with length and padding.
void AiffWriter::WriteMarkerName(const char* name)
{
    const auto length = static_cast<uint8_t>(std::strlen(name));
    U8(length);
    NoteResult(stream_->Write(name, length));
    // Every marker record keeps an even size.
    if (length % 2 == 0)
        U8(0);
}

void AiffWriter::WriteMarkers(const SampleInfo& d)
{
    U16(2);
    U16(kSustainBeginMarker);
    U32(d.playbackOptions.loop.start);
    WriteMarkerName("Sustain loop begin");
    U16(kSustainEndMarker);
    U32(d.playbackOptions.loop.end);
    WriteMarkerName("Sustain loop end");
}

void AiffWriter::WriteInstrument(const SampleInfo& d)
{
    const bool looped = d.playbackOptions.loopEnabled;
    U8(d.rootKey);
    U8(static_cast<uint8_t>(d.fineTune));
    U8(d.lowKey);
    U8(d.highKey);
    U8(d.lowVelocity);
    U8(d.highVelocity);
    // Passing through int16_t keeps the sign bits of negative decibels: -6 is stored as 0xFFFA.
    U16(static_cast<uint16_t>(static_cast<int16_t>(GainInDecibels(d.gain))));
    U16(PlayMode(d));
    U16(looped ? kSustainBeginMarker : 0);
    U16(looped ? kSustainEndMarker : 0);
    // The release loop, unused: no play mode and no markers.
    U16(0);
    U16(0);
    U16(0);
}

void AiffWriter::WriteApplication(const SampleInfo& d)
{
    NoteResult(stream_->Write("VYR ", 4));
    for (const uint32_t word : PlaybackRecordWords(d))
        U32(word);
}

void AiffWriter::WriteLoopAnalysis(const SampleInfo& d)
{
    if (!d.lupexChunk.empty())
    {
        chunks_->Next(ChunkId("Lupx"));
        TakeDataStream();
        NoteResult(stream_->Write(d.lupexChunk.data(), static_cast<int>(d.lupexChunk.size())));
    }
    // Both chunks are written or neither: each needs a length in beats and at least one marker.
    if (BeatCount(d) != 0 && !d.markers.empty())
    {
        chunks_->Next(ChunkId("basc"));
        TakeDataStream();
        WriteBeats(d);
        chunks_->Next(ChunkId("trns"));
        TakeDataStream();
        WriteTransients(d);
    }
}

void AiffWriter::WriteStretchAnalysis(const SampleInfo& d)
{
    if (d.zaviChunk.empty())
        return;
    chunks_->Next(ChunkId("Zavi"));
    TakeDataStream();
    NoteResult(stream_->Write(d.zaviChunk.data(), static_cast<int>(d.zaviChunk.size())));
}

void AiffWriter::WriteBeats(const SampleInfo& d)
{
    uint32_t bars = 0, beats = 0, perBar = 0, unit = 0;
    d.GetMusicalLength(bars, beats, perBar, unit);
    U32(1);
    // Only the low 16 bits are kept, so 70000 beats would be stored as 4464.
    U32(BeatCount(d) & 0xFFFFu);
    U16(0);
    U16(3);
    U16(static_cast<uint16_t>(perBar));
    U16(static_cast<uint16_t>(unit));
    U16(1);
    Zeros(66);
}

// A fixed part of 76 bytes, then 24 bytes a marker: 10 markers make 316 bytes. The creation time
// makes two otherwise equal files differ unless it was fixed.
void AiffWriter::WriteTransients(const SampleInfo& d)
{
    U16(1);
    U16(50);
    U16(4);
    U16(0);
    U32(CreationTime());
    Zeros(60);
    U32(static_cast<uint32_t>(d.markers.size()));
    for (const uint32_t position : d.markers)
    {
        U16(1);
        U16(0);
        U32(position);
        Zeros(kTransientRecordZeros);
    }
}
} // namespace vyr
