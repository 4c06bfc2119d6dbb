#pragma once

#include "Vyr/Utils/Signal.h"

#include <juce_events/juce_events.h>

namespace vyr
{
/** A signal without arguments whose emission is moved onto the message thread: whoever has news, on any
    thread, calls triggerAsyncUpdate (directly, or by connecting it to another signal), and the connected
    handlers run later on the message thread, once for all the triggers that came before.

    Destroying the forwarder cancels a pending emission.

    Threads: triggerAsyncUpdate from any thread; connecting, disconnecting and the handlers on the message
    thread. */
class AsyncUpdateForwarder : public SignalN<dummy_mutex>, public juce::AsyncUpdater
{
  public:
    AsyncUpdateForwarder() = default;
    ~AsyncUpdateForwarder() override;

    AsyncUpdateForwarder(const AsyncUpdateForwarder&) = delete;
    AsyncUpdateForwarder& operator=(const AsyncUpdateForwarder&) = delete;

    /** Emits to the handlers connected now. */
    void handleAsyncUpdate() override;
};
} // namespace vyr
