#pragma once

#include "Vyr/Utils/FixedBlockSet.h"
#include "Vyr/Utils/BoundedMpmcQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace vyr
{
/*  Work that must not run on the thread that asks for it (a script's file, data and state requests): each
    request is a command posted through a channel; one process-wide worker thread runs the commands of all
    channels in turn and hands each back through the channel it came from.

    Scripts post from the audio thread, so nothing a client calls waits: command memory comes from slots
    reserved when the manager is made, handed out through a lock-free ring of free slots; a channel refuses a
    command beyond its room instead of waiting for the worker; the worker is woken by a semaphore that only
    a poster which finds it asleep posts. The worker only tries the channel list's lock, so it never waits on
    a client either.

    Threads: Post and collecting on the client's thread (the audio thread of a script); the worker runs
    Execute; Allocate and Deallocate on any thread. All of them never wait and never call the system
    allocator. */
class AsyncCommandManager
{
  public:
    class Channel;

    /** A unit of work: state 0 pending, 1 running, 2 finished, 3 cancelled. State, success, cancel request
        and progress are written by the worker and read by other threads, whole. */
    class Command : public juce::ReferenceCountedObject
    {
      public:
        /** Scripts see a command as the class of its dynamic type. */
        using LuaRootClass = Command;
        /** A script's handle lets go through the worker (ReleaseLater). */
        static void LuaRelease(Command* command) noexcept;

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

    /** A client's link to the worker: commands in, finished commands back. */
    class Channel : public std::enable_shared_from_this<Channel>
    {
      public:
        /** Commands a channel holds at once, from the post until the client pops them back. Both queues have
            this room, so neither can be full when the count allows a post, and the worker never waits to hand
            a command back. */
        static constexpr std::size_t kCapacity = 32768;

        /** A channel registered with the manager. Threads: not the audio thread. */
        static std::shared_ptr<Channel> Create();
        /** Unregisters; commands still posted never run, finished ones not collected are released. */
        ~Channel();

        /** Hands the command to the worker. False when the channel already holds kCapacity commands: the
            command is refused untouched (no reference taken, no owner set) and the caller tells its script.
            Never waits, never allocates. Throws std::bad_weak_ptr when no shared pointer owns the channel. */
        [[nodiscard]] bool Post(Command* command) { return Post(command, true); }
        /** Post that leaves waking the worker to a later WakeWorker when `wakeWorker` is false (a poster
            that starts many commands in one block wakes it once at the block's end). */
        [[nodiscard]] bool Post(Command* command, bool wakeWorker);
        /** Commands posted and not yet popped back (or dropped with the channel). */
        std::size_t GetNumHeld() const noexcept { return held.load(std::memory_order_acquire); }
        /** True when a finished command waits. Lock-free. */
        bool HasFinished() const noexcept { return doneCount.load(std::memory_order_acquire) > 0; }
        /** The oldest finished command, or null. Lock-free. */
        CommandPtr Pop();

      private:
        friend class AsyncCommandManager;
        Channel();

        BoundedMpmcQueue<Command*, kCapacity> posted;
        BoundedMpmcQueue<Command*, kCapacity> done;
        std::atomic<int> doneCount{0};
        std::atomic<std::size_t> held{0};
    };

    /** The process's manager, made (with its worker) on first use. Threads: any. */
    static AsyncCommandManager& Instance();

    /** Bytes of each small command slot: room for a command without texts. */
    static constexpr std::size_t kCommandSlotBytes = 256;
    /** Small command slots of the process, reserved with the manager. */
    static constexpr std::size_t kCommandSlots = 4096;
    /** Bytes of each large slot: room for a command with four texts of 1,024 bytes (the file chooser). */
    static constexpr std::size_t kLargeCommandSlotBytes = 4608;
    static constexpr std::size_t kLargeCommandSlots = 512;
    // Fewer than a channel's room: while every command comes from a slot, a channel is never full.
    static_assert(kCommandSlots + kLargeCommandSlots <= Channel::kCapacity);
    /** Bytes of the pool of variable-sized command data (texts to save, data read, sequences to write). */
    static constexpr std::size_t kDataPoolBytes = 10240000;

    /** A free command slot for `size` bytes: a small one up to kCommandSlotBytes, else a large one; null
        when the size passes kLargeCommandSlotBytes or every slot of its size is taken (the command is then
        not made, and the caller tells its script). Threads: any; never waits. */
    static void* Allocate(std::size_t size) noexcept;
    /** Gives back a slot from Allocate; null is ignored. Threads: any; never waits. */
    static void Deallocate(void* memory) noexcept;
    /** True when seven eighths or more of the small or of the large slots are taken: a script's handles
        that are no longer reachable still hold theirs until its collector runs, so the starter collects.
        Threads: any; never waits. */
    static bool AreSlotsRunningLow() noexcept;

    /** Data of a command, 16-byte aligned, from a fixed pool; null when the pool has no room. Never on the
        audio thread (`realtime`: null at once, the lock untouched); a command started there carries data
        reserved for it (CommandDataReserve). Threads: any; waits only for one constant-time pool call. */
    static void* AllocateData(std::size_t size, bool realtime) noexcept;
    /** Gives back data from AllocateData; null is ignored. Threads: not the audio thread. */
    static void DeallocateData(void* memory) noexcept;

    /** Drops one reference on the worker thread, so that a last release (a command's destructor) never runs
        on the calling thread. Threads: any; never waits, never allocates. */
    static void ReleaseLater(Command* command) noexcept;

    /** Wakes the worker for what was posted without waking it. Threads: any; never waits. */
    static void WakeWorker() noexcept;

    /** True once the manager is shutting down: work that waits (a file chooser) gives up. Threads: any. */
    static bool IsStopping() noexcept;

    /** Returns once nothing is posted, the worker's current round has ended and every release handed to it
        is done; true then. False when that took longer than `timeoutSeconds` (negative: no bound). */
    bool WaitUntilIdle(double timeoutSeconds = -1.0);

    ~AsyncCommandManager();
    AsyncCommandManager(const AsyncCommandManager&) = delete;
    AsyncCommandManager& operator=(const AsyncCommandManager&) = delete;

  private:
    AsyncCommandManager();
    void AddChannel(Channel* channel);
    void RemoveChannel(Channel* channel);
    void WorkerLoop();
    /** Posts the wake-up when the worker sleeps or is about to; never waits. */
    void Wake() noexcept;
    /** Sleeps until a post or the stop arrives, unless one already has. */
    void Sleep();

    /** Commands one round takes without the batch growing. */
    static constexpr std::size_t kBatchReserve = 1024;

    /** Runs the releases handed over by ReleaseLater. Worker thread. */
    void RunLaterReleases();

    std::mutex channelMutex;
    std::atomic<bool> stop{false};
    std::atomic<int> pending{0};
    std::atomic<std::size_t> batchSize{0};
    // Set by the worker before it sleeps; a poster that clears it owes the semaphore one release, so the
    // semaphore never holds more than one.
    std::atomic<bool> sleeping{false};
    std::binary_semaphore wake{0};
    FixedBlockSet<kCommandSlotBytes, kCommandSlots> slots;
    FixedBlockSet<kLargeCommandSlotBytes, kLargeCommandSlots> largeSlots;
    // Each command is handed over at most once per handle; a full ring releases in place instead.
    BoundedMpmcQueue<Command*, 8192> laterReleases;
    std::atomic<int> laterCount{0};
    // The data pool: one fixed region, never grown, behind a flag lock held only for one constant-time
    // pool call.
    struct TlsfPool* dataPool = nullptr;
    std::unique_ptr<std::byte[]> dataRegion;
    std::atomic_flag dataLock = ATOMIC_FLAG_INIT;
    std::vector<Command*> batch;
    std::vector<Channel*> channels;
    std::thread worker;
};
} // namespace vyr
