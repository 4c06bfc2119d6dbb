#pragma once

#include "Vyr/Utils/SignalSlotKey.h"

namespace vyr
{
/** The part of a signal's slot list that receivers see: a dying receiver asks it to drop its slots.

    Threads: the thread that owns the signal. */
class SignalBodyBase
{
public:
    SignalBodyBase() = default;
    SignalBodyBase(const SignalBodyBase&) = delete;
    SignalBodyBase& operator=(const SignalBodyBase&) = delete;
    virtual ~SignalBodyBase() = default;

    /** Drops the first live slot with the key: at once, or by marking it while the list is being emitted.
        Never calls back into the receiver. */
    virtual void RemoveSlot(const SlotKey& key) = 0;
};
} // namespace vyr
