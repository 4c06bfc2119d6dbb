#pragma once

#include "Vyr/Utils/Delegate.h"
#include "Vyr/Utils/SignalSlotsMap.h"
#include "Vyr/Utils/Trackable.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace vyr
{
/** Forbids copying and assignment. */
class NonCopyable
{
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;

public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

/** Base of every signal. */
class SignalBase
{
public:
    SignalBase() = default;
    SignalBase(const SignalBase&) = delete;
    SignalBase& operator=(const SignalBase&) = delete;
    virtual ~SignalBase() = default;

    /** The signal's slot list, or null when it has none; never creates one. */
    virtual std::shared_ptr<SignalBodyBase> GetCurrentBody() const = 0;
};

/** A signal: emitting calls every connected slot at once, on the emitting thread, the most recently
    connected first, each with the same arguments (none to three: by value, pointer or constant reference).

    Receivers derived from Trackable are disconnected when they die; the signal's death makes every receiver
    forget its connections. While the signal emits, slots may connect (first called by the next emission),
    disconnect (not called afterwards), destroy their receivers or the signal itself, and emit it again.
    Connecting one member function of one object twice gives two slots, both called.

    The slot list is made by the first connection and dropped when a disconnection through the signal
    leaves no live slot.

    Threads: one thread at a time (Mutex is dummy_mutex throughout the engine); slots run on the emitting
    thread. Emitting allocates nothing. */
template <typename Mutex, typename... Args>
class SignalN : public SignalBase, private NonCopyable
{
public:
    using Function = std::function<void(Args...)>;
    using Body = AsyncSlotsMap<Function, Mutex>;

    SignalN() = default;

    /** Every slot goes; receivers forget their connections. An emission in progress calls no further slot. */
    ~SignalN() override
    {
        std::shared_ptr<Body> body = std::move(body_);
        if (body != nullptr)
            body->DisconnectAll(body);
    }

    /** Connects a member function of T on object (a U, T itself or derived from it). */
    template <typename T, typename U, typename R, typename... P>
    void Connect(U* object, R (T::*function)(P...))
    {
        Connect(adaptors::MakeDelegate(object, function));
    }
    template <typename T, typename U, typename R, typename... P>
    void Connect(U* object, R (T::*function)(P...) const)
    {
        Connect(adaptors::MakeDelegate(object, function));
    }
    template <typename T, typename U, typename F>
    void Connect(const adaptors::Delegate<T, U, F>& delegate)
    {
        std::shared_ptr<Body> body = GetBody();
        body->Connect(body, delegate.GetKey(), Function(delegate), TrackerOf(delegate.GetObject()));
    }
    /** Connects a free function; it is keyed by its address. */
    template <typename R, typename... P>
    void Connect(R (*function)(P...))
    {
        std::shared_ptr<Body> body = GetBody();
        body->Connect(body, SlotKey::ForFree(function), Function(function), nullptr);
    }

    /** Disconnects the first live slot with the same key; nothing when there is none. */
    template <typename T, typename U, typename R, typename... P>
    void Disconnect(U* object, R (T::*function)(P...))
    {
        Disconnect(adaptors::MakeDelegate(object, function).GetKey());
    }
    template <typename T, typename U, typename R, typename... P>
    void Disconnect(U* object, R (T::*function)(P...) const)
    {
        Disconnect(adaptors::MakeDelegate(object, function).GetKey());
    }
    template <typename T, typename U, typename F>
    void Disconnect(const adaptors::Delegate<T, U, F>& delegate)
    {
        Disconnect(delegate.GetKey());
    }
    template <typename R, typename... P>
    void Disconnect(R (*function)(P...))
    {
        Disconnect(SlotKey::ForFree(function));
    }
    void Disconnect(const SlotKey& key)
    {
        if (body_ == nullptr)
            return;
        std::shared_ptr<Body> body = body_;
        body->DisconnectSlot(body, key);
        // An emission in progress holds its own reference and keeps the dropped list alive until it ends.
        if (!body->HasLiveSlots())
            body_.reset();
    }

    void Emit(Args... args) { EmitConnectedBy(SlotClock::kAlways, args...); }

    /** Delivers an emission made earlier, at `emittedAt` (SlotClock::Now() then): only the slots connected by
        that time are called. */
    void EmitConnectedBy(SlotClock::Time emittedAt, Args... args)
    {
        // Our own reference: a slot may destroy this signal.
        std::shared_ptr<Body> body = body_;
        if (body != nullptr)
            body->EmitConnectedBy(emittedAt, args...);
    }

    /** The slot list, made empty first when there is none. */
    std::shared_ptr<Body> GetBody()
    {
        if (body_ == nullptr)
            body_ = std::make_shared<Body>();
        return body_;
    }

    std::shared_ptr<SignalBodyBase> GetCurrentBody() const override { return body_; }

    /** Whether any slot is connected and not disconnected. */
    bool HasSlots() const noexcept { return body_ != nullptr && body_->HasLiveSlots(); }

private:
    template <typename U>
    static Trackable* TrackerOf(U* object) noexcept
    {
        if constexpr (std::is_base_of_v<Trackable, U>)
            return const_cast<Trackable*>(static_cast<const Trackable*>(object));
        else
            return nullptr;
    }

    std::shared_ptr<Body> body_;
};
} // namespace vyr
