/*
 * Turns event lists into a format-1 file: the header chunk, an optional chunk of meter and tempo,
 * then one chunk per list. Write and WriteTracks call WriteHeader, which appends the conductor
 * chunk itself, and then WriteTrack; code that calls the pieces directly must keep that order.
 * WriteTrack turns absolute times into deltas against a running clock, and seeks back at the end
 * to fill in the chunk length, so the stream must be seekable. The settings are public fields read
 * at each call, so the division must not change between the header and the tracks.
 */
#include "Vyr/Utils/MidiFileWriter.h"

#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
// Header fields are unsigned 16-bit numbers.
constexpr int kMaxHeaderValue = 0xFFFF;
// The tempo meta event holds microseconds per quarter note in three bytes; 0 would stop time.
constexpr double kMinMicrosecondsPerQuarter = 1.0;
// 16,777,215 microseconds, a tempo of about 3.58 beats per minute; slower tempos are written as
// this one.
constexpr double kMaxMicrosecondsPerQuarter = 0xFFFFFF;
// Tick times are kept well inside int64 so rounding and differences cannot overflow.
constexpr int64_t kMaxTicks = int64_t(1) << 62;
// An empty text event: readers skip it, so it carries a gap longer than one delta can say.
constexpr uint8_t kGapFiller[] = {0xFF, 0x01, 0x00};
// Gaps up to this many longest deltas (about 2^40 ticks) keep their length; longer ones are cut.
constexpr int kMaxGapFillers = 4096;

bool IsChannelMessage(uint8_t status)
{
    // A reader takes a lead byte below 0x80 for data under running status, and 0xF0 and above for
    // system or meta events.
    return status >= 0x80 && status <= 0xEF;
}

// Has to agree with the reader's own split of message lengths: one byte too many or too few would
// shift everything after it in the track.
bool HasOneDataByte(uint8_t status)
{
    return status >= 0xC0 && status <= 0xDF;
}

// The file stores the denominator as its power of two: 4 becomes 2 and 8 becomes 3. Zero, negative
// numbers and values such as 6 give 0, which stands for a denominator of 1.
uint8_t DenominatorExponent(int denominator)
{
    if (denominator <= 0 || !std::has_single_bit(static_cast<unsigned>(denominator)))
        return 0;
    return static_cast<uint8_t>(std::countr_zero(static_cast<unsigned>(denominator)));
}
} // namespace

MidiFileWriter::MidiFileWriter(OutputStream& stream) : stream_(stream)
{
    stream_.SetByteOrder(OutputStream::kBigEndian);
}

MidiFileWriter::MidiFileWriter(OutputStream& stream, int numeratorValue, int denominatorValue,
                               float sampleRateValue, float tempoValue)
    : numerator(numeratorValue), denominator(denominatorValue), sampleRate(sampleRateValue),
      tempo(tempoValue), writeConductorTrack(true), convertTimes(true), stream_(stream)
{
    stream_.SetByteOrder(OutputStream::kBigEndian);
}

bool MidiFileWriter::HasValidSettings() const
{
    // Infinity would pass the comparisons, hence the finite tests. A sample rate of at least 1
    // also keeps the truncated divisor in ToTicks from becoming 0.
    return std::isfinite(tempo) && tempo > 0.0f && std::isfinite(sampleRate) && sampleRate >= 1.0f &&
           division >= 1 && division <= kMaxHeaderValue;
}

bool MidiFileWriter::Write(const MidiEventList& events)
{
    if (!HasValidSettings())
        return false;
    const bool headerOk = WriteHeader(1);
    return WriteTrack(events) && headerOk;
}

bool MidiFileWriter::WriteTracks(const std::vector<MidiEventList>& tracks)
{
    if (!HasValidSettings() || tracks.size() > static_cast<size_t>(kMaxHeaderValue))
        return false;
    bool ok = WriteHeader(static_cast<int>(tracks.size()));
    // The call stands before `&& ok`, so a failed track does not keep the following ones from
    // being written; the other way round, the short circuit would skip them.
    for (const auto& track : tracks)
        ok = WriteTrack(track) && ok;
    return ok;
}

bool MidiFileWriter::WriteHeader(int numberOfTracks)
{
    // The conductor track is a chunk of its own and counts in the header: two event tracks with it
    // enabled give 3.
    const int chunkCount = numberOfTracks + (writeConductorTrack ? 1 : 0);
    if (!HasValidSettings() || numberOfTracks < 0 || chunkCount > kMaxHeaderValue)
        return false;
    bool ok = WriteBytes("MThd", 4);
    // Six bytes follow, as three 16-bit fields: format, chunk count and division.
    ok = stream_.WriteUInt32(6) && ok;
    ok = stream_.WriteUInt16(1) && ok;
    ok = stream_.WriteUInt16(static_cast<uint16_t>(chunkCount)) && ok;
    ok = stream_.WriteUInt16(static_cast<uint16_t>(division)) && ok;
    if (writeConductorTrack)
        ok = WriteConductorTrack() && ok;
    return ok;
}

