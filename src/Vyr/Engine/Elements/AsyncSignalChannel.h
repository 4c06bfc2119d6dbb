#pragma once

#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Utils/BoundedMpmcQueue.h"
#include "Vyr/Utils/SignalSlotsMap.h"

#include <juce_events/juce_events.h>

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
/*  The process-wide, lock-free queue that carries notifications of one argument list from any thread to the
    message thread, where a 60 Hz timer delivers them in the order they were posted.

    A record names a delivery function, its target and the arguments, and holds a weak anchor: the record is
    delivered only when the anchor can still be locked, and the anchor stays locked while the delivery runs,
    so nothing the anchor guards can die under it. Arguments passed by reference travel as pointers, so the
    anchor must guard what they refer to. The record also keeps the slot clock's reading at the post, which
    the delivery hands on so that slots connected after the post are not called (SlotClock).

    Memory is reserved once when the channel opens: a ring of kCapacity records. Posting fills the next free
    record in place and neither allocates nor waits; when every record waits, the notification is dropped.
    The ring hands each record over with an acquire/release pair (BoundedMpmcQueue), so ThreadSanitizer
    follows it from the posting thread to the message thread and back.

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

    /** `postedAt` is the slot clock's reading when the post was made: the delivery calls no slot connected
        later. */
    using Delivery = void (*)(void* target, SlotClock::Time postedAt, Args... args);

    /** Makes the channel and starts its timer when none is open; true when one is open afterwards.
        Threads: message thread only: elsewhere nothing is made and the answer is whether one is open. */
    static bool Open()
    {
        if (instance.load(std::memory_order_acquire) != nullptr)
            return true;
        if (!IsMessageThread())
            return false;
        epoch.fetch_add(1);
        instance.store(new AsyncSignalChannel(), std::memory_order_release);
        return true;
    }

    /** Counts the channels opened: a poster that keeps one post waiting for many changes makes it again
        when the channel it went into was deleted with what waited in it. Threads: any. */
    static std::uint32_t GetEpoch() noexcept { return epoch.load(); }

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

    /** Notifications posted and not yet taken for delivery. Threads: message thread (a snapshot). */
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
        // What still waits goes with the ring.
    }

  private:
    struct Record
    {
        std::weak_ptr<const void> anchor;
        Delivery deliver = nullptr;
        void* target = nullptr;
        SlotClock::Time postedAt = 0;
        std::tuple<Stored<Args>...> arguments;
    };

    class PostScope
    {
      public:
        PostScope() noexcept { postsInFlight.fetch_add(1); }
        ~PostScope() { postsInFlight.fetch_sub(1); }
        PostScope(const PostScope&) = delete;
        PostScope& operator=(const PostScope&) = delete;
    };

    AsyncSignalChannel() { startTimer(kTimerPeriodMs); }

    bool Push(const std::weak_ptr<const void>& anchor, Delivery deliver, void* target, Args... args) noexcept
    {
        // Read first: a slot connected from here on is not among this post's receivers.
        Record record{anchor, deliver, target, SlotClock::Now(),
                      std::tuple<Stored<Args>...>(StoreArgument<Args>(args)...)};
        pendingCount.fetch_add(1);
        if (pending.TryPush(std::move(record)))
            return true;
        pendingCount.fetch_sub(1);
        return false;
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

    void Deliver(const Record& record)
    {
        if (std::shared_ptr<const void> alive = record.anchor.lock())
        {
            std::apply([&](const Stored<Args>&... stored)
                       { record.deliver(record.target, record.postedAt, LoadArgument<Args>(stored)...); },
                       record.arguments);
        }
    }

    void Drain()
    {
        for (std::uint32_t delivered = 0; delivered < kMaxDeliveriesPerTick; ++delivered)
        {
            // Taken out of the ring first, so that posts made by the slots find its cell free.
            Record record;
            if (!pending.TryPop(record))
                break;
            pendingCount.fetch_sub(1);
            Deliver(record);
        }
    }

    void timerCallback() override
    {
        PublishMessageThreadRole();
        Drain();
    }

    static inline std::atomic<AsyncSignalChannel*> instance{nullptr};
    static inline std::atomic<std::uint32_t> epoch{0};
    static inline std::atomic<std::uint32_t> postsInFlight{0};

    BoundedMpmcQueue<Record, kCapacity> pending;
    std::atomic<std::uint32_t> pendingCount{0};
};
} // namespace vyr
