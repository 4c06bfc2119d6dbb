#pragma once

#include "Vyr/Utils/Delegate.h"
#include "Vyr/Utils/SignalSlotKey.h"

#include <cstdint>
#include <functional>
#include <tuple>

namespace vyr
{
/** A view's member function bound to the view: what the engine proxy's registrations call. Two callbacks
    are the same registration when object and member function are the same, which is how a view unregisters
    exactly what it registered; the ordering is any strict order over that identity, for the proxy's maps.

    Threads: a plain value; calling it runs the member function on the calling thread. */
template <typename... Args> class BindingCallback
{
  public:
    template <typename T, typename U>
    BindingCallback(U* object, void (T::*function)(Args...))
        : key(adaptors::MakeDelegate(object, function).GetKey()),
          call(adaptors::MakeDelegate(object, function))
    {
    }

    void operator()(Args... args) const { call(args...); }

    const SlotKey& GetKey() const noexcept { return key; }

    friend bool operator==(const BindingCallback& a, const BindingCallback& b) noexcept
    {
        return a.key == b.key;
    }
    friend bool operator<(const BindingCallback& a, const BindingCallback& b) noexcept
    {
        return Identity(a) < Identity(b);
    }

  private:
    static std::tuple<std::uintptr_t, std::uintptr_t, std::uintptr_t>
    Identity(const BindingCallback& callback)
    {
        return {reinterpret_cast<std::uintptr_t>(callback.key.object), callback.key.memberFunction[0],
                callback.key.memberFunction[1]};
    }

    SlotKey key;
    std::function<void(Args...)> call;
};
} // namespace vyr
