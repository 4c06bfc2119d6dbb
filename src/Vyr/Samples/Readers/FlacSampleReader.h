#pragma once

#include "Vyr/Samples/SampleReader.h"

#include <FLAC/stream_decoder.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
/*  FLAC files through libFLAC's stream decoder over the reader's stream. The description comes from the
    STREAMINFO block and from APPLICATION blocks that carry one chunk of a WAV ("riff") or AIFF ("aiff") file:
    loops, tuning and ranges, musical length, markers and the analysis chunks, read by the same chunk parsers
    as WAV and AIFF files. Frames are decoded one FLAC frame at a time as reads need them, straight from the
    decoder's arrays: sequential reads decode each frame once, and only a read away from the held frame seeks.

    A stream whose STREAMINFO states no length is counted once at construction (a decode of the whole file).
    16-bit files read as 16-bit values, every other depth as floats (value x 2^-(bits - 1)). A stream the
    decoder cannot open gives an empty description, and reads deliver nothing. Streamed blocks are planar.

    Threads: one thread at a time (SampleReader). */
class FlacSampleReader : public SampleReader
{
  public:
    FlacSampleReader(const Path& path, InputStream* stream, uint64_t startOffset, bool ownsStream);
    ~FlacSampleReader() override;

    /** Throws SampleException for a header that claims far more audio than the file's bytes can code (see
        SampleLimits): such a count is corrupt, and it would size a memory sample. */
    SampleInfo ReadInfo() override;
    void Seek(uint64_t frame) override { position_ = frame; }
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override;
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override;

    /** Decoder seeks since construction (for tests and benchmarks: one per read away from the held frame). */
    uint64_t GetDecoderSeeks() const noexcept { return decoderSeeks_; }

  private:
    /** The AIFF "MARK" and "INST" records, kept to derive the sustain loop once both have been seen. */
    struct AiffMarker
    {
        uint16_t id = 0;
        uint32_t position = 0;
    };
    struct AiffInstrument
    {
        uint8_t bytes[20] = {};
        uint16_t SustainPlayMode() const noexcept { return static_cast<uint16_t>(bytes[8] << 8 | bytes[9]); }
        uint16_t SustainBegin() const noexcept { return static_cast<uint16_t>(bytes[10] << 8 | bytes[11]); }
        uint16_t SustainEnd() const noexcept { return static_cast<uint16_t>(bytes[12] << 8 | bytes[13]); }
    };

    /** The frames of the audio frames from the decoder's position to the end of the stream, passed over. */
    uint64_t CountFrames();

    static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                      size_t* bytes, void* client);
    static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                      void* client);
    static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                      void* client);
    static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool EofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                 void* client);
    static void ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    void ReadApplicationChunk(const FLAC__byte* data, uint32_t length, bool bigEndian);
    /** The AIFF records from the block stream's position, reading at most size bytes. */
    void ReadMarkers(InputStream& block, uint64_t size);
    void ReadInstrument(InputStream& block, uint64_t size);
    void DeriveAiffLoop();

    /** Makes the frame at the read position the held one; false when none could be decoded. */
    bool HoldFrameAtPosition();
    template <typename Deliver> uint32_t Read(uint32_t frameCount, Deliver&& deliver);

    FLAC__StreamDecoder* decoder_ = nullptr;
    SampleInfo description_;
    /** The frame the decoder delivered last: its arrays stay valid until the next decoding call. */
    const FLAC__int32* const* heldData_ = nullptr;
    uint32_t heldChannels_ = 0;
    uint64_t heldStart_ = 0;
    uint64_t heldLength_ = 0;
    uint64_t position_ = 0;
    uint64_t streamLength_ = 0;
    /** Set once the stream's first metadata has been read; metadata read after it is ignored. */
    bool metadataComplete_ = false;
    uint64_t decoderSeeks_ = 0;
    std::vector<AiffMarker> markers_;
    std::unique_ptr<AiffInstrument> instrument_;
};
} // namespace vyr
