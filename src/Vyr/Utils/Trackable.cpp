#include "Vyr/Utils/Trackable.h"

#include "Vyr/Utils/SignalBodyBase.h"

namespace vyr
{
Trackable::~Trackable()
{
    DisconnectAll();
}

void Trackable::AddConnection(const std::weak_ptr<SignalBodyBase>& body, const SlotKey& key)
{
    connections_.emplace(body, key);
}

void Trackable::RemoveConnection(const std::weak_ptr<SignalBodyBase>& body, const SlotKey& key)
{
    auto [first, last] = connections_.equal_range(body);
    for (auto it = first; it != last; ++it)
    {
        if (it->second == key)
        {
            connections_.erase(it);
            return;
        }
    }
}

void Trackable::DisconnectAll()
{
    // Work on a detached map: dropping a slot releases its function object, whose destruction may reach
    // back into this receiver.
    ConnectionMap connections;
    connections.swap(connections_);
    for (const auto& [weakBody, key] : connections)
    {
        if (auto body = weakBody.lock())
            body->RemoveSlot(key);
    }
}
} // namespace vyr
