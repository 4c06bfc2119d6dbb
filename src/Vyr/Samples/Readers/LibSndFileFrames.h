#pragma once

#include <cstdint>

struct sf_private_tag;
struct SF_INFO;

namespace vyr
{
class InputStream;

/** The frame a reader over a libsndfile handle stands on, and the seeks and reads that move it: a seek
    reaches the library only when the frame changes; reads give 16-bit values for 16-bit files, floats
    scaled to -1..1 otherwise. Shared by the readers over the library.

    Threads: those of the reader. */
class LibSndFileFrames
{
  public:
    void Seek(sf_private_tag* handle, uint64_t frame) noexcept;
    /** The frames delivered (0 without a handle). */
    uint32_t Read(sf_private_tag* handle, bool is16Bit, void* destination, uint32_t frameCount) noexcept;
    void Restart() noexcept { position_ = 0; }

  private:
    uint64_t position_ = 0;
};

/** The part of a stream the library sees through virtual I/O: the bytes from `begin` up to `end` (and the
    stream's length), at positions it counts from `begin`. */
struct LibSndFileWindow
{
    InputStream* stream = nullptr;
    uint64_t begin = 0;
    uint64_t end = 0;
};

/** The library's handle over the window, from the stream's position (null when it refuses the bytes): the
    window must outlive the handle. */
sf_private_tag* OpenLibSndFileWindow(LibSndFileWindow& window, SF_INFO& info) noexcept;

/** Up to count bytes from the stream's position, read in pieces the stream takes: what it delivered, never
    more and never below 0 (the library must see short reads at the end of a file cut short). */
int64_t ReadStreamBytes(InputStream& stream, void* destination, int64_t count) noexcept;
} // namespace vyr
