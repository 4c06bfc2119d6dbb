#pragma once

#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>

namespace vyr::ScriptUI
{
// The "store and refresh" setters of widget fields: the value is stored, also when unchanged, then a full
// update is queued (coalesced by the widget's pending flag).

inline void StoreAndRefresh(Widget& widget, Published<String>& field, const String& value)
{
    field.Set(value);
    widget.QueueUpdate();
}

template <typename T> void StoreAndRefresh(Widget& widget, std::atomic<T>& field, T value)
{
    field.store(value, std::memory_order_relaxed);
    widget.QueueUpdate();
}
// The "store when changed" setters: an equal value (a null text equals the empty one) changes nothing and
// queues nothing.

inline void StoreWhenChanged(Widget& widget, Published<String>& field, const String& value)
{
    if (*field.Get() == value)
        return;
    field.Set(value);
    widget.QueueUpdate();
}

template <typename T> void StoreWhenChanged(Widget& widget, std::atomic<T>& field, T value)
{
    if (field.exchange(value, std::memory_order_relaxed) != value)
        widget.QueueUpdate();
}
} // namespace vyr::ScriptUI
