#include "Vyr/Effects/Reverbs/ImpulseRebuildThread.h"

namespace vyr
{
ImpulseRebuildThread::ImpulseRebuildThread(const juce::String& name, std::function<void()> body, int debounce)
    : juce::Thread(name), rebuild(std::move(body)), debounceMs(debounce)
{
    startThread();
}

ImpulseRebuildThread::~ImpulseRebuildThread()
{
    stopThread(-1);
}

void ImpulseRebuildThread::Request() noexcept
{
    requested.store(true);
    notify();
}

void ImpulseRebuildThread::WaitUntilIdle() const
{
    while (IsBusy() && isThreadRunning())
        juce::Thread::sleep(1);
}

void ImpulseRebuildThread::run()
{
    while (!threadShouldExit())
    {
        wait(-1);
        if (threadShouldExit())
            break;
        // A swept control sends many requests: wait until they pause before building once.
        if (debounceMs > 0)
            while (requested.load() && wait(debounceMs) && !threadShouldExit())
            {
            }
        // building is raised before requested falls, so IsBusy never shows a gap.
        building.store(true);
        while (requested.exchange(false) && !threadShouldExit())
            rebuild();
        building.store(false);
    }
}
} // namespace vyr
