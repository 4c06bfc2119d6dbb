#pragma once

// A gain's lines drawn from its lone connection's source, inline for the holder's evaluation and for the
// element's modulation pass: while nothing outside the source's run has moved since the last block (the hold
// stamp stands), the pass renders the run on and draws the lines without the evaluation's general steps; a
// step the source described as a ramp under the stamp is moved on here, without a call to the source.

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceRunOn.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/SlotLines.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <cstdint>

namespace vyr::detail
{
/** SlotLineValueAt(points, 32 * slots - 1), the last sample of a block of whole slots (slots from 1): the
    32nd of the last slot's line, without the index's arithmetic. */
template <typename Points>
[[gnu::always_inline]] inline float SlotLineEndValue(Points points, std::uint32_t slots) noexcept
{
    return SlotLineEnd(points(slots - 1), points(slots));
}

/** The block's per-sample values of the lines through the points into the state, or, for a reader that
    draws them itself (byReader), only the points. False, with nothing changed, when the scratch memory is
    refused. Threads: audio. */
[[gnu::always_inline]] inline bool WriteFactorLines(RenderContext& context, std::uint32_t frames,
                                                    ElementParamEnvelopeState& state,
                                                    const ScaledSlotPoints& points, bool byReader) noexcept
{
    if (byReader)
    {
        // The reader makes the values as it goes: only where they come from is noted.
        state.lines = points;
        state.values = nullptr;
        state.value = frames % kSlotLineLength == 0 ? SlotLineEndValue(points, frames / kSlotLineLength)
                                                    : SlotLineValueAt(points, frames - 1);
    }
    else
    {
        float* perSample = context.GetScratchPool().AllocateArray<float>(SlotLineRoom(frames));
        if (perSample == nullptr)
            return false;
        WriteSlotLinesWith(points, perSample, frames);
        state.values = perSample;
        state.value = perSample[frames - 1];
    }
    state.constant = false;
    state.count = frames;
    return true;
}
/** The source's RendersRampOn for a state whose lines its reader draws, and WriteFactorLines's steps for
    them, in one: the end value from the two last points as the ramp made them, not read back. False, with
    nothing changed, where RendersRampOn says false. Threads: audio. */
[[gnu::always_inline]] inline bool RendersRampLinesOn(RenderContext& context, std::uint32_t frames,
                                                      ControlSignalSourceState& sourceState,
                                                      ElementParamEnvelopeState& state) noexcept
{
    auto& source = static_cast<ControlSignalSource&>(*sourceState.GetOwner());
    float before = 0.0f;
    float last = 0.0f;
    const float* points = source.RunsRampOn(context, frames, sourceState, before, last);
    if (points == nullptr)
        return false;
    // The lines keep their scaling: only their points move.
    state.lines.source = points;
    state.values = nullptr;
    // SlotLineEndValue on the same two points: a ramp's block is whole slots.
    state.value = SlotLineEnd(state.lines.Scale(before), state.lines.Scale(last));
    state.constant = false;
    state.count = frames;
    state.hasValue = true;
    return true;
}
} // namespace vyr::detail

namespace vyr
{
__attribute__((always_inline)) inline bool
ElementParamEnvelope::KeepsDrawingLines(RenderContext& context, std::uint32_t frames,
                                        ElementParamEnvelopeState& state, const ElementState& targetState,
                                        std::uint32_t holdStamp)
{
    // An edit of the parameter moves the revision; a value pushed by the voice asks for the general way.
    if (state.valuePushed || targetState.GetRevision() != state.GetRevision())
    {
        state.rampStamp = 0;
        return false;
    }
    ControlSignalSourceState& sourceState = *state.keptSourceState;
    auto& source = static_cast<ControlSignalSource&>(*sourceState.GetOwner());
    // A ramp described under this stamp moves on here; otherwise the source is asked, and describes it.
    if (state.rampStamp != holdStamp || !source.RendersRampOn(context, frames, sourceState))
    {
        if (!source.RendersRunOn(context, frames, sourceState))
        {
            state.rampStamp = 0;
            return false;
        }
        // Only blocks of whole slots move a ramp on without the source.
        state.rampStamp = frames % ProcessingElement::kSubBlockSize == 0 && source.DescribesRamp(sourceState)
                              ? holdStamp
                              : 0;
    }
    const detail::ScaledSlotPoints points{sourceState.GetOutputBlock(context), state.lines.base,
                                          state.lines.ratio, state.lines.floor};
    // The kept source state is the voice's own, never the live one: the reader's wish decides alone.
    if (!detail::WriteFactorLines(context, frames, state, points, state.linesDrawnByReader))
        return false;
    state.hasValue = true;
    return true;
}
} // namespace vyr
