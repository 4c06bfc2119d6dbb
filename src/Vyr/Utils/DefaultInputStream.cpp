/*
 * Forwards the engine's stream calls to a wrapped JUCE stream, which holds the read position, so
 * moving that stream elsewhere moves this one too. Each call checks for a missing stream before
 * forwarding.
 */
#include "Vyr/Utils/DefaultInputStream.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace vyr
{
DefaultInputStream::DefaultInputStream(juce::InputStream* stream, bool owns)
    : DefaultInputStream(stream, kLittleEndian, owns)
{
}

DefaultInputStream::DefaultInputStream(juce::InputStream* stream, int32_t byteOrder, bool owns)
    : InputStream(byteOrder), owns_(owns), stream_(stream)
{
}

// Defined here because delete needs the complete JUCE type, which the header only
// forward-declares.
DefaultInputStream::~DefaultInputStream()
{
    if (owns_)
        delete stream_;
}

bool DefaultInputStream::Seek(uint64_t position)
{
    // A larger position would turn negative in the cast to JUCE's signed type.
    if (stream_ == nullptr || position > static_cast<uint64_t>(std::numeric_limits<juce::int64>::max()))
        return false;
    return stream_->setPosition(static_cast<juce::int64>(position));
}

int64_t DefaultInputStream::GetPosition()
{
    return stream_ != nullptr ? stream_->getPosition() : 0;
}

bool DefaultInputStream::IsExhausted()
{
    return stream_ == nullptr || stream_->isExhausted();
}

bool DefaultInputStream::Skip(int64_t count)
{
    if (stream_ == nullptr)
        return false;
    const int64_t position = stream_->getPosition();
    int64_t target = 0;
    // Negative counts move back: from position 10, -4 leads to 6, while -11 is refused and leaves
    // the position alone.
    if (__builtin_add_overflow(position, count, &target) || target < 0)
        return false;
    return stream_->setPosition(target);
}

int64_t DefaultInputStream::GetLength()
{
    return stream_ != nullptr ? stream_->getTotalLength() : -1;
}

int DefaultInputStream::Read(void* destination, int size)
{
    if (stream_ == nullptr || destination == nullptr || size <= 0)
        return 0;
    return stream_->read(destination, size);
}
} // namespace vyr
