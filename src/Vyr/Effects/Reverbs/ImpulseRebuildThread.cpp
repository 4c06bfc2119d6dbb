#include "Vyr/Effects/Reverbs/ImpulseRebuildThread.h"

#include "Vyr/Utils/FutexWord.h"

namespace vyr
{
ImpulseRebuildThread::ImpulseRebuildThread(const juce::String& name, std::function<void()> body, int debounce)
    : juce::Thread(name), rebuild(std::move(body)), debounceMs(debounce)
{
    startThread();
}

ImpulseRebuildThread::~ImpulseRebuildThread()
{
    signalThreadShouldExit();
    Wake();
    stopThread(-1);
}

void ImpulseRebuildThread::Wake() noexcept
{
    wakeWord.fetch_add(1);
    FutexWake(wakeWord);
}

void ImpulseRebuildThread::Request() noexcept
{
    requestCount.fetch_add(1, std::memory_order_relaxed);
    requested.store(true);
    if (sleeping.load())
        Wake();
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
        // The word is read before the flags: a wake after this read makes the futex return at once.
        const std::uint32_t word = wakeWord.load();
        sleeping.store(true);
        if (!requested.load() && !threadShouldExit())
            FutexWait(wakeWord, word, nullptr);
        sleeping.store(false);
        if (threadShouldExit())
            break;
        if (!requested.load())
            continue;
        // A swept control sends many requests: wait until they pause before building once.
        if (debounceMs > 0)
        {
            std::uint32_t seen = 0;
            do
            {
                seen = requestCount.load(std::memory_order_relaxed);
                juce::Thread::sleep(debounceMs);
            } while (requestCount.load(std::memory_order_relaxed) != seen && !threadShouldExit());
        }
        // building is raised before requested falls, so IsBusy never shows a gap.
        building.store(true);
        while (requested.exchange(false) && !threadShouldExit())
            rebuild();
        building.store(false);
    }
}
} // namespace vyr
