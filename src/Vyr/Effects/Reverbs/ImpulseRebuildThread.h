#pragma once

// The update thread of a convolution effect: rebuilds the live state's engine when a parameter asks for it, so
// that neither the audio thread nor the thread that set the parameter builds engines. Requests that arrive while
// a rebuild runs are kept and served after it; with a debounce, a burst of requests (a swept control) gives one
// rebuild once the requests have paused.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vyr
{
/*  Threads: Request from any thread, the audio thread included: it takes no lock and never blocks (atomics,
    and a futex wake only while the thread sleeps); WaitUntilIdle off the audio thread, or on it while the host
    renders offline. The thread runs from construction to destruction. */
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
    /** Raises the wake word and wakes the thread if it sleeps on it. */
    void Wake() noexcept;

    std::function<void()> rebuild;
    int debounceMs;
    std::atomic<bool> requested{false};
    std::atomic<bool> building{false};
    /** Counts requests: the debounce waits until it stands still. */
    std::atomic<std::uint32_t> requestCount{0};
    /** The word the idle thread sleeps on, raised by a wake. Sequentially consistent with `requested`: a
        request either finds `sleeping` set and wakes, or the thread sees the request before it sleeps. */
    std::atomic<std::uint32_t> wakeWord{0};
    std::atomic<bool> sleeping{false};
};
} // namespace vyr
