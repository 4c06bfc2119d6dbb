/*
 * Lets JUCE code read from a vyr::InputStream by forwarding to the wrapped pointer, which must not
 * be null. Position and end of data live in that stream, so moving it elsewhere also moves this
 * adapter.
 */
#include "Vyr/FileSystem/JuceInputStream.h"

namespace vyr
{
JuceInputStream::JuceInputStream(vyr::InputStream* stream, bool owned) : owned_(owned), stream_(stream)
{
    jassert(stream != nullptr);
}

JuceInputStream::~JuceInputStream()
{
    // Without ownership the stream stays the caller's to delete, and must outlive its use here.
    if (owned_)
        delete stream_;
}

juce::int64 JuceInputStream::getTotalLength()
{
    return stream_->GetLength();
}

bool JuceInputStream::isExhausted()
{
    return stream_->IsExhausted();
}

int JuceInputStream::read(void* destBuffer, int maxBytesToRead)
{
    return stream_->Read(destBuffer, maxBytesToRead);
}

juce::int64 JuceInputStream::getPosition()
{
    return stream_->GetPosition();
}

bool JuceInputStream::setPosition(juce::int64 newPosition)
{
    // A negative position has no unsigned form; JUCE streams refuse it too.
    if (newPosition < 0)
        return false;
    return stream_->Seek(static_cast<uint64_t>(newPosition));
}

void JuceInputStream::skipNextBytes(juce::int64 numBytesToSkip)
{
    // Zero and negative counts leave the position unchanged.
    if (numBytesToSkip > 0)
        stream_->Skip(numBytesToSkip);
}

String JuceInputStream::ReadLine()
{
    return stream_->ReadLine();
}
} // namespace vyr
