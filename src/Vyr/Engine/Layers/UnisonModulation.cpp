/*
 * Turns a voice's place in its unison group into one value, which RenderControl works out afresh
 * on every call and writes as a constant.
 */
#include "Vyr/Engine/Layers/UnisonModulation.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

namespace vyr
{
UnisonModulation::UnisonModulation(bool bipolar)
    : ControlSignalSource("UnisonModulation", bipolar ? "@Unison" : "@UnipolarUnison",
                          bipolar ? kBipolar : kUnipolar)
{
}

float UnisonModulation::ValueFor(int index, int count, bool bipolar) noexcept
{
    // This also keeps the divisors below from being zero: count - 1 is at least 1, and an odd
    // count is at least 3.
    if (count < 2 || index < 0 || index >= count)
        return 0.0f;
    if (!bipolar)
        return static_cast<float>(index) / static_cast<float>(count - 1);
    if (count % 2 == 0)
    {
        const float value = static_cast<float>(index / 2 + 1) / static_cast<float>(count / 2);
        return index % 2 != 0 ? -value : value;
    }
    if (index == 0)
        return 0.0f;
    // Index 0 is the centre, so pairs start at index 1 and the signs swap parity: of 5, index 3
    // gives (2 / 2 + 1) / 2 = +1, index 4 gives -1.
    const float value = static_cast<float>((index - 1) / 2 + 1) / static_cast<float>((count - 1) / 2);
    return index % 2 == 0 ? -value : value;
}

void UnisonModulation::RenderControl(RenderContext& context, ControlSignalSourceState& state,
                                     std::uint32_t frames, bool wholeRange)
{
    const VoiceContext* voice = context.GetCurrentVoice();
    const float value =
        voice != nullptr ? ValueFor(voice->GetUnisonIndex(), voice->GetUnisonCount(), IsBipolar()) : 0.0f;
    WriteConstantControlOutput(context, state, frames, wholeRange, value);
}
} // namespace vyr
