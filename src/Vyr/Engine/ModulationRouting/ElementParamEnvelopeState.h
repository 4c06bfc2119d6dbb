#pragma once

#include "Vyr/DSP/SlotLines.h"
#include "Vyr/Engine/Elements/ElementState.h"

#include <cstdint>

namespace vyr
{
class ControlSignalSourceState;

/*  A modulation holder's result for one render of its parameter (the holder's live state, or its state in a
    voice): the parameter's base value, what a voice pushed into the holder, and the evaluated values of the
    block. Readers look at three things only: whether a value is present, whether it is constant over the
    block (then `value` holds it), and where the values are (one per 32-sample sub-block, or one per sample
    for an audio-rate float, indexed from the block start; in render-context pool memory).

    A plain record: clones copy it and own nothing. */
class ElementParamEnvelopeState : public ElementState
{
  public:
    explicit ElementParamEnvelopeState(Element* owner) noexcept : ElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    // The fields are ordered to pack, and so that a block at rest reads only the first ones: a voice holds
    // one of these per modulated parameter.

    /** The last evaluation's lone connection, without a mapper, read a source state at rest
        (ControlSignalSource::IsAtRest) with mark `restMark`, through the ratio `restRatio` and the inversion
        `restInverted`, into the constant `value`. While all of that holds, the base value stays and the
        source would render the same constant (ControlSignalSource::RendersConstant), so does the value. */
    std::uint32_t restMark = 0;
    float restRatio = 0.0f;
    /** A voice's own holder state only: the lone connection's state and its source's state in the voice,
        as found while the routing count (ModulationRoutingEpoch) stood at `keptEpoch`. The blocks use them
        while it still does, without looking them up in the voice again. */
    std::uint32_t keptEpoch = 0;
    /** A voice's own holder state only: the routing count at which the lone connection, with its states
        kept, was found fit for its lines to be drawn (no ratio of its own moving, no inversion, no mapper, a
        unipolar source). While it stands the lines' block asks none of that again. */
    std::uint32_t linesEpoch = 0;
    /** A voice's own holder state only: the hold stamp (ModulationHoldStamp) at which the value written at
        rest was last found held (its source's rest lasts until told); 0 for none. While the stamp stands the
        pass keeps the value without asking the connection or the source. */
    std::uint32_t holdStamp = 0;
    /** A voice's own holder state only: the hold stamp at which the lone connection's lines were last drawn
        from the kept states (DrawsLoneConnection); 0 for none. While it stands, the routing, the connection's
        settings and the base value are as they were then: the next block draws the lines from the source's
        points, scaled as `lines` keeps, once the source has rendered its run on
        (ControlSignalSource::RendersRunOn). */
    std::uint32_t linesHoldStamp = 0;
    ElementState* keptConnectionState = nullptr;
    ControlSignalSourceState* keptSourceState = nullptr;

    /** InitValue has run: until then the base value is not the parameter's. */
    bool initialised = false;
    /** Set by SetValue, cleared when the next evaluation takes it in. */
    bool valuePushed = false;
    /** The pushed value applies at once instead of gliding. */
    bool pushedImmediate = false;
    /** A value has been pushed since the voice started. */
    bool hasPushedValue = false;
    /** The evaluation produced a value for this block. */
    bool hasValue = false;
    /** The value does not move within the block. */
    bool constant = true;
    bool atRest = false;
    bool restInverted = false;
    /** The value at rest is in the target's voice state, written there by the pass after this state's
        evaluation: while the rest holds, the pass neither evaluates nor writes it again. */
    bool restWritten = false;

    /** The parameter's current value, as InitValue took it (bool as 0 or 1, int as a float). */
    float baseValue = 0.0f;
    /** The base value's position 0..1: an int through its range, a float through its mapper. */
    float basePosition = 0.0f;
    /** A voice's own value (SetValue): added to, or multiplying, the parameter's value. */
    float pushedValue = 0.0f;
    /** The block's value while constant; the last value otherwise. */
    float value = 0.0f;
    /** How many values `values` holds: one per 32-sample sub-block and the end value, or one per sample for
        an audio-rate float. */
    std::uint32_t count = 0;
    /** The block's values while not constant (render-context scratch memory); null when none were made. */
    float* values = nullptr;

    /** Asked for by a reader that draws a lone factor's lines itself (a voice's fused mix): the evaluation
        then leaves them undrawn, not constant with `values` null, and notes their points here instead:
        base * (source[k] * ratio + floor) for k from the block start. A reader that wants the values draws
        them into `values` first (ReadPerSampleParameter). The mix reads the record where it is. Its base,
        ratio and floor are those the lines were last drawn with, whoever drew them (DrawFactorLines sets
        them also when it writes the values itself): a block drawing them on under the stamp moves only the
        source. */
    detail::ScaledSlotPoints lines{nullptr, 0.0f, 0.0f, 0.0f};
    bool linesDrawnByReader = false;
    /** Set by an evaluation that drew the lone connection's lines from the kept states: the pass stamps
        them (linesHoldStamp). */
    bool linesKeepable = false;
    /** A voice's own holder state only: the hold stamp at which the kept source described its step as a
        ramp (ControlSignalSource::DescribesRamp), 0 for none; while it stands the lines' block moves the
        ramp on itself (RendersRampOn), without asking the source. */
    std::uint32_t rampStamp = 0;
};
} // namespace vyr
