#include "Vyr/Engine/Elements/ElementThreads.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace vyr
{
namespace
{
// Static initialisation runs on the thread that loads the program (or the plug-in library).
const std::thread::id initialisingThread = std::this_thread::get_id();

// The published holder of the message thread's role, and the manager it held it for. They are stored and
// read one after the other: a reader between the two stores of a publish takes the slow path or the answer
// of the publish before, which is what it would get a moment earlier.
std::atomic<std::thread::id> roleHolder{};
std::atomic<const juce::MessageManager*> roleManager{nullptr};
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

void Withdraw(std::thread::id holder) noexcept
{
    roleHolder.compare_exchange_strong(holder, std::thread::id(), std::memory_order_acq_rel);
}

/** Withdraws the calling thread's record when the thread ends: a thread made later may get the same id. */
class HolderRecordEnd
{
  public:
    void Arm() noexcept { armed = true; }
    ~HolderRecordEnd()
    {
        if (armed)
            Withdraw(std::this_thread::get_id());
    }

  private:
    bool armed = false;
};

thread_local HolderRecordEnd holderRecordEnd;

constinit thread_local bool inAudioCallback = false;
} // namespace

bool PublishMessageThreadRole() noexcept
{
    const std::thread::id self = std::this_thread::get_id();
    const juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || !manager->isThisTheMessageThread())
    {
        Withdraw(self);
        return false;
    }
    holderRecordEnd.Arm();
    roleManager.store(manager, std::memory_order_release);
    roleHolder.store(self, std::memory_order_release);
    return true;
}

bool IsMessageThread() noexcept
{
    const juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return false;
    const std::thread::id holder = roleHolder.load(std::memory_order_acquire);
    if (holder == std::thread::id() || roleManager.load(std::memory_order_acquire) != manager)
        return PublishMessageThreadRole();
    return holder == std::this_thread::get_id();
}

bool IsInAudioCallback() noexcept
{
    return inAudioCallback;
}

ScopedAudioCallback::ScopedAudioCallback() noexcept : outer(inAudioCallback)
{
    inAudioCallback = true;
}

ScopedAudioCallback::~ScopedAudioCallback()
{
    inAudioCallback = outer;
}

bool IsElementOwnerThread() noexcept
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        return IsMessageThread();
    return std::this_thread::get_id() == initialisingThread;
}
} // namespace vyr
