#pragma once

#include "Vyr/Utils/Signal.h"

#include <cstdint>
#include <optional>

namespace vyr
{
/** An event processor that colours keys of the on-screen keyboard (a script): the colour it gave each engine
    key. Transparent white 0x00ffffff marks a key as reaching a sound without colouring it, transparent
    black 0x00000000 as reaching none. Lets the keyboard, which the script library builds on, ask without
    knowing the processor's class. Threads: message thread; the signal on the message or a loading thread. */
class KeyColourSource
{
  public:
    /** ARGB, or none when the key has no colour; keys 0 to 127. */
    virtual std::optional<std::uint32_t> GetKeyColourOf(int key) const = 0;
    virtual SignalN<dummy_mutex>& GetKeyColoursChangedSignal() = 0;

  protected:
    KeyColourSource() = default;
    ~KeyColourSource() = default;
};
} // namespace vyr
