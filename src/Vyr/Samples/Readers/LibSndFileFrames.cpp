/*
 * Lets libsndfile read audio out of an InputStream and keeps track of the frame a handle stands
 * on. OpenLibSndFileWindow gives the library a table of callbacks with the window as their user
 * data, so its seeks and reads come back to the functions here. LibSndFileFrames then moves
 * through the open handle, with position_ as its own record of the library's frame position.
 */
#include "Vyr/Samples/Readers/LibSndFileFrames.h"

#include "Vyr/Utils/InputStream.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>

namespace vyr
{
namespace
{
// ---- Virtual I/O over a window of the stream: positions counted from the window's first byte -----------

sf_count_t WindowLength(void* userData)
{
    const auto* window = static_cast<const LibSndFileWindow*>(userData);
    return static_cast<sf_count_t>(window->end - window->begin);
}

sf_count_t WindowTell(void* userData)
{
    const auto* window = static_cast<const LibSndFileWindow*>(userData);
    return window->stream->GetPosition() - static_cast<sf_count_t>(window->begin);
}

// With a window from 100 to 1100, an offset of -100 from the end gives target 900 and stream
// position 1000. A negative target or an unknown whence leaves the stream where it is, and the
// library learns that from the returned position.
sf_count_t WindowSeek(sf_count_t offset, int whence, void* userData)
{
    const auto* window = static_cast<const LibSndFileWindow*>(userData);
    sf_count_t target = -1;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = offset + WindowTell(userData);
    else if (whence == SEEK_END)
        target = offset + WindowLength(userData);
    if (target >= 0)
        window->stream->Seek(window->begin + static_cast<uint64_t>(target));
    return WindowTell(userData);
}

// What the stream delivered inside the window, never more and never below 0: the library must see short
// reads at the end of a file cut short, or it decodes bytes that were never read.
sf_count_t WindowRead(void* destination, sf_count_t count, void* userData)
{
    const auto* window = static_cast<const LibSndFileWindow*>(userData);
    InputStream& stream = *window->stream;
    const int64_t length = std::min<int64_t>(stream.GetLength(), static_cast<int64_t>(window->end));
    const int64_t position = stream.GetPosition();
    // Outside the window nothing is read, which also keeps length - position above 0 below.
    if (count <= 0 || length < 0 || position < static_cast<int64_t>(window->begin) || position >= length)
        return 0;
    return ReadStreamBytes(stream, destination, std::min<sf_count_t>(count, length - position));
}

// The window is opened for reading, so this entry takes no bytes.
sf_count_t WindowWrite(const void*, sf_count_t, void*)
{
    return 0;
}

SF_VIRTUAL_IO windowIo{WindowLength, WindowSeek, WindowRead, WindowWrite, WindowTell};
} // namespace

sf_private_tag* OpenLibSndFileWindow(LibSndFileWindow& window, SF_INFO& info) noexcept
{
    return sf_open_virtual(&windowIo, SFM_READ, &info, &window);
}

void LibSndFileFrames::Seek(sf_private_tag* handle, uint64_t frame) noexcept
{
    if (handle == nullptr || frame == position_)
        return;
    sf_seek(handle, static_cast<sf_count_t>(std::min<uint64_t>(frame, INT64_MAX)), SEEK_SET);
    position_ = frame;
}

uint32_t LibSndFileFrames::Read(sf_private_tag* handle, bool is16Bit, void* destination,
                                uint32_t frameCount) noexcept
{
    if (handle == nullptr || frameCount == 0)
        return 0;
    // Both calls count frames, not single values, so destination needs frameCount times the
    // channel count.
    const sf_count_t got = is16Bit ? sf_readf_short(handle, static_cast<short*>(destination), frameCount)
                                   : sf_readf_float(handle, static_cast<float*>(destination), frameCount);
    if (got <= 0)
        return 0;
    position_ += static_cast<uint64_t>(got);
    return static_cast<uint32_t>(got);
}

int64_t ReadStreamBytes(InputStream& stream, void* destination, int64_t count) noexcept
{
    int64_t total = 0;
    auto* target = static_cast<char*>(destination);
    while (total < count)
    {
        // A stream read takes an int, so a larger count goes in several rounds; a short read is
        // followed by another until one gives nothing.
        const int piece = static_cast<int>(std::min<int64_t>(count - total, INT_MAX));
        const int got = stream.Read(target + total, piece);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}
} // namespace vyr
