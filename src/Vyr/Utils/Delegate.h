#pragma once

#include "Vyr/Utils/SignalSlotKey.h"

#include <functional>
#include <utility>

namespace vyr::adaptors
{
/** A member function of class T bound to an object of class U (T or a class derived from it): callable
    with the member function's arguments, and identified by the pair (object, member function), which is
    the key under which a signal connects and disconnects it.

    Threads: a plain value; calling it runs the member function on the calling thread. */
template <typename T, typename U, typename MemberFunction>
class Delegate
{
public:
    Delegate(U* object, MemberFunction function) noexcept : object_(object), function_(function) {}

    template <typename... CallArgs>
    decltype(auto) operator()(CallArgs&&... args) const
    {
        return std::invoke(function_, object_, std::forward<CallArgs>(args)...);
    }

    U* GetObject() const noexcept { return object_; }

    /** The object is keyed as the T it is called as, so a derived pointer and its base pointer give the
        same key. */
    SlotKey GetKey() const noexcept { return SlotKey::ForMember(static_cast<const T*>(object_), function_); }

private:
    U* object_;
    MemberFunction function_;
};

template <typename T, typename U, typename R, typename... Args>
Delegate<T, U, R (T::*)(Args...)> MakeDelegate(U* object, R (T::*function)(Args...)) noexcept
{
    return {object, function};
}

template <typename T, typename U, typename R, typename... Args>
Delegate<T, U, R (T::*)(Args...) const> MakeDelegate(U* object, R (T::*function)(Args...) const) noexcept
{
    return {object, function};
}
} // namespace vyr::adaptors
