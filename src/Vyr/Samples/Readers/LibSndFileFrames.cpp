#include "Vyr/Samples/Readers/LibSndFileFrames.h"

#include "Vyr/Utils/InputStream.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>

namespace vyr
{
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
        const int piece = static_cast<int>(std::min<int64_t>(count - total, INT_MAX));
        const int got = stream.Read(target + total, piece);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}
} // namespace vyr
