#pragma once

#include "Vyr/Utils/TlsfAllocator.h"

#include <juce_core/juce_core.h>

#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr
{
/*  Work that must not run on the thread that asks for it (a script's file, data and state requests): each
    request is a command posted through a channel; one process-wide worker thread runs the commands of all
    channels in turn and hands each back through the channel it came from.

    Command memory comes from the manager's pool, so that making a command on the audio thread does not call
    the system allocator once the pool has grown. Posting and collecting take no lock beyond the moment the
    worker is woken; the worker only tries the channel list's lock, so it never waits on a client.

    Threads: Post and collecting on the client's thread (the audio thread of a script); the worker runs
    Execute; Allocate and Deallocate on any thread. */
class AsyncCommandManager
{
  public:
    class Channel;

    /** A unit of work: state 0 pending, 1 running, 2 finished, 3 cancelled. State, success, cancel request
        and progress are written by the worker and read by other threads, whole. */
    class Command : public juce::ReferenceCountedObject
    {
      public:
        enum State : std::int32_t
        {
            Pending = 0,
            Running = 1,
            Finished = 2,
            Cancelled = 3,
        };

        /** Ids count from 0 across the process, each handed out once. */
        Command();
        ~Command() override;

        /** The work, on the worker thread. Reports failure through SetSuccess; an exception it throws ends
            the command without success. */
        virtual void Execute() = 0;

        State GetState() const noexcept { return state.load(std::memory_order_acquire); }
        bool IsSuccessful() const noexcept { return success.load(std::memory_order_acquire); }
        double GetProgress() const noexcept { return progress.load(std::memory_order_acquire); }
        std::uint32_t GetId() const noexcept { return id; }
        void SetSuccess(bool value) noexcept { success.store(value, std::memory_order_release); }
        void SetProgress(double value) noexcept { progress.store(value, std::memory_order_release); }
        /** Asks the worker not to run the command; true when the request was new. */
        bool RequestCancel() noexcept { return !cancelRequest.exchange(true); }
        bool IsCancelRequested() const noexcept { return cancelRequest.load(std::memory_order_acquire); }
        /** State cancelled, progress 1, success false. */
        void MarkCancelled() noexcept;

      private:
        friend class AsyncCommandManager;
        friend class Channel;

        std::atomic<State> state{Pending};
        std::atomic<bool> success{false};
        std::atomic<bool> cancelRequest{false};
        std::atomic<double> progress{0.0};
        std::weak_ptr<Channel> owner;
        std::uint32_t id;
    };

    using CommandPtr = juce::ReferenceCountedObjectPtr<Command>;

    /** A client's link to the worker: commands in, finished commands back, each queue of fixed room. */
    class Channel : public std::enable_shared_from_this<Channel>
    {
      public:
        static constexpr std::size_t kCapacity = 32768;

        /** A channel registered with the manager. Threads: not the audio thread. */
        static std::shared_ptr<Channel> Create();
        /** Unregisters; commands still posted never run, finished ones not collected are released. */
        ~Channel();

        /** Hands the command to the worker; waits (yielding) only while the queue is full. */
        bool Post(Command* command);
        /** True when a finished command waits. Lock-free. */
        bool HasFinished() const noexcept { return doneCount.load(std::memory_order_acquire) > 0; }
        /** The oldest finished command, or null. Lock-free. */
        CommandPtr Pop();

      private:
        friend class AsyncCommandManager;
        Channel();

        boost::lockfree::queue<Command*, boost::lockfree::capacity<kCapacity>> posted;
        boost::lockfree::queue<Command*, boost::lockfree::capacity<kCapacity>> done;
        std::atomic<int> doneCount{0};
    };

    /** The process's manager, made (with its worker) on first use. Threads: any. */
    static AsyncCommandManager& Instance();

    /** Pool memory for a command, or null when the pool cannot give it. */
    static void* Allocate(std::size_t size);
    static void Deallocate(void* memory);

    /** Returns once nothing is posted and the worker's current round has ended. */
    void WaitUntilIdle();

    ~AsyncCommandManager();
    AsyncCommandManager(const AsyncCommandManager&) = delete;
    AsyncCommandManager& operator=(const AsyncCommandManager&) = delete;

  private:
    AsyncCommandManager();
    void AddChannel(Channel* channel);
    void RemoveChannel(Channel* channel);
    void WorkerLoop();
    void Wake();

    /** The first region of the command pool and every further one. */
    static constexpr std::size_t kPoolRegionSize = 1'024'000;
    /** Commands one round takes without the batch growing. */
    static constexpr std::size_t kBatchReserve = 1024;

    std::mutex channelMutex;
    std::mutex poolMutex;
    std::atomic<bool> stop{false};
    std::atomic<int> pending{0};
    std::atomic<std::size_t> batchSize{0};
    std::mutex wakeMutex;
    std::condition_variable wake;
    TlsfAllocator pool{kPoolRegionSize};
    std::vector<Command*> batch;
    std::vector<Channel*> channels;
    std::thread worker;
};
} // namespace vyr
