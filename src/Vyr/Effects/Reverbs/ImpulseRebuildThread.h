#pragma once

// The update thread of a convolution effect: rebuilds the live state's engine when a parameter asks for it, so
// that neither the audio thread nor the thread that set the parameter builds engines. Requests that arrive while
// a rebuild runs are kept and served after it; with a debounce, a burst of requests (a swept control) gives one
// rebuild once the requests have paused.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vyr
{
/*  Threads: Request from any thread (it signals an event: no allocation); WaitUntilIdle off the audio thread, or
    on it while the host renders offline. The thread runs from construction to destruction. */
class ImpulseRebuildThread : private juce::Thread
{
  public:
    ImpulseRebuildThread(const juce::String& name, std::function<void()> rebuild, int debounceMs = 0);
    ~ImpulseRebuildThread() override;

    void Request() noexcept;
    /** True while a request waits or a rebuild runs. */
    bool IsBusy() const noexcept { return requested.load() || building.load(); }
    /** Returns once no request waits and no rebuild runs. */
    void WaitUntilIdle() const;

  private:
    void run() override;

    std::function<void()> rebuild;
    int debounceMs;
    std::atomic<bool> requested{false};
    std::atomic<bool> building{false};
};
} // namespace vyr
