#include "Vyr/Samples/Readers/CoreAudioSampleReader.h"

#include "Vyr/Samples/SampleException.h"

namespace vyr
{
CoreAudioSampleReader::CoreAudioSampleReader(const Path& path, InputStream* stream, uint64_t startOffset,
                                             bool ownsStream)
    : SampleReader(KindCoreAudio, path, stream, startOffset, ownsStream)
{
}

bool CoreAudioSampleReader::CanOpen(InputStream*, uint64_t)
{
    return false;
}

SampleInfo CoreAudioSampleReader::ReadInfo()
{
    throw SampleException("No platform decoder for this file");
}

void CoreAudioSampleReader::Seek(uint64_t) {}

uint32_t CoreAudioSampleReader::ReadFrames(void*, uint32_t, int64_t)
{
    return 0;
}

uint32_t CoreAudioSampleReader::ReadFramesPlanar(void* const*, uint32_t, int64_t)
{
    return 0;
}
} // namespace vyr
