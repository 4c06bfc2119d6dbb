#pragma once

// One holder's block of an element's modulation pass, inline: the pass walks its list with it, and a voice
// that knows its lone active holder and that holder's state already (a keygroup's lean voice and its gain)
// takes the same step without the pass's call, its list or the holder's look-up.

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeLines.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeRest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <cstdint>

namespace vyr::detail
{
/** A modulated value into the state, by the holder's value kind (its parameter's type, read once when the
    holder was made): integers round half up, booleans switch on at 0.5. */
void WriteModulatedValue(const ElementParamEnvelope& holder, ElementState* state, float value);

/** An audio-rate float is read per sample from its holder by the element itself. */
inline bool ReadsItsOwnValues(const ElementParamEnvelope& holder) noexcept
{
    return holder.GetValueKind() == ElementParamEnvelope::kKindFloat && holder.IsAudioRate();
}

/** The holder's values for the block into its state and the element's target state: kept at rest, the lines
    drawn on from the kept points, or evaluated. `allHeld` stays true only for a value held at the stamp;
    `allConstant` turns false for values that move and that the element does not read itself. Threads:
    audio. */
[[gnu::always_inline]] inline void ApplyHolderModulation(RenderContext& context, std::uint32_t frames,
                                                         const Element& element, ElementParamEnvelope& holder,
                                                         ElementParamEnvelopeState& holderState,
                                                         ElementState& target, std::uint32_t holdStamp,
                                                         bool& allHeld, bool& allConstant)
{
    if (holderState.restWritten && holder.KeepsWrittenRest(context, frames, holderState, target, holdStamp))
    {
        allHeld = allHeld && holderState.holdStamp == holdStamp;
        return;
    }
    allHeld = false;
    if (LinesStampStands(holderState.linesHoldStamp, holdStamp, context) &&
        holder.KeepsDrawingLines(context, frames, holderState, target, holdStamp))
    {
        // Drawn on at this stamp: a record from past the first slot becomes this one's.
        holderState.linesHoldStamp = holdStamp;
        if (!ReadsItsOwnValues(holder))
            allConstant = false;
        return;
    }
    holder.Evaluate(context, frames, holderState, &target);
    holderState.linesHoldStamp = holderState.linesKeepable ? holdStamp : 0;
    if (!holderState.hasValue)
        return;
    if (holderState.constant)
    {
        WriteModulatedValue(holder, &target, holderState.value);
        // Only this holder writes the field of a voice's own state: at rest the value stays there.
        holderState.restWritten = holderState.atRest && holder.KeepsWrittenValues() &&
                                  &target != element.GetLiveState() && &holderState != holder.GetLiveState();
    }
    else if (!ReadsItsOwnValues(holder))
        allConstant = false;
}
} // namespace vyr::detail
