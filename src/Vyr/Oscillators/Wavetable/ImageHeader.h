#pragma once

// The kind and pixel size a picture file declares, read from its header before any decoder sees it: a
// header may claim any size, and decoders allocate the whole picture before the first row arrives.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vyr
{
enum class ImageKind
{
    Png,
    Jpeg,
};

struct ImageHeader
{
    ImageKind kind = ImageKind::Png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/** PNG: the IHDR chunk, which must come first. JPEG: the first frame header, found by walking the segments
    from the start-of-image marker as libjpeg walks them (bytes between segments skipped, fill bytes
    ignored); a scan, an end of image or a second start of image before it ends the walk. Nothing when the
    bytes are neither or the header is cut short. Threads: any. */
std::optional<ImageHeader> ReadImageHeader(const std::uint8_t* data, std::size_t size);
} // namespace vyr
