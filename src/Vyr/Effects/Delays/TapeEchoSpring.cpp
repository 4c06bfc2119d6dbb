/*
 * Scales the stored spring table to floats on the first call, then returns the same shared vector
 * by reference to later callers.
 */
#include "Vyr/Effects/Delays/TapeEchoSpring.h"

namespace vyr
{
const std::vector<float>& TapeEchoSpringImpulse()
{
    static const std::vector<float> impulse = []
    {
        std::vector<float> values(kTapeEchoSpringLength);
        for (std::size_t n = 0; n < kTapeEchoSpringLength; ++n)
            values[n] = static_cast<float>(kTapeEchoSpringTable[n]) * kTapeEchoSpringScale;
        return values;
    }();
    return impulse;
}
} // namespace vyr
