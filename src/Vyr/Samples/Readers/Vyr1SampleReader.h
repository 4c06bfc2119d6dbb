#pragma once

#include "Vyr/Samples/SampleReader.h"

#include <vector>

namespace vyr
{
/** One sample of a legacy bank: a 212-byte big-endian header at the record's offset in the bank file,
    then 16-bit big-endian values: mono frames one after the other, or stereo as two planar blocks, the
    right one starting frame count + 1 values after the left.

    The header is file input: channel counts other than 1 or 2, depths other than 16, a rate that is not
    finite and positive, and data past the bank's end are refused with a SampleException. A read the bank
    delivers short returns the frames really read.

    Threads: one thread at a time (the loader or the streaming thread); every reader has its own stream. */
class Vyr1SampleReader final : public SampleReader
{
  public:
    static constexpr uint32_t kHeaderBytes = 212;
    /** Stereo records are de-planarised in pieces of this many frames, so a read of any length needs at
        most two such blocks of temporary values. */
    static constexpr uint32_t kPieceFrames = 32768;

    /** Reads the header; throws SampleException for one it refuses. */
    Vyr1SampleReader(const Path& path, InputStream* stream, uint64_t recordOffset, bool ownsStream);
    ~Vyr1SampleReader() override;

    /** Format 4, the header's channels, frames, depth and rate, playback start and stop, and its loop. */
    SampleInfo ReadInfo() override;
    void Seek(uint64_t frame) override;
    /** Interleaved native-order 16-bit frames; reserved is not used. */
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override;
    /** Not supported: 0 frames. */
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override;

    uint32_t GetFrameCount() const noexcept { return frameCount_; }
    int32_t GetChannels() const noexcept { return channels_; }
    int64_t GetDataPosition() const noexcept { return dataPosition_; }
    uint64_t GetFramePosition() const noexcept { return framePosition_; }

  private:
    /** count values from the byte position into destination, in native order; the values delivered. */
    uint32_t ReadValues(uint64_t position, int16_t* destination, uint32_t count);

    uint32_t frameCount_ = 0;
    int64_t dataPosition_ = -1;
    int32_t bitsPerSample_ = 0;
    int32_t channels_ = 0;
    uint64_t framePosition_ = 0;
    /** The two channel pieces of a stereo read, sized once at the first one. */
    std::vector<int16_t> left_;
    std::vector<int16_t> right_;
};
} // namespace vyr
