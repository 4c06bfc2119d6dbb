#pragma once

#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

namespace vyr
{
/** The value of a deferred set, written by any thread and read by the audio thread. Numbers travel by
    atomic exchange, so a reader that sees the binding's raised flag sees the value written before it. */
template <typename T>
class ParameterPendingValue
{
public:
    void Store(T value) noexcept { value_.exchange(value); }
    /** Always succeeds for numbers. */
    bool TryLoad(T& value) const noexcept
    {
        value = value_.load();
        return true;
    }

private:
    std::atomic<T> value_{};
};

/** Bools travel as one byte. */
template <>
class ParameterPendingValue<bool>
{
public:
    void Store(bool value) noexcept { value_.exchange(value ? 1 : 0); }
    bool TryLoad(bool& value) const noexcept
    {
        value = value_.load() != 0;
        return true;
    }

private:
    std::atomic<uint8_t> value_{0};
};

/** A text is a shared handle that cannot be exchanged atomically: it is guarded by a spin lock held only
    for a handle swap or copy (an atomic count change, never an allocation or a free). Writers wait; the
    audio thread only tries. */
template <>
class ParameterPendingValue<String>
{
public:
    /** Threads: any but the audio thread. The replaced text is released after the lock is let go. */
    void Store(const String& value)
    {
        String incoming(value);
        while (locked_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
        std::swap(value_, incoming);
        locked_.clear(std::memory_order_release);
    }

    /** False when a writer holds the text right now. Threads: any; the audio thread too. */
    bool TryLoad(String& value) const noexcept
    {
        if (locked_.test_and_set(std::memory_order_acquire))
            return false;
        value = value_;
        locked_.clear(std::memory_order_release);
        return true;
    }

private:
    mutable std::atomic_flag locked_ = ATOMIC_FLAG_INIT;
    String value_;
};
} // namespace vyr
