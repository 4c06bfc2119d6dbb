#pragma once

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/String.h"

#include <juce_core/juce_core.h>

namespace vyr
{
/** Presents an engine stream as a JUCE stream, so that JUCE's readers (XML, images, fonts, GZIP) can read
    files of the virtual file system. Reports exactly what the wrapped stream reports.

    Usually built on the stack with owned set around the stream that vyr::Path::CreateInputStream returned,
    so that the stream dies with the adaptor.

    Threads: one thread at a time, like the wrapped stream. */
class JuceInputStream : public juce::InputStream
{
  public:
    /** stream must not be null. With owned set it is deleted with the adaptor. */
    JuceInputStream(vyr::InputStream* stream, bool owned);
    ~JuceInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;
    void skipNextBytes(juce::int64 numBytesToSkip) override;

    /** The wrapped stream's line reader (line ends "\n", "\r" or "\r\n"). */
    String ReadLine();

  private:
    bool owned_;
    vyr::InputStream* stream_;

    JUCE_DECLARE_NON_COPYABLE(JuceInputStream)
};
} // namespace vyr
