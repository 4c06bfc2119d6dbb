#pragma once

#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/** A delay state's line memory: the state buffers of every effect (the heap for the element's own states, the
    voice's arena for a per-voice clone). */
using DelayStateMemory = StateBufferMemory;
} // namespace vyr
