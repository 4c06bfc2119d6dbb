#include "Vyr/Utils/AsyncCommandManager.h"

#include "Vyr/Utils/TlsfAllocator.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vyr
{
namespace
{
std::atomic<std::uint32_t> nextCommandId{0};

// The data pool's memory: its control record from the system, then the one region the manager made; any
// further request (growth) is refused, so that the pool never asks the system on a poster's thread.
std::byte* dataRegionToHand = nullptr;
int dataPoolRequests = 0;
void* HandDataPoolMemory(std::size_t size)
{
    switch (dataPoolRequests++)
    {
    case 0:
        return std::malloc(size);
    case 1:
        return dataRegionToHand;
    default:
        return nullptr;
    }
}
void ReleaseDataPoolMemory(void* memory)
{
    if (memory != dataRegionToHand)
        std::free(memory);
}

} // namespace

// ---- Command ----------------------------------------------------------------------------------------------

AsyncCommandManager::Command::Command() : id(nextCommandId.fetch_add(1, std::memory_order_relaxed)) {}

AsyncCommandManager::Command::~Command() = default;

void AsyncCommandManager::Command::LuaRelease(Command* command) noexcept
{
    ReleaseLater(command);
}

void AsyncCommandManager::Command::MarkCancelled() noexcept
{
    state.store(Cancelled, std::memory_order_release);
    progress.store(1.0, std::memory_order_release);
    success.store(false, std::memory_order_release);
}

// ---- Channel ----------------------------------------------------------------------------------------------

AsyncCommandManager::Channel::Channel() = default;

std::shared_ptr<AsyncCommandManager::Channel> AsyncCommandManager::Channel::Create()
{
    std::shared_ptr<Channel> channel(new Channel());
    Instance().AddChannel(channel.get());
    return channel;
}

AsyncCommandManager::Channel::~Channel()
{
    Instance().RemoveChannel(this);
    Command* command = nullptr;
    while (posted.TryPop(command))
    {
        Instance().pending.fetch_sub(1, std::memory_order_acq_rel);
        command->decReferenceCount();
    }
    while (done.TryPop(command))
        command->decReferenceCount();
}

bool AsyncCommandManager::Channel::Post(Command* command, bool wakeWorker)
{
    std::weak_ptr<Channel> self = shared_from_this();
    // Counted before anything else: a post that passes the count finds room in the posted queue, and the
    // worker later finds room in the done queue.
    if (held.fetch_add(1, std::memory_order_acq_rel) >= kCapacity)
    {
        held.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    command->owner = std::move(self);
    command->incReferenceCount();
    AsyncCommandManager& manager = Instance();
    // Raised before the push: the worker never sees more commands than the count says, so it never goes
    // below zero. Sequentially consistent, as Sleep needs.
    manager.pending.fetch_add(1, std::memory_order_seq_cst);
    if (!posted.TryPush(command))
    {
        // Not reached while the count holds; refused rather than waited for all the same.
        manager.pending.fetch_sub(1, std::memory_order_acq_rel);
        command->owner.reset();
        command->decReferenceCount();
        held.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    if (wakeWorker)
        manager.Wake();
    return true;
}

AsyncCommandManager::CommandPtr AsyncCommandManager::Channel::Pop()
{
    Command* command = nullptr;
    if (!done.TryPop(command))
        return nullptr;
    doneCount.fetch_sub(1, std::memory_order_acq_rel);
    held.fetch_sub(1, std::memory_order_acq_rel);
    CommandPtr result(command);
    command->decReferenceCount(); // the queue's reference now lives in result
    return result;
}

// ---- Manager ----------------------------------------------------------------------------------------------

AsyncCommandManager& AsyncCommandManager::Instance()
{
    static AsyncCommandManager manager;
    return manager;
}

AsyncCommandManager::AsyncCommandManager()
    : dataRegion(new std::byte[kDataPoolBytes])
{
    dataRegionToHand = dataRegion.get();
    // A growth size unlike the region's: the pool hands back only wholly free regions of the growth size, so
    // it keeps its one region for good.
    dataPool = TlsfCreatePool(&HandDataPoolMemory, &ReleaseDataPoolMemory, kDataPoolBytes, kDataPoolBytes,
                              kDataPoolBytes / 2);
    // A full pool is met on the audio thread too, and reaches the script as the queue-full error.
    TlsfSetQuiet(dataPool, true);
    batch.reserve(kBatchReserve);
    worker = std::thread([this] { WorkerLoop(); });
}

AsyncCommandManager::~AsyncCommandManager()
{
    stop.store(true, std::memory_order_seq_cst);
    Wake();
    if (worker.joinable())
        worker.join();
    for (Command* command : batch)
        command->decReferenceCount();
    RunLaterReleases();
    TlsfDestroyPool(dataPool);
}

void* AsyncCommandManager::Allocate(std::size_t size) noexcept
{
    AsyncCommandManager& manager = Instance();
    if (size <= kCommandSlotBytes)
        return manager.slots.Take();
    if (size <= kLargeCommandSlotBytes)
        return manager.largeSlots.Take();
    return nullptr;
}

bool AsyncCommandManager::AreSlotsRunningLow() noexcept
{
    const AsyncCommandManager& manager = Instance();
    return manager.slots.IsRunningLow() || manager.largeSlots.IsRunningLow();
}

void AsyncCommandManager::Deallocate(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    AsyncCommandManager& manager = Instance();
    if (manager.slots.GiveBack(memory) || manager.largeSlots.GiveBack(memory))
        return;
    // Memory that no slot holds is not the pool's to take back.
    jassertfalse;
}

void* AsyncCommandManager::AllocateData(std::size_t size, bool realtime) noexcept
{
    AsyncCommandManager& manager = Instance();
    // The audio thread neither waits for the lock nor gives up on a busy one: its commands carry reserved
    // data instead.
    if (realtime || manager.dataPool == nullptr || size >= kDataPoolBytes)
        return nullptr;
    while (manager.dataLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    void* memory = TlsfMalloc(size, manager.dataPool);
    manager.dataLock.clear(std::memory_order_release);
    return memory;
}

void AsyncCommandManager::DeallocateData(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    AsyncCommandManager& manager = Instance();
    while (manager.dataLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    TlsfFree(memory, manager.dataPool);
    manager.dataLock.clear(std::memory_order_release);
}

void AsyncCommandManager::WakeWorker() noexcept
{
    Instance().Wake();
}

bool AsyncCommandManager::IsStopping() noexcept
{
    return Instance().stop.load(std::memory_order_acquire);
}

void AsyncCommandManager::ReleaseLater(Command* command) noexcept
{
    if (command == nullptr)
        return;
    AsyncCommandManager& manager = Instance();
    // Both counts are raised before the push, as a post raises its own: an idle wait sees the release before
    // the worker can run it, and the worker's sleep sees it (sequentially consistent, as Sleep needs).
    manager.laterCount.fetch_add(1, std::memory_order_seq_cst);
    manager.pending.fetch_add(1, std::memory_order_seq_cst);
    if (!manager.laterReleases.TryPush(command))
    {
        manager.pending.fetch_sub(1, std::memory_order_acq_rel);
        manager.laterCount.fetch_sub(1, std::memory_order_acq_rel);
        command->decReferenceCount();
        return;
    }
    manager.Wake();
}

void AsyncCommandManager::RunLaterReleases()
{
    Command* command = nullptr;
    while (laterReleases.TryPop(command))
    {
        pending.fetch_sub(1, std::memory_order_acq_rel);
        command->decReferenceCount();
        laterCount.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void AsyncCommandManager::AddChannel(Channel* channel)
{
    std::lock_guard<std::mutex> guard(channelMutex);
    channels.push_back(channel);
}

void AsyncCommandManager::RemoveChannel(Channel* channel)
{
    std::lock_guard<std::mutex> guard(channelMutex);
    channels.erase(std::remove(channels.begin(), channels.end(), channel), channels.end());
}

void AsyncCommandManager::Wake() noexcept
{
    // Only the poster that finds the worker asleep releases: the semaphore never counts past one.
    if (sleeping.exchange(false, std::memory_order_seq_cst))
        wake.release();
}

void AsyncCommandManager::Sleep()
{
    // The store and the loads below, against a poster's raise of the count and its exchange, are sequentially
    // consistent: either the worker sees the post, or the poster sees the worker asleep and wakes it.
    sleeping.store(true, std::memory_order_seq_cst);
    if (stop.load(std::memory_order_seq_cst) || pending.load(std::memory_order_seq_cst) > 0)
    {
        // Awake after all; a poster that cleared the flag meanwhile has released or is about to, and that
        // release is taken here so that none is left over for the next sleep.
        if (sleeping.exchange(false, std::memory_order_seq_cst))
            return;
    }
    wake.acquire();
}

bool AsyncCommandManager::WaitUntilIdle(double timeoutSeconds)
{
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    const auto pastBound = [&]
    {
        return timeoutSeconds >= 0.0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeoutSeconds;
    };
    while (pending.load(std::memory_order_acquire) > 0 || laterCount.load(std::memory_order_acquire) > 0)
    {
        if (pastBound())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    while (batchSize.load(std::memory_order_acquire) > 0)
    {
        if (pastBound())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void AsyncCommandManager::WorkerLoop()
{
    while (!stop.load(std::memory_order_acquire))
    {
        RunLaterReleases();
        if (std::unique_lock<std::mutex> guard(channelMutex, std::try_to_lock); guard.owns_lock())
        {
            for (Channel* channel : channels)
            {
                Command* command = nullptr;
                while (channel->posted.TryPop(command))
                {
                    batch.push_back(command);
                    batchSize.store(batch.size(), std::memory_order_release);
                    pending.fetch_sub(1, std::memory_order_acq_rel);
                }
            }
        }
        for (Command* command : batch)
        {
            const std::shared_ptr<Channel> owner = command->owner.lock();
            if (owner == nullptr)
                continue;
            if (command->IsCancelRequested())
                command->MarkCancelled();
            else
            {
                command->state.store(Command::Running, std::memory_order_release);
                command->progress.store(0.0, std::memory_order_release);
                try
                {
                    command->Execute();
                }
                catch (...)
                {
                    command->SetSuccess(false);
                }
                if (command->GetState() != Command::Cancelled)
                {
                    command->progress.store(1.0, std::memory_order_release);
                    command->state.store(Command::Finished, std::memory_order_release);
                }
            }
            command->incReferenceCount();
            // Always room: the channel holds no more commands than its done queue can take.
            if (owner->done.TryPush(command))
                owner->doneCount.fetch_add(1, std::memory_order_acq_rel);
            else
                command->decReferenceCount();
        }
        for (Command* command : batch)
            command->decReferenceCount();
        batch.clear();
        batchSize.store(0, std::memory_order_release);
        Sleep();
    }
}
} // namespace vyr
