/*
 * Forwards the engine's writes and seeks to a wrapped JUCE stream, which holds the position and
 * any buffered data. Arguments that cannot be passed on are refused before they reach it.
 */
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace vyr
{
DefaultOutputStream::DefaultOutputStream(juce::OutputStream* stream, bool owns)
    : DefaultOutputStream(stream, kLittleEndian, owns)
{
}

DefaultOutputStream::DefaultOutputStream(juce::OutputStream* stream, int32_t byteOrder, bool owns)
    : OutputStream(byteOrder), owns_(owns), stream_(stream)
{
}

// Without ownership the wrapped stream is left as it is, neither flushed nor deleted.
DefaultOutputStream::~DefaultOutputStream()
{
    if (owns_)
        delete stream_;
}

void DefaultOutputStream::Flush()
{
    if (stream_ != nullptr)
        stream_->flush();
}

bool DefaultOutputStream::Seek(uint64_t position)
{
    // The unsigned position has to fit JUCE's signed 64-bit one before the cast.
    if (stream_ == nullptr || position > static_cast<uint64_t>(std::numeric_limits<juce::int64>::max()))
        return false;
    return stream_->setPosition(static_cast<juce::int64>(position));
}

int64_t DefaultOutputStream::GetPosition()
{
    return stream_ != nullptr ? stream_->getPosition() : 0;
}

bool DefaultOutputStream::Write(const void* data, int size)
{
    // A negative size would widen to an enormous byte count.
    if (stream_ == nullptr || size < 0 || (size > 0 && data == nullptr))
        return false;
    // A write of 0 bytes is forwarded as well, so its result is the wrapped stream's.
    return stream_->write(data, static_cast<size_t>(size));
}
} // namespace vyr
