#pragma once

#include "Vyr/Utils/OutputStream.h"

namespace juce
{
class OutputStream;
}

namespace vyr
{
/** Presents any JUCE output stream (file, memory) as an engine stream. Without a wrapped stream every
    write fails.

    Threads: one thread at a time. */
class DefaultOutputStream : public OutputStream
{
  public:
    /** With owns set, the wrapped stream is deleted (and so flushed) with this one. */
    DefaultOutputStream(juce::OutputStream* stream, bool owns);
    DefaultOutputStream(juce::OutputStream* stream, int32_t byteOrder, bool owns);
    ~DefaultOutputStream() override;

    void Flush() override;
    bool Seek(uint64_t position) override;
    int64_t GetPosition() override;
    bool Write(const void* data, int size) override;

    juce::OutputStream* GetWrappedStream() const noexcept { return stream_; }

  private:
    bool owns_;
    juce::OutputStream* stream_;
};
} // namespace vyr
