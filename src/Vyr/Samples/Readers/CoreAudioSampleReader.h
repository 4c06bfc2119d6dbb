#pragma once

#include "Vyr/Samples/SampleReader.h"

namespace vyr
{
/** The fallback for files libsndfile refuses. The platform decoder behind it does not exist on Linux, so
    CanOpen always answers no and the factory never builds one; the class keeps the factory's last step in
    place for a platform that has such a decoder.

    Threads: as every reader. */
class CoreAudioSampleReader final : public SampleReader
{
  public:
    CoreAudioSampleReader(const Path& path, InputStream* stream, uint64_t startOffset, bool ownsStream);

    /** False: no platform decoder. */
    static bool CanOpen(InputStream* stream, uint64_t startOffset);

    /** Throws SampleException: there is nothing to decode with. */
    SampleInfo ReadInfo() override;
    void Seek(uint64_t frame) override;
    uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) override;
    uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) override;
};
} // namespace vyr
