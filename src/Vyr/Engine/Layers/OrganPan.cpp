/*
 * Works out a pan offset from the current voice's start key alone, afresh in each render, and
 * writes it as a constant control output.
 */
#include "Vyr/Engine/Layers/OrganPan.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

namespace vyr
{
namespace
{
/** Two keys per step of the spread: 127 keys reach the centre. */
constexpr float kSpreadKeys = 254.0f;
} // namespace

OrganPan::OrganPan() : ControlSignalSource("OrganPan", "@OrganPan", kBipolar) {}

float OrganPan::ValueFor(int key) noexcept
{
    const float place = static_cast<float>(key) / kSpreadKeys;
    // Keys 60 and 61 give about +0.264 and -0.260; testing against 0 also catches negative odd
    // keys, whose remainder is -1.
    return key % 2 != 0 ? place - 0.5f : 0.5f - place;
}

void OrganPan::RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                             bool wholeRange)
{
    const VoiceContext* voice = context.GetCurrentVoice();
    // With no current voice there is no key to place, so the output is 0, the centre.
    const float value = voice != nullptr ? ValueFor(voice->GetStartEvent().data1) : 0.0f;
    WriteConstantControlOutput(context, state, frames, wholeRange, value);
}
} // namespace vyr
