#pragma once

#include "Vyr/Engine/Runtime/HostParameterKey.h"
#include "Vyr/Utils/String.h"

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

    // By host parameter index (the MIDI settings panel's "Host Automation" list, which lives in the user
    // interface library and reaches the plug-in only through this interface).
    virtual int GetNumHostParameters() const noexcept = 0;
    /** The name the host shows for parameter `index`; null outside the range. */
    virtual String GetHostParameterName(int index) const = 0;
    /** The host parameter bound to that element path and parameter id; -1 when none is. */
    virtual int FindHostParameter(const String& elementPath, unsigned parameterId) const = 0;
    /** Binds host parameter `index` to the key; false (nothing changes) when the key names nothing. */
    virtual bool ConnectHostParameter(int index, const HostParameterKey& key, const String& displayName = String()) = 0;
    virtual void DisconnectHostParameter(int index) = 0;
};
} // namespace vyr
