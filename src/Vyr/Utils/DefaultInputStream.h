#pragma once

#include "Vyr/Utils/InputStream.h"

namespace juce
{
class InputStream;
}

namespace vyr
{
/** Presents any JUCE input stream (file, memory, buffered, sub-region) as an engine stream. The text
    readers are the engine's own, not JUCE's. Without a wrapped stream every read fails and the stream
    reports itself exhausted.

    Threads: one thread at a time. */
class DefaultInputStream : public InputStream
{
  public:
    /** With owns set, the wrapped stream is deleted with this one. */
    DefaultInputStream(juce::InputStream* stream, bool owns);
    DefaultInputStream(juce::InputStream* stream, int32_t byteOrder, bool owns);
    ~DefaultInputStream() override;

    bool Seek(uint64_t position) override;
    int64_t GetPosition() override;
    bool IsExhausted() override;
    bool Skip(int64_t count) override;
    int64_t GetLength() override;
    int Read(void* destination, int size) override;

    juce::InputStream* GetWrappedStream() const noexcept { return stream_; }

  private:
    bool owns_;
    juce::InputStream* stream_;
};
} // namespace vyr
