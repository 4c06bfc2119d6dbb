#pragma once

#include "Vyr/Utils/SignalBodyBase.h"
#include "Vyr/Utils/Trackable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <mutex>
#include <utility>

namespace vyr
{
/** A mutex whose operations do nothing: the lock type of signals that belong to one thread at a time. */
struct dummy_mutex
{
    void lock() noexcept {}
    void unlock() noexcept {}
    bool try_lock() noexcept { return true; }
};

/** Orders connections against emissions that are delivered later, across threads: every connection takes
    the next time, and a queued emission records the time it was made, so that its delivery can skip the
    slots connected after it. One process-wide count, because the emitting thread cannot look at the slot
    list, which belongs to another thread. Threads: any; lock-free. */
class SlotClock
{
  public:
    using Time = std::uint64_t;

    /** Calls every slot, whenever it was connected. */
    static constexpr Time kAlways = ~Time{0};

    /** The time of the latest connection. */
    static Time Now() noexcept { return ticks.load(std::memory_order_acquire); }
    /** A new connection's time: later than any Now() read before it. */
    static Time Next() noexcept { return ticks.fetch_add(1, std::memory_order_acq_rel) + 1; }

  private:
    static inline std::atomic<Time> ticks{0};
};

/** The body of a signal: its list of slots, most recently connected first.

    Slots may be connected, disconnected and their receivers destroyed while the list is being emitted, and
    a slot may emit the same signal again. While any emission runs, removed slots are only marked and the
    list is never unlinked, so every walk in progress stays valid; the marked slots are unlinked when the
    outermost emission ends. A slot connected during an emission is linked at the head, behind every walk,
    and is first called by the next emission.

    Mutex guards changes of the list (dummy_mutex everywhere in the engine: a signal belongs to one thread
    at a time); slots are called without it.

    Threads: the thread that owns the signal. Emission allocates nothing. */
template <typename Function, typename Mutex>
class AsyncSlotsMap : public SignalBodyBase
{
public:
    using SlotKey = vyr::SlotKey;

    struct SlotDefinition
    {
        SlotDefinition(const SlotKey& k, Function f, Trackable* t)
            : key(k), function(std::move(f)), tracker(t), connectedAt(SlotClock::Next())
        {
        }

        SlotKey key;
        Function function;
        /** The receiver's record keeper; null for receivers that are no Trackable. */
        Trackable* tracker;
        /** When it was connected (a revived slot keeps its first time). */
        SlotClock::Time connectedAt;
        std::atomic<bool> removed{false};
    };

    AsyncSlotsMap() = default;
    ~AsyncSlotsMap() override = default;

    /** Links a new slot at the head, or revives the first slot with an equal key when that one is marked
        removed (it keeps its place and function object, and is called by this emission when the walk has
        not passed it yet). self is a weak reference to this body, recorded by the receiver. */
    void Connect(const std::weak_ptr<SignalBodyBase>& self, const SlotKey& key, Function function,
                 Trackable* tracker)
    {
        std::lock_guard<Mutex> lock(mutex_);
        if (removedCount_ != 0 && key.kind != SlotKey::Kind::None)
        {
            // Anonymous slots (kind None) all share one key; reviving one would call an unrelated function.
            for (auto& slot : slots_)
            {
                if (slot->key == key)
                {
                    if (slot->removed.exchange(false))
                    {
                        --removedCount_;
                        if (tracker != nullptr)
                            tracker->AddConnection(self, key);
                        return;
                    }
                    break;
                }
            }
        }
        slots_.push_front(std::make_shared<SlotDefinition>(key, std::move(function), tracker));
        ++slotCount_;
        if (tracker != nullptr)
            tracker->AddConnection(self, key);
    }

    /** Calls every live slot with the arguments, most recently connected first. An empty function object
        throws std::bad_function_call; the list is left consistent. */
    template <typename... CallArgs>
    void Emit(CallArgs&&... args)
    {
        EmitConnectedBy(SlotClock::kAlways, std::forward<CallArgs>(args)...);
    }

    /** As Emit, for an emission made at `emittedAt` and delivered now: slots connected later are skipped. */
    template <typename... CallArgs> void EmitConnectedBy(SlotClock::Time emittedAt, CallArgs&&... args)
    {
        EmissionScope scope(*this);
        for (auto it = slots_.begin(); it != slots_.end(); ++it)
        {
            // Held so that the slot outlives anything it does to the list while it runs.
            std::shared_ptr<SlotDefinition> slot = *it;
            if (!slot->removed.load() && slot->connectedAt <= emittedAt)
                slot->function(args...); // lvalues: every slot gets the same arguments
        }
    }

