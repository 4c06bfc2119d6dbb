/*
 * Forwards JUCE's output calls to one engine stream that it owns, testing for a null stream before
 * each call. A block too large for the engine's int count is handed over in several pieces.
 */
#include "Vyr/FileSystem/JuceOutputStream.h"

#include <algorithm>
#include <limits>

namespace vyr
{
JuceOutputStream::JuceOutputStream(vyr::OutputStream* stream) : stream_(stream) {}

JuceOutputStream::~JuceOutputStream()
{
    delete stream_;
}

void JuceOutputStream::flush()
{
    if (stream_ != nullptr)
        stream_->Flush();
}

bool JuceOutputStream::setPosition(juce::int64 newPosition)
{
    // A negative position is refused before the cast, which would turn -1 into 2^64 - 1.
    if (stream_ == nullptr || newPosition < 0)
        return false;
    return stream_->Seek(static_cast<uint64_t>(newPosition));
}

juce::int64 JuceOutputStream::getPosition()
{
    return stream_ != nullptr ? stream_->GetPosition() : 0;
}

bool JuceOutputStream::write(const void* dataToWrite, size_t numberOfBytes)
{
    if (stream_ == nullptr)
        return false;
    // The engine stream takes an int count: larger blocks go in pieces.
    constexpr size_t kMaxPiece = static_cast<size_t>(std::numeric_limits<int>::max());
    const char* data = static_cast<const char*>(dataToWrite);
    while (numberOfBytes > 0)
    {
        // With a 32-bit int, 3,000,000,000 bytes go out as 2,147,483,647 and then 852,516,353. A
        // later piece that fails returns false although the earlier ones were already accepted.
        const size_t piece = std::min(numberOfBytes, kMaxPiece);
        if (!stream_->Write(data, static_cast<int>(piece)))
            return false;
        data += piece;
        numberOfBytes -= piece;
    }
    return true;
}
} // namespace vyr
