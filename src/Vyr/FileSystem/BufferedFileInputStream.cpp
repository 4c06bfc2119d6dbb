#include "Vyr/FileSystem/BufferedFileInputStream.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
BufferedFileInputStream::BufferedFileInputStream(const juce::File& file) : juce::FileInputStream(file) {}

int BufferedFileInputStream::read(void* destination, int size)
{
    if (destination == nullptr || size <= 0)
        return 0;
    auto* out = static_cast<char*>(destination);
    int done = 0;
    while (done < size)
    {
        if (position_ >= blockStart_ && position_ < blockStart_ + blockFill_)
        {
            const int offset = static_cast<int>(position_ - blockStart_);
            const int count = std::min(size - done, blockFill_ - offset);
            std::memcpy(out + done, block_.get() + offset, static_cast<size_t>(count));
            done += count;
            position_ += count;
            continue;
        }
        // The file's own position follows the reads; a seek reaches the system only when it differs.
        if (!juce::FileInputStream::setPosition(position_))
            break;
        const int rest = size - done;
        if (rest >= kBlockBytes)
        {
            const int got = juce::FileInputStream::read(out + done, rest);
            if (got > 0)
            {
                done += got;
                position_ += got;
            }
            break;
        }
        if (block_ == nullptr)
            block_ = std::make_unique<char[]>(kBlockBytes);
        blockStart_ = position_;
        blockFill_ = std::max(0, juce::FileInputStream::read(block_.get(), kBlockBytes));
        if (blockFill_ == 0)
            break;
    }
    return done;
}

bool BufferedFileInputStream::setPosition(juce::int64 position)
{
    if (position < 0)
    {
        // Refused by the system as before, the file left where the reads had brought it; the position the
        // file then reports is kept.
        blockFill_ = 0;
        juce::FileInputStream::setPosition(position_);
        const bool moved = juce::FileInputStream::setPosition(position);
        position_ = juce::FileInputStream::getPosition();
        return moved;
    }
    position_ = position;
    return true;
}

juce::int64 BufferedFileInputStream::getPosition()
{
    return position_;
}

bool BufferedFileInputStream::isExhausted()
{
    return position_ >= getTotalLength();
}

juce::int64 BufferedFileInputStream::getTotalLength()
{
    if (length_ < 0)
        length_ = juce::FileInputStream::getTotalLength();
    return length_;
}
} // namespace vyr
