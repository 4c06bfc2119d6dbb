#pragma once

#include "Vyr/Engine/Elements/AsyncSignalChannel.h"
#include "Vyr/Utils/Signal.h"

#include <atomic>
#include <memory>
#include <utility>

namespace vyr
{
/** A signal whose emission is deferred: Emit queues the arguments in the process-wide channel of this
    argument list, and the slots are called later on the message thread, in posting order. Slots connect and
    disconnect as on SignalN, on the message thread. A delivery calls the slots that were connected when Emit
    ran and are still connected: never one connected in between.

    A queued emission is delivered while its anchor lives: by default the signal's own token, which dies with
    the signal; an owner that may die on another thread passes itself (a weak reference) as the anchor, so
    that delivery keeps it alive. Emitted on the message thread while no slot is connected, nothing is queued.

    Threads: Emit from any thread (lock-free, no allocation); everything else on the message thread. */
template <typename... Args> class AsyncSignal : public SignalN<dummy_mutex, Args...>
{
  public:
    using Channel = AsyncSignalChannel<Args...>;

    AsyncSignal() : token(std::make_shared<const char>(0)) {}

    /** As SignalN's Connect; the signal then counts as watched. */
    template <typename... Target> void Connect(Target&&... target)
    {
        SignalN<dummy_mutex, Args...>::Connect(std::forward<Target>(target)...);
        watched.store(true, std::memory_order_relaxed);
    }

    /** Whether a slot was ever connected: an emitter on any thread may skip the work of what it would emit
        while nobody has ever listened. Threads: any. */
    bool IsWatched() const noexcept { return watched.load(std::memory_order_relaxed); }
    /** What IsWatched reads, for a reader that asks per block without knowing the signal's arguments. */
    const std::atomic<bool>& GetWatchedFlag() const noexcept { return watched; }

    /** Queues a delivery guarded by the signal's own token. */
    void Emit(Args... args) { EmitAnchored(token, args...); }

    /** Queues a delivery guarded by the caller's anchor, which must not outlive this signal. False when it
        was dropped (or not needed). */
    bool EmitAnchored(const std::weak_ptr<const void>& anchor, Args... args)
    {
        if (IsMessageThread() && !this->HasSlots())
            return false;
        return Channel::Post(anchor, &AsyncSignal::DeliverTo, this, args...);
    }

    /** Calls the slots at once. Threads: message thread. */
    void EmitNow(Args... args) { SignalN<dummy_mutex, Args...>::Emit(args...); }

    /** The token that guards deliveries made with Emit. */
    std::weak_ptr<const void> GetToken() const noexcept { return token; }

  private:
    static void DeliverTo(void* target, SlotClock::Time emittedAt, Args... args)
    {
        static_cast<AsyncSignal*>(target)->EmitConnectedBy(emittedAt, args...);
    }

    std::shared_ptr<const void> token;
    std::atomic<bool> watched{false};
};
} // namespace vyr
