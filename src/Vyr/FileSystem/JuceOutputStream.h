#pragma once

#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>

namespace vyr
{
/** Presents an engine stream as a JUCE stream, so that JUCE's writers can write files of the virtual file
    system. Owns the wrapped stream: deleting the adaptor deletes (and so flushes) it.

    Threads: one thread at a time, like the wrapped stream. */
class JuceOutputStream : public juce::OutputStream
{
  public:
    /** A null stream makes every write fail. */
    explicit JuceOutputStream(vyr::OutputStream* stream);
    ~JuceOutputStream() override;

    void flush() override;
    bool setPosition(juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    /** True when the wrapped stream accepted every byte. */
    bool write(const void* dataToWrite, size_t numberOfBytes) override;

  private:
    vyr::OutputStream* stream_;

    JUCE_DECLARE_NON_COPYABLE(JuceOutputStream)
};
} // namespace vyr
