#pragma once

#include <juce_events/juce_events.h>

#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vyr
{
/** True on the JUCE message thread. False on every other thread, and on every thread while no message
    manager exists. Threads: any. */
inline bool IsMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/*  The process-wide, lock-free queue that carries notifications of one argument list from any thread to the
    message thread, where a 60 Hz timer delivers them in the order they were posted.

    A record names a delivery function, its target and the arguments, and holds a weak anchor: the record is
    delivered only when the anchor can still be locked, and the anchor stays locked while the delivery runs,
    so nothing the anchor guards can die under it. Arguments passed by reference travel as pointers, so the
    anchor must guard what they refer to.

    Memory is reserved once when the channel opens (records and both queues' node pools); posting takes a
    record from the free pool and pushes it, and neither allocates nor waits. When the pool is empty the
    notification is dropped.

    The channel is made only by Open on the message thread (never lazily on whatever thread posts first) and
    is deleted by JUCE's shutdown (juce::DeletedAtShutdown) or by Close. Afterwards posts are dropped until
   the next Open. */
template <typename... Args>
class AsyncSignalChannel final : private juce::Timer, private juce::DeletedAtShutdown
{
    template <typename T>
    using Stored = std::conditional_t<std::is_reference_v<T>, std::remove_reference_t<T>*, std::decay_t<T>>;

  public:
    /** Notifications that can wait at once; more are dropped until some are delivered. */
    static constexpr std::uint32_t kCapacity = 32768;
    /** 60 Hz, in whole milliseconds. */
    static constexpr int kTimerPeriodMs = 1000 / 60;
    /** A tick delivers at most this many, so that slots that keep posting cannot stall the message thread. */
    static constexpr std::uint32_t kMaxDeliveriesPerTick = 4 * kCapacity;

    using Delivery = void (*)(void* target, Args... args);

    /** Makes the channel and starts its timer when none is open; true when one is open afterwards.
        Threads: message thread only: elsewhere nothing is made and the answer is whether one is open. */
    static bool Open()
    {
        if (instance.load(std::memory_order_acquire) != nullptr)
            return true;
        if (!IsMessageThread())
            return false;
        instance.store(new AsyncSignalChannel(), std::memory_order_release);
        return true;
    }

    /** Deletes the channel (as JUCE's shutdown does), dropping what waits. Threads: message thread. */
    static void Close() { delete instance.load(std::memory_order_acquire); }

    static bool IsOpen() noexcept { return instance.load(std::memory_order_acquire) != nullptr; }

    /** Queues one delivery; false when it was dropped (no channel, or all records in use).
        Threads: any, the audio thread included: never blocks, never allocates. */
    static bool Post(const std::weak_ptr<const void>& anchor, Delivery deliver, void* target,
                     Args... args) noexcept
    {
        // Counted so that Close waits for posts in flight before it frees the queues.
        PostScope scope;
        AsyncSignalChannel* channel = instance.load(std::memory_order_acquire);
        return channel != nullptr && channel->Push(anchor, deliver, target, args...);
    }

    /** Delivers every waiting record now, as the timer does. Threads: message thread. */
    static void DeliverPending()
    {
        if (AsyncSignalChannel* channel = instance.load(std::memory_order_acquire))
            channel->Drain();
    }

    /** Records neither free nor being delivered. Threads: message thread (a snapshot). */
    static std::uint32_t GetPendingCount() noexcept
    {
        AsyncSignalChannel* channel = instance.load(std::memory_order_acquire);
        return channel != nullptr ? channel->pendingCount.load() : 0;
    }

    /** Whether the delivery timer runs, and its period. Threads: message thread. */
    static int GetTimerPeriod() noexcept
    {
        AsyncSignalChannel* channel = instance.load(std::memory_order_acquire);
        return channel != nullptr && channel->isTimerRunning() ? channel->getTimerInterval() : 0;
    }

    ~AsyncSignalChannel() override
    {
        stopTimer();
        AsyncSignalChannel* expected = this;
        instance.compare_exchange_strong(expected, nullptr);
        // A post that loaded the pointer before it was cleared may still be pushing.
        while (postsInFlight.load() != 0)
            std::this_thread::yield();
        Record* record = nullptr;
        while (pending.pop(record))
            record->Clear();
    }

  private:
    struct Record
    {
        std::weak_ptr<const void> anchor;
        Delivery deliver = nullptr;
        void* target = nullptr;
        std::tuple<Stored<Args>...> arguments;

        void Clear() noexcept
        {
            anchor.reset();
            deliver = nullptr;
            target = nullptr;
        }
    };

    using Queue = boost::lockfree::queue<Record*, boost::lockfree::capacity<kCapacity>>;

    class PostScope
    {
      public:
        PostScope() noexcept { postsInFlight.fetch_add(1); }
        ~PostScope() { postsInFlight.fetch_sub(1); }
        PostScope(const PostScope&) = delete;
        PostScope& operator=(const PostScope&) = delete;
    };

    AsyncSignalChannel() : records(std::make_unique<Record[]>(kCapacity))
    {
        for (std::uint32_t index = 0; index < kCapacity; ++index)
            while (!freePool.bounded_push(&records[index]))
                ;
        startTimer(kTimerPeriodMs);
    }

    bool Push(const std::weak_ptr<const void>& anchor, Delivery deliver, void* target, Args... args) noexcept
    {
        Record* record = nullptr;
        if (!freePool.pop(record))
            return false;
        record->anchor = anchor;
        record->deliver = deliver;
        record->target = target;
        record->arguments = std::tuple<Stored<Args>...>(StoreArgument<Args>(args)...);
        pendingCount.fetch_add(1);
        if (!pending.bounded_push(record))
        {
            // Cannot happen while every record comes from the pool, but a record is never lost.
            pendingCount.fetch_sub(1);
            record->Clear();
            while (!freePool.bounded_push(record))
                ;
            return false;
        }
        return true;
    }

    template <typename T>
    static Stored<T> StoreArgument(std::conditional_t<std::is_reference_v<T>, T, const T&> value) noexcept
    {
        if constexpr (std::is_reference_v<T>)
            return &value;
        else
            return value;
    }

    template <typename T> static T LoadArgument(const Stored<T>& stored) noexcept
    {
        if constexpr (std::is_reference_v<T>)
            return *stored;
        else
            return stored;
    }

    void Deliver(Record& record)
    {
        if (std::shared_ptr<const void> alive = record.anchor.lock())
        {
            std::apply([&](const Stored<Args>&... stored)
                       { record.deliver(record.target, LoadArgument<Args>(stored)...); },
                       record.arguments);
        }
    }

    void Drain()
    {
        Record* record = nullptr;
        for (std::uint32_t delivered = 0; delivered < kMaxDeliveriesPerTick && pending.pop(record);
             ++delivered)
        {
            pendingCount.fetch_sub(1);
            // Back to the pool even when a slot throws.
            struct Recycle
            {
                AsyncSignalChannel& channel;
                Record& record;
                ~Recycle()
                {
                    record.Clear();
                    while (!channel.freePool.bounded_push(&record))
                        ;
                }
            } recycle{*this, *record};
            Deliver(*record);
        }
    }

    void timerCallback() override { Drain(); }

    static inline std::atomic<AsyncSignalChannel*> instance{nullptr};
    static inline std::atomic<std::uint32_t> postsInFlight{0};

    std::unique_ptr<Record[]> records;
    Queue freePool;
    Queue pending;
    std::atomic<std::uint32_t> pendingCount{0};
};
} // namespace vyr
