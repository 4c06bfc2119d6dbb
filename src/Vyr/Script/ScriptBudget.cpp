#include "Vyr/Script/ScriptBudget.h"

#include <ctime>

namespace vyr
{
void ScriptBudget::Start(double seconds) noexcept
{
    budget = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    cpuAtStart = ThreadCpuTime();
    deadline = std::chrono::steady_clock::now() + budget;
    active = true;
}

bool ScriptBudget::IsSpent() noexcept
{
    if (!active)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now <= deadline)
        return false;
    const std::chrono::nanoseconds used = ThreadCpuTime() - cpuAtStart;
    if (used > budget)
        return true;
    // A thread runs for no longer than the wall clock moves: the rest of the budget cannot be spent before
    // that much wall-clock time has passed, so the CPU clock need not be read again until then.
    deadline = now + (budget - used);
    return false;
}

std::chrono::nanoseconds ScriptBudget::ThreadCpuTime() noexcept
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}
} // namespace vyr
