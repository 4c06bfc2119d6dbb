#include "Vyr/UI/Binding/AsyncUpdateForwarder.h"

namespace vyr
{
AsyncUpdateForwarder::~AsyncUpdateForwarder()
{
    // Before the slot list goes: a delivery must never find it half destroyed.
    cancelPendingUpdate();
}

void AsyncUpdateForwarder::handleAsyncUpdate()
{
    // The emission holds the slot list, so handlers may connect, disconnect or destroy the forwarder.
    Emit();
}
} // namespace vyr
