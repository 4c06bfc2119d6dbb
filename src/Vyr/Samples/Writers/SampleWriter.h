#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
class MemorySample;
class OutputStream;
class SampleInfo;

/** File formats a sample can be written as. */
enum class SampleFileFormat : int32_t
{
    Wav = 0,
    Aiff = 1,
};

/** Stores a sample as an audio file: WriteHeader with the sample's description, WriteFrames with its
    values (in order, each call's offset the number of values written before), then Finish. The writer
    neither finishes the file nor touches the stream when destroyed; the stream is the caller's.

    Source data by bit depth: 16 bits takes int16 values, 8, 24 and 32 bits take floats in -1..1 (the two
    memory-sample variants). Any other depth writes the header and no values.

    Threads: one thread at a time with its stream; no locks. */
class SampleWriter
{
  public:
    enum Kind : int32_t
    {
        KindAiff = 1,
        KindWav = 2,
        KindMultiFile = 3,
    };

    /** A new writer owned by the caller, or null for an unknown format or a null stream. */
    static SampleWriter* Create(OutputStream* stream, uint64_t startPosition, const SampleFileFormat& format);

    virtual ~SampleWriter();

    SampleWriter(const SampleWriter&) = delete;
    SampleWriter& operator=(const SampleWriter&) = delete;

    virtual void WriteHeader(const SampleInfo& description) = 0;
    /** count values (frames x channels for interleaved data) from value index offset of data, at value index
        offset of the file's data. */
    virtual void WriteFrames(const void* data, uint32_t count, uint32_t offset);
    /** count values from the start of values, at value index at of the file's data (for callers that hand
        over a piece of the sample at a time). */
    void WriteValues(const void* values, uint32_t count, uint32_t at);
    virtual void Finish() = 0;

    /** False once a write or seek of the stream failed: the file on it is damaged. */
    bool IsGood() const noexcept { return good_; }
    int64_t GetDataPosition() const noexcept { return dataPosition_; }

  protected:
    SampleWriter(const int32_t& kind, OutputStream* stream, uint64_t startPosition);

    void NoteResult(bool ok) noexcept { good_ = good_ && ok; }

    int32_t kind_;
    OutputStream* stream_;
    uint64_t startPosition_;
    int64_t dataPosition_ = -1;
    int32_t bitsPerSample_ = 0;

  private:
    void Write8(const float* values, uint32_t count);
    void Write24(const float* values, uint32_t count);
    /** The conversion buffer of at least `bytes`, kept between calls: writers fed a piece at a time allocate
        it once. */
    uint8_t* ConversionBuffer(std::size_t bytes);

    bool good_ = true;
    std::vector<uint8_t> conversion_;
};

/** WriteHeader with the sample's description, then all its values (the guard frames are not written). */
void WriteSampleFile(SampleWriter& writer, const MemorySample& sample);
/** All the sample's values without a header, for callers that wrote an adjusted description first. */
void WriteSampleFrames(SampleWriter& writer, const MemorySample& sample);

/** The description's linear gain in whole decibels (truncated toward zero); 0 for a gain of 0 or below, which
    has none. */
int32_t GainInDecibels(float gain) noexcept;
/** The ten 32-bit words of the playback record both writers store (version 2, start, stop, direction,
    release, 1, crossfade on, effective crossfade length, midpoint, midpoint gain; floats by their bits). */
std::array<uint32_t, 10> PlaybackRecordWords(const SampleInfo& description);

/** One 8-bit value as the file stores it: unsigned with 128 for silence when offsetBinary (WAV), signed
    otherwise (AIFF). */
uint8_t ConvertSampleTo8Bit(float value, bool offsetBinary) noexcept;
/** One float as the signed 32-bit value whose top three bytes form the 24-bit sample. */
int32_t ConvertSampleTo24BitWord(float value) noexcept;
} // namespace vyr
