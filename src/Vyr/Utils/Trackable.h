#pragma once

#include "Vyr/Utils/SignalSlotKey.h"

#include <cstddef>
#include <map>
#include <memory>

namespace vyr
{
class SignalBodyBase;

/** Base of every object that connects its member functions to signals: it records each of its connections
    (the signal's slot list, held weakly, and the slot's key) so that its death cuts every one of them and
    no signal calls a dead object. A signal that dies first leaves an expired record, which is skipped.

    Every connection is recorded, also several to one signal (two member functions, or one member
    function connected twice): each of them is cut when the receiver dies.

    A copy starts without connections: connections belong to the object that made them.

    Threads: the thread that uses the signals the object is connected to; not locked. */
class Trackable
{
public:
    Trackable() = default;
    Trackable(const Trackable&) noexcept {}
    Trackable& operator=(const Trackable&) noexcept { return *this; }
    virtual ~Trackable();

    /** Called by a signal's slot list when a slot of this receiver is connected or revived. */
    void AddConnection(const std::weak_ptr<SignalBodyBase>& body, const SlotKey& key);
    /** Called by a signal's slot list when one slot of this receiver is disconnected through the signal or
        the signal dies; forgets one record of that connection. */
    void RemoveConnection(const std::weak_ptr<SignalBodyBase>& body, const SlotKey& key);
    /** Cuts every recorded connection whose signal still exists and forgets them all; also for receivers
        that re-bind themselves to other signals while alive. */
    void DisconnectAll();

    /** Recorded connections, expired ones included. */
    std::size_t GetConnectionCount() const noexcept { return connections_.size(); }

private:
    // Owner order keeps an expired body in its place, so records of dead signals stay findable.
    using ConnectionMap =
        std::multimap<std::weak_ptr<SignalBodyBase>, SlotKey, std::owner_less<std::weak_ptr<SignalBodyBase>>>;

    ConnectionMap connections_;
};
} // namespace vyr