bool MidiFileWriter::WriteConductorTrack()
{
    // Rounded to the nearest whole number: 120 beats per minute give 500,000 and 90 give 666,667.
    // Tempos above 120 million would round to 0 and are raised to 1.
    const double microseconds = std::clamp(std::floor(60000000.0 / static_cast<double>(tempo) + 0.5),
                                           kMinMicrosecondsPerQuarter, kMaxMicrosecondsPerQuarter);
    const auto perQuarter = static_cast<uint32_t>(microseconds);
    // The length 19 is fixed by the events below: 8 bytes of time signature, 7 of tempo and 4 of
    // end of track. It must change with them. At 120 beats per minute the tempo bytes are 07 A1
    // 20.
    const uint8_t chunk[] = {'M', 'T', 'r', 'k', 0, 0, 0, 19,
                             // time signature: clocks per metronome click, thirty-second notes per quarter
                             0x00, 0xFF, 0x58, 0x04, static_cast<uint8_t>(std::clamp(numerator, 0, 255)),
                             DenominatorExponent(denominator), 24, 8,
                             // tempo
                             0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(perQuarter >> 16),
                             static_cast<uint8_t>(perQuarter >> 8), static_cast<uint8_t>(perQuarter),
                             // end of track
                             0x00, 0xFF, 0x2F, 0x00};
    return WriteBytes(chunk, sizeof(chunk));
}

bool MidiFileWriter::WriteTrack(const MidiEventList& events)
{
    if (!HasValidSettings())
        return false;
    // Kept to find the length field again; without a valid start the length cannot be patched, so
    // a negative position counts as failure.
    const int64_t start = stream_.GetPosition();
    bool ok = start >= 0;
    ok = WriteBytes("MTrk", 4) && ok;
    ok = stream_.WriteUInt32(0) && ok;

    // The time a reader reaches by adding up the deltas written so far. Skipped events do not
    // advance it, so the next message's delta covers their time as well.
    int64_t writtenTime = 0;
    for (const MidiEvent& event : events)
    {
        if (!IsChannelMessage(event.status))
            continue;
        // Events out of order get delta 0 rather than a wrapped, huge delta; later events keep their times.
        int64_t delta = std::max<int64_t>(ToTicks(event.timestamp) - writtenTime, 0);
        // For a gap of 300,000,000 ticks, one filler takes 268,435,455 and the message itself
        // carries the remaining 31,564,545.
        for (int fillers = 0; delta > kMaxVariableLength && fillers < kMaxGapFillers; ++fillers)
        {
            ok = WriteVariableLength(kMaxVariableLength) && ok;
            ok = WriteBytes(kGapFiller, sizeof(kGapFiller)) && ok;
            writtenTime += kMaxVariableLength;
            delta -= kMaxVariableLength;
        }
        // Cuts something only when the fillers ran out. The clock then advances by what was really
        // written, so later deltas are still measured from the true position in the file.
        delta = std::min<int64_t>(delta, kMaxVariableLength);
        writtenTime += delta;
        ok = WriteVariableLength(static_cast<uint32_t>(delta)) && ok;
        // The event's fields are public and may hold 8-bit values; a data byte with its top bit
        // set would read back as a status.
        const uint8_t message[] = {event.status, static_cast<uint8_t>(event.byte1 & 0x7F),
                                   static_cast<uint8_t>(event.byte2 & 0x7F)};
        ok = WriteBytes(message, HasOneDataByte(event.status) ? 2 : 3) && ok;
    }
    // MidiFileReader ignores the chunk length and stops at this event; without it, the next
    // chunk's bytes would be read as events.
    static constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
    ok = WriteBytes(kEndOfTrack, sizeof(kEndOfTrack)) && ok;

    const int64_t end = stream_.GetPosition();
    // The 8 bytes of "MTrk" and the length field do not count; an empty list gives 4, the
    // end-of-track event alone.
    const int64_t chunkBytes = end - start - 8;
    if (!ok || chunkBytes < 0 || chunkBytes > std::numeric_limits<uint32_t>::max())
        return false;
    // Four bytes past the start, behind "MTrk", lies the length written as 0 above.
    ok = stream_.Seek(static_cast<uint64_t>(start + 4));
    ok = ok && stream_.WriteUInt32(static_cast<uint32_t>(chunkBytes));
    // Returns to the end even when the patch failed, so that a following chunk is appended rather
    // than written over this one.
    return stream_.Seek(static_cast<uint64_t>(end)) && ok;
}

// Builds the number from its last byte backwards, seven bits at a time, with the top bit set on
// all but the last byte: 480 becomes 83 60 in hexadecimal. Zero still takes one byte.
bool MidiFileWriter::WriteVariableLength(uint32_t value)
{
    // Twenty-eight bits fill exactly four bytes; a larger value would push `first` below 0.
    value = std::min(value, kMaxVariableLength);
    uint8_t bytes[4];
    int first = 3;
    bytes[3] = static_cast<uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[--first] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    return WriteBytes(bytes + first, 4 - first);
}

bool MidiFileWriter::WriteBytes(const void* data, int size)
{
    return stream_.Write(data, size);
}

// With division 480, tempo 120 and sample rate 48,000, sample 24,000 is half a second and gives
// 480 ticks.
int64_t MidiFileWriter::ToTicks(int64_t time) const
{
    if (!convertTimes)
        return std::clamp(time, -kMaxTicks, kMaxTicks);
    const double samplesPerSecond =
        std::min(std::trunc(static_cast<double>(sampleRate)), double(std::numeric_limits<uint32_t>::max()));
    const double ticks = static_cast<double>(division) * static_cast<double>(tempo) *
                         (static_cast<double>(time) / 60.0) / samplesPerSecond;
    const auto limit = static_cast<double>(kMaxTicks);
    // Clamped before rounding, because llround has no defined result for a value that does not fit
    // its return type.
    return std::llround(std::clamp(ticks, -limit, limit));
}
} // namespace vyr
