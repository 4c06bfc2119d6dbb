#pragma once

#include "Vyr/Samples/Readers/LibSndFileFrames.h"
#include "Vyr/Samples/SampleReader.h"

#include <cstdint>

struct sf_private_tag;

namespace vyr
{
/** Where the uncompressed frames of a file lie and how they are coded, as libsndfile found them when it
    walked the file's header (LibSndFileSampleReader::FindStoredFrames): enough to read the same frames
    again without the walk. */
struct StoredFrames
{
    /** The library's code for the frames read as raw data: SF_FORMAT_RAW, the coding and the byte order. */
    int32_t rawFormat = 0;
    /** The file's own format (SampleInfo::Format...). */
    int32_t format = 0;
    /** The stream position of the first frame. */
    uint64_t offset = 0;
    uint64_t frames = 0;
    uint32_t channels = 0;
    int32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    /** Bytes a stored frame. */
    uint32_t frameBytes = 0;
};

/** Reads the frames a StoredFrames describes from a stream over the same file, through the library's raw
    decoding: the same decoding the library applies when it reads the file after its header, so the values
    equal those of a LibSndFileSampleReader over the file. The library sees only the frames, never the
    header, nor anything after the last frame; a file cut short gives fewer frames.

    Frames are 16-bit when the file's samples are 16-bit PCM, else floats scaled to -1..1.

    Threads: one thread at a time. */
class StoredFramesReader final : public SampleReader
{
  public:
    StoredFramesReader(const Path& path, InputStream* stream, const StoredFrames& layout, bool ownsStream);
    ~StoredFramesReader() override;

    /** False when the library refuses the layout or counts other frames than it states. */
    bool Open();

    /** The layout's description: format, channels, frames, bit depth and rate (no metadata). */
    SampleInfo ReadInfo() override;
    void Seek(uint64_t frame) override;
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override;
    /** Not supported: 0. */
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override;

  private:
    StoredFrames layout_;
    /** The frames, as the library sees them. */
    LibSndFileWindow view_;
    sf_private_tag* handle_ = nullptr;
    LibSndFileFrames frames_;
};
} // namespace vyr
