#pragma once

#include "Vyr/Plugin/HostParameterKey.h"

namespace vyr
{
/** Host automation as the engine's users see it: binding element parameters to the host's parameters.
    Implemented by the plug-in. Threads: the message thread. */
class AutomationParameterInterface
{
  public:
    virtual ~AutomationParameterInterface() = default;

    /** Binds a free host parameter to the key and records the binding; the host parameter's index, or -1
        when none is free or the key names no automatable parameter. A key already bound keeps its index. */
    virtual int ConnectAutomation(const HostParameterKey& key, const String& displayName) = 0;
    /** Drops the binding of the key, if any. */
    virtual void DisconnectAutomation(const HostParameterKey& key) = 0;
};
} // namespace vyr
