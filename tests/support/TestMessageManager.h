#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// The Linux message loop's single step (JUCE's own; modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr::test
{
/** The message manager of a test that makes the calling thread its message thread: made here when the program
    has none yet, and then deleted again when the test ends.

    JUCE's timer thread outlives a deleted message manager, and it starts only once the message posted when it
    was made (with a program's first timer) is delivered. A test that deleted its manager before its loop ran
    that message took the start with it: the timer thread then never runs, and no timer is called again in
    that process, whichever test comes next. So a new manager has the start posted to it once more (JUCE's own
    restart after its message manager has gone, which also calls any timers due now, on this thread). */
class TestMessageManager
{
  public:
    TestMessageManager() : hadOne(juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        juce::MessageManager::getInstance();
        if (!hadOne)
            juce::Timer::callPendingTimersSynchronously();
    }
    ~TestMessageManager()
    {
        if (!hadOne)
            juce::MessageManager::deleteInstance();
    }
    TestMessageManager(const TestMessageManager&) = delete;
    TestMessageManager& operator=(const TestMessageManager&) = delete;

    /** Runs the message loop until `done` holds or `seconds` have passed. */
    static void RunUntil(const std::function<bool()>& done, double seconds = 5.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

  private:
    const bool hadOne;
};
} // namespace vyr::test