    void RemoveSlot(const SlotKey& key) override { RemoveFirstLive(key, nullptr); }

    /** Disconnection through the signal: as RemoveSlot, and the receiver forgets the connection. */
    void DisconnectSlot(const std::weak_ptr<SignalBodyBase>& self, const SlotKey& key)
    {
        RemoveFirstLive(key, &self);
    }

    /** Unlinks every slot marked removed. Does nothing while an emission runs. */
    void PurgeRemoved()
    {
        std::forward_list<std::shared_ptr<SlotDefinition>> unlinked;
        {
            std::lock_guard<Mutex> lock(mutex_);
            if (removedCount_ == 0 || IsEmitting())
                return;
            removedCount_ = 0;
            for (auto before = slots_.before_begin(); std::next(before) != slots_.end();)
            {
                if ((*std::next(before))->removed.load())
                    Unlink(before, unlinked);
                else
                    ++before;
            }
        }
        // Released here, outside the lock: a function object's destructor may touch this list.
    }

    /** Called by a dying signal: every receiver forgets its connection and every slot goes (at once, or
        marked and unlinked when the emissions in progress end). */
    void DisconnectAll(const std::weak_ptr<SignalBodyBase>& self)
    {
        std::forward_list<std::shared_ptr<SlotDefinition>> unlinked;
        {
            std::lock_guard<Mutex> lock(mutex_);
            for (auto& slot : slots_)
            {
                // A marked slot's receiver has forgotten it already, and may be dead: never touch it.
                if (slot->removed.exchange(true))
                    continue;
                if (slot->tracker != nullptr)
                    slot->tracker->RemoveConnection(self, slot->key);
                ++removedCount_;
            }
            if (!IsEmitting())
            {
                unlinked.swap(slots_);
                slotCount_ = 0;
                removedCount_ = 0;
            }
        }
    }

    bool IsEmitting() const noexcept { return emissionDepth_.load() != 0; }
    /** Linked slots, marked ones included. */
    uint64_t GetSlotCount() const noexcept { return slotCount_; }
    /** Linked slots marked removed (only while an emission runs). */
    uint32_t GetRemovedCount() const noexcept { return removedCount_; }
    bool HasLiveSlots() const noexcept { return slotCount_ != removedCount_; }

private:
    using SlotList = std::forward_list<std::shared_ptr<SlotDefinition>>;

    // Counts nested emissions, so that an emission started from inside a slot cannot purge the list under
    // the outer walk.
    class EmissionScope
    {
    public:
        explicit EmissionScope(AsyncSlotsMap& map) noexcept : map_(map) { map_.emissionDepth_.fetch_add(1); }
        ~EmissionScope()
        {
            if (map_.emissionDepth_.fetch_sub(1) == 1)
                map_.PurgeRemoved();
        }
        EmissionScope(const EmissionScope&) = delete;
        EmissionScope& operator=(const EmissionScope&) = delete;

    private:
        AsyncSlotsMap& map_;
    };

    void RemoveFirstLive(const SlotKey& key, const std::weak_ptr<SignalBodyBase>* selfForTracker)
    {
        SlotList unlinked;
        {
            std::lock_guard<Mutex> lock(mutex_);
            for (auto before = slots_.before_begin(); std::next(before) != slots_.end(); ++before)
            {
                auto& slot = *std::next(before);
                if (slot->removed.load() || !(slot->key == key))
                    continue;
                if (selfForTracker != nullptr && slot->tracker != nullptr)
                    slot->tracker->RemoveConnection(*selfForTracker, slot->key);
                if (IsEmitting())
                {
                    slot->removed.exchange(true);
                    ++removedCount_;
                }
                else
                {
                    Unlink(before, unlinked);
                }
                break;
            }
        }
    }

    void Unlink(typename SlotList::iterator before, SlotList& into)
    {
        into.splice_after(into.before_begin(), slots_, before);
        --slotCount_;
    }

    Mutex mutex_;
    SlotList slots_;
    uint64_t slotCount_ = 0;
    std::atomic<uint32_t> emissionDepth_{0};
    uint32_t removedCount_ = 0;
};
} // namespace vyr
