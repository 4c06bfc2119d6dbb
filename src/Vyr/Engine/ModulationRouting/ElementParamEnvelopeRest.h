#pragma once

// A holder's blocks at rest, inline for the element's modulation pass and for the holder's evaluation: a
// voice's parameter that glided to its note, or that an envelope holds at its sustain, costs the pass only
// the checks that the value still stands.

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"

namespace vyr
{
__attribute__((always_inline)) inline bool ElementParamEnvelope::StaysAtRest(RenderContext& context,
                                                                             std::uint32_t frames,
                                                                             ElementParamEnvelopeState& state,
                                                                             std::uint32_t holdStamp)
{
    // The connection keeps its own block update; then all the value came from must be as it was.
    SignalConnection& connection = *additive.front();
    const bool kept = state.keptEpoch == ModulationRoutingEpoch();
    ElementState* connectionState = kept ? state.keptConnectionState : StateOf(context, connection);
    UpdateElementForBlock(connection, context, frames, connectionState);
    ControlSignalSource* source = connection.GetSource();
    // What the routing count follows (the source, a mapper, the inversion, the ratio's own connections) was
    // as the rest record has it when the count stood where it stands.
    if (!kept)
    {
        ElementParamEnvelope* ratioHolder = connection.GetRatioHolder();
        if (source == nullptr || connection.MayMap() || (ratioHolder != nullptr && ratioHolder->IsActive()) ||
            connection.IsInverted() != state.restInverted)
            return false;
    }
    if (SignalConnection::IsBypassed(connectionState) ||
        SignalConnection::GetRatio(connectionState) != state.restRatio)
        return false;
    auto* sourceState =
        kept ? state.keptSourceState : static_cast<ControlSignalSourceState*>(StateOf(context, *source));
    if (sourceState == nullptr || !source->KeepsRest(context, *sourceState, state.restMark))
        return false;
    // A voice's own source state whose rest lasts until told: the next blocks keep it on the stamp alone.
    if (holdStamp != 0 && sourceState != source->GetLiveState() && source->HoldsRest(*sourceState))
        state.holdStamp = holdStamp;
    return true;
}

__attribute__((always_inline)) inline bool
ElementParamEnvelope::KeepsWrittenRest(RenderContext& context, std::uint32_t frames,
                                       ElementParamEnvelopeState& state, const ElementState& targetState,
                                       std::uint32_t holdStamp)
{
    // Written at rest, the value was the lone connection's; an edit of the parameter moves the revision.
    const bool standing = !state.valuePushed && targetState.GetRevision() == state.GetRevision();
    // Held: whatever could move the value since it was found held would have moved the stamp.
    if (standing && holdStamp != 0 && state.holdStamp == holdStamp)
        return true;
    if (!standing || additive.size() != 1 || !StaysAtRest(context, frames, state, holdStamp))
    {
        // The rest, when it was checked, does not hold: the evaluation must not take it as standing.
        state.atRest = false;
        state.restWritten = false;
        state.holdStamp = 0;
        return false;
    }
    return true;
}
} // namespace vyr
