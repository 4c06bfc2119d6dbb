#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <vector>

namespace vyr::test
{
/** Keeps the log lines written while it is installed as JUCE's current logger. Threads: any writer. */
class CapturingLogger : public juce::Logger
{
  public:
    CapturingLogger() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(previous); }

    /** The lines holding `text`. */
    std::vector<std::string> LinesWith(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
    bool Contains(const std::string& text) { return !LinesWith(text).empty(); }

  private:
    void logMessage(const juce::String& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(message.toStdString());
    }

    juce::Logger* previous;
    std::mutex mutex;
    std::vector<std::string> lines;
};
} // namespace vyr::test
