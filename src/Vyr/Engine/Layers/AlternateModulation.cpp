/*
 * Gives successive voices opposite signs as a constant control signal: StartVoice flips the sign
 * kept in the element and stores it in the voice's state, from which RenderControl later writes it
 * out.
 */
#include "Vyr/Engine/Layers/AlternateModulation.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

namespace vyr
{
AlternateModulation::AlternateModulation()
    : ControlSignalSource("AlternateModulation", "@Alternate", kBipolar)
{
    SetStates(new AlternateModulationState(this), new AlternateModulationState(this));
}

void AlternateModulation::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    auto* state = static_cast<AlternateModulationState*>(context.GetElementState(*this));
    if (state == nullptr || state->set)
        return;
    // Flipped before use: lastSign begins at -1, so the first voice stores +1 and the second -1.
    // The early return above keeps a repeated start from using up a sign.
    lastSign = -lastSign;
    state->value = lastSign;
    state->set = true;
}

void AlternateModulation::RenderControl(RenderContext& context, ControlSignalSourceState& state,
                                        std::uint32_t frames, bool wholeRange)
{
    const float value = static_cast<AlternateModulationState&>(state).value;
    WriteConstantControlOutput(context, state, frames, wholeRange, value);
}
} // namespace vyr
