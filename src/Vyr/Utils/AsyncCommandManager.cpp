#include "Vyr/Utils/AsyncCommandManager.h"

#include <algorithm>
#include <chrono>

namespace vyr
{
namespace
{
std::atomic<std::uint32_t> nextCommandId{0};
} // namespace

// ---- Command ----------------------------------------------------------------------------------------------

AsyncCommandManager::Command::Command() : id(nextCommandId.fetch_add(1, std::memory_order_relaxed)) {}

AsyncCommandManager::Command::~Command() = default;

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
    while (posted.pop(command))
    {
        Instance().pending.fetch_sub(1, std::memory_order_acq_rel);
        command->decReferenceCount();
    }
    while (done.pop(command))
        command->decReferenceCount();
}

bool AsyncCommandManager::Channel::Post(Command* command)
{
    command->owner = weak_from_this();
    command->incReferenceCount();
    AsyncCommandManager& manager = Instance();
    // Raised before the push: the worker never sees more commands than the count says, so it never goes
    // below zero.
    manager.pending.fetch_add(1, std::memory_order_acq_rel);
    while (!posted.bounded_push(command))
        std::this_thread::yield();
    manager.Wake();
    return true;
}

AsyncCommandManager::CommandPtr AsyncCommandManager::Channel::Pop()
{
    Command* command = nullptr;
    if (!done.pop(command))
        return nullptr;
    doneCount.fetch_sub(1, std::memory_order_acq_rel);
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
{
    batch.reserve(kBatchReserve);
    worker = std::thread([this] { WorkerLoop(); });
}

AsyncCommandManager::~AsyncCommandManager()
{
    stop.store(true, std::memory_order_release);
    Wake();
    if (worker.joinable())
        worker.join();
    for (Command* command : batch)
        command->decReferenceCount();
}

void* AsyncCommandManager::Allocate(std::size_t size)
{
    AsyncCommandManager& manager = Instance();
    std::lock_guard<std::mutex> guard(manager.poolMutex);
    return manager.pool.Reallocate(nullptr, 0, size);
}

void AsyncCommandManager::Deallocate(void* memory)
{
    if (memory == nullptr)
        return;
    AsyncCommandManager& manager = Instance();
    std::lock_guard<std::mutex> guard(manager.poolMutex);
    manager.pool.Reallocate(memory, 1, 0);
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

void AsyncCommandManager::Wake()
{
    std::lock_guard<std::mutex> guard(wakeMutex);
    wake.notify_all();
}

void AsyncCommandManager::WaitUntilIdle()
{
    using namespace std::chrono_literals;
    while (pending.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(10ms);
    while (batchSize.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(10ms);
}

void AsyncCommandManager::WorkerLoop()
{
    while (!stop.load(std::memory_order_acquire))
    {
        if (std::unique_lock<std::mutex> guard(channelMutex, std::try_to_lock); guard.owns_lock())
        {
            for (Channel* channel : channels)
            {
                Command* command = nullptr;
                while (channel->posted.pop(command))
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
            while (!owner->done.bounded_push(command))
                std::this_thread::yield();
            owner->doneCount.fetch_add(1, std::memory_order_acq_rel);
        }
        for (Command* command : batch)
            command->decReferenceCount();
        batch.clear();
        batchSize.store(0, std::memory_order_release);

        std::unique_lock<std::mutex> guard(wakeMutex);
        wake.wait(guard, [this]
                  { return stop.load(std::memory_order_acquire) || pending.load(std::memory_order_acquire) > 0; });
    }
}
} // namespace vyr
