#include "Vyr/Samples/Readers/StoredFramesReader.h"

#include "Vyr/Samples/Readers/LibSndFileFrames.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Utils/InputStream.h"

#include <sndfile.h>

namespace vyr
{
StoredFramesReader::StoredFramesReader(const Path& path, InputStream* stream, const StoredFrames& layout,
                                       bool ownsStream)
    : SampleReader(KindLibSndFile, path, stream, layout.offset, ownsStream), layout_(layout)
{
}

StoredFramesReader::~StoredFramesReader()
{
    if (handle_ != nullptr)
        sf_close(handle_);
}

bool StoredFramesReader::Open()
{
    if (stream_ == nullptr || layout_.channels == 0 || layout_.frameBytes == 0 ||
        layout_.frames > (UINT64_MAX - layout_.offset) / layout_.frameBytes)
        return false;
    view_ = LibSndFileWindow{stream_, layout_.offset, layout_.offset + layout_.frames * layout_.frameBytes};
    stream_->Seek(view_.begin);
    SF_INFO info{};
    info.format = layout_.rawFormat;
    info.channels = static_cast<int>(layout_.channels);
    info.samplerate = layout_.sampleRate;
    handle_ = OpenLibSndFileWindow(view_, info);
    if (handle_ != nullptr && static_cast<uint64_t>(info.frames) != layout_.frames)
    {
        sf_close(handle_);
        handle_ = nullptr;
    }
    frames_.Restart();
    return handle_ != nullptr;
}

SampleInfo StoredFramesReader::ReadInfo()
{
    if (handle_ == nullptr)
        throw SampleException("The sample's frames could not be opened");
    SampleInfo description(layout_.format, layout_.channels, static_cast<uint32_t>(layout_.frames),
                           layout_.bitsPerSample, static_cast<float>(layout_.sampleRate));
    description.sourcePath = path_.ToString();
    return description;
}

void StoredFramesReader::Seek(uint64_t frame)
{
    frames_.Seek(handle_, frame);
}

uint32_t StoredFramesReader::ReadFrames(void* destination, uint32_t frameCount, int64_t)
{
    return frames_.Read(handle_, layout_.bitsPerSample == 16, destination, frameCount);
}

uint32_t StoredFramesReader::ReadFramesPlanar(void* const*, uint32_t, int64_t)
{
    return 0;
}
} // namespace vyr
