#include "Vyr/DSP/LinearRamp.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <cstddef>

namespace vyr
{
void LinearRamp::Render(float* destination, std::uint32_t numSamples) noexcept
{
    if (numSamples == 0)
        return;
    std::uint32_t written = 0;
    if (position < length)
    {
        // One slope run finishes the ramp or fills the request; there is never a second.
        const float slope = (target - start) / static_cast<float>(length);
        const auto remaining = static_cast<std::uint32_t>(length - position);
        written = remaining < numSamples ? remaining : numSamples;
        VecRamp(destination, written, GetValue(), slope);
        position += static_cast<std::int32_t>(written);
    }
    VecFill(numSamples - written, destination + written, target);
}
} // namespace vyr
