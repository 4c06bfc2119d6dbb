#include "Vyr/Samples/Readers/StoredFramesReader.h"

#include "Vyr/Samples/Readers/LibSndFileFrames.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Utils/InputStream.h"

#include <sndfile.h>

#include <algorithm>

namespace vyr
{
namespace
{
using FramesView = StoredFramesReader::FramesView;

// ---- Virtual I/O over the frames: positions relative to the first frame ---------------------------------

sf_count_t ViewLength(void* userData)
{
    const auto* view = static_cast<const FramesView*>(userData);
    return static_cast<sf_count_t>(view->end - view->begin);
}

sf_count_t ViewTell(void* userData)
{
    const auto* view = static_cast<const FramesView*>(userData);
    return view->stream->GetPosition() - static_cast<sf_count_t>(view->begin);
}

sf_count_t ViewSeek(sf_count_t offset, int whence, void* userData)
{
    const auto* view = static_cast<const FramesView*>(userData);
    sf_count_t target = -1;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = offset + ViewTell(userData);
    else if (whence == SEEK_END)
        target = offset + ViewLength(userData);
    if (target >= 0)
        view->stream->Seek(view->begin + static_cast<uint64_t>(target));
    return ViewTell(userData);
}

// What the stream delivered up to the last frame, never more: a file cut short under the reader gives short
// reads, which the library takes as the end.
sf_count_t ViewRead(void* destination, sf_count_t count, void* userData)
{
    const auto* view = static_cast<const FramesView*>(userData);
    const int64_t position = view->stream->GetPosition();
    if (count <= 0 || position < static_cast<int64_t>(view->begin) ||
        position >= static_cast<int64_t>(view->end))
        return 0;
    return ReadStreamBytes(*view->stream, destination,
                           std::min<sf_count_t>(count, static_cast<sf_count_t>(view->end) - position));
}

sf_count_t ViewWrite(const void*, sf_count_t, void*)
{
    return 0;
}

SF_VIRTUAL_IO viewIo{ViewLength, ViewSeek, ViewRead, ViewWrite, ViewTell};
} // namespace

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
    view_ = FramesView{stream_, layout_.offset, layout_.offset + layout_.frames * layout_.frameBytes};
    stream_->Seek(view_.begin);
    SF_INFO info{};
    info.format = layout_.rawFormat;
    info.channels = static_cast<int>(layout_.channels);
    info.samplerate = layout_.sampleRate;
    handle_ = sf_open_virtual(&viewIo, SFM_READ, &info, &view_);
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
