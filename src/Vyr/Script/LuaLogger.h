#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace vyr
{
/*  The console of one script element: what the script prints and the errors the element reports. Texts are
    appended as given (no line end added) to a pending text and moved into the console text on the message
    thread, all texts of one update in the order they came.

    Threads: logMessage and Clear on any thread but the audio thread (the element queues audio-thread texts
    and hands them over later); GetText on the message thread. */
class LuaLogger : public juce::Logger, private juce::AsyncUpdater
{
  public:
    LuaLogger() = default;
    ~LuaLogger() override;

    void logMessage(const juce::String& message) override;
    /** Empties the pending and the console text. */
    void Clear();
    /** Moves the pending text into the console text now (what the asynchronous update does). */
    void Flush();
    /** The console text. */
    juce::String GetText() const;

  private:
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    juce::String pendingText;
    juce::String consoleText;
};
} // namespace vyr
