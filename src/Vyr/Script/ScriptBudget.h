#pragma once

#include <chrono>

namespace vyr
{
/*  The time budget of one outermost call into a script. The wall clock is looked at often and cheaply; only
    once its deadline has passed is the thread's own CPU time read, and the call is over budget only when
    that too has passed the budget. A thread the system held back (preempted, stopped, or sleeping in a host
    callback) so keeps its script: only time the thread ran counts.

    Threads: the thread of the call; no heap, no lock. */
class ScriptBudget
{
  public:
    /** Starts the budget of an outermost call on this thread. */
    void Start(double seconds) noexcept;
    void Stop() noexcept { active = false; }
    bool IsActive() const noexcept { return active; }

    /** True while running and once the thread has run for longer than the budget since Start. */
    bool IsSpent() noexcept;

    /** The CPU time this thread has run. */
    static std::chrono::nanoseconds ThreadCpuTime() noexcept;

  private:
    std::chrono::steady_clock::time_point deadline{};
    std::chrono::nanoseconds cpuAtStart{};
    std::chrono::nanoseconds budget{};
    bool active = false;
};
} // namespace vyr
