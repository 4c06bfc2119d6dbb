#pragma once

// A steady voice's block rendered from the layer's voice loop: what the voice's source kept, in the voice's
// own memory, when it found the voice's next blocks repeating its last one's decisions (the gain's step, the
// end test's answer, the oscillator's state and kernel, the route of the mix), so that such a block reads
// the voice's lines and its oscillator's, and none of its source.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Keygroups/KeygroupOscillator.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeLines.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

#include <cstddef>
#include <cstdint>

namespace vyr
{
class VoiceContext;

/** The record (the source's state in the voice, three lines of it: the route of the mix on the first, the
    oscillator's progress on the second, what only its take-up and hand-back read on the third). It stands
    while `standsAt` (not 0) equals the voice's hold stamp (ModulationHoldStamp) plus the plan key
    (VoiceSource::PlanKey): every change that could move an answer its block takes as given moves one of
    those counts (an event, release, fade, steal or state change of the voice; an edit raised, queued or
    taken in, a connection, a source; the source's plan, a level monitor being made). What the counts do not
    answer the block asks itself (RenderVoiceSteadyBlock). The memory stays the voice's while the voice
    holds the state it lies in: taking a state from a voice moves its hold count.

    The oscillator's progress: while the record is taken up (`takenUp`), the record's second line holds the
    truth of the oscillator's progress (SteadyOscillatorProgress) and the state's copy of it is behind, so
    that a block by the record reads and writes neither of the state's lines. The first block by the record
    after any other takes the progress up from the state (takeUp); the layer hands it back (HandBackSteady)
    before anything else reads or writes that progress: every render of the voice the source's way (in
    either voice loop), the source's finish of a block its kernel refused, and the removal of an element's
    states from the voices. A start, re-target or release of the voice writes none of it (only the
    oscillator's render does), and moves the hold count, so the voice's next block is the source's way. The source's way leaves the record not taken up
    (Keygroup::KeepStandingBlock), so that a record that stands again takes the state's progress anew. */
struct alignas(64) VoiceSteadyBlock
{
    std::uint32_t standsAt = 0;
    /** The voice's blocks the kernel mixed (diagnostics). */
    std::uint32_t mixedBlocks = 0;
    /** The oscillator's kernel over the record, which reads and mixes the whole block by `route`. */
    SteadyRecordKernel kernel = nullptr;
    /** The source's output bus 0, which the kernel mixes into. */
    Bus* output = nullptr;
    /** The gain holder's state when the gain's step is its envelope's ramp moved on (its lines drawn by the
        kernel; 0 when the gain is held at rest), as its distance in bytes from the record (in the voice's
        memory), so that the route fits on its line. */
    std::int32_t gainStateAt = 0;
    /** The length of the oscillator's kept plan, as the record was kept (the kernel's blocks are of it). */
    std::uint16_t planFrames = 0;
    /** The progress holds the truth (see above). */
    bool takenUp = false;
    /** The kernel mixed a block since the progress was taken up (the first wrote the state's first line). */
    bool mixedSinceTakeUp = false;
    /** The route the source planned for the mix, kept here rather than read from another line. */
    PanGainMixer::SteadyRoute route;

    SteadyOscillatorProgress progress;

    /** The oscillator's state in the voice, as its distance in bytes from the record. */
    alignas(64) std::int32_t oscillatorStateAt = 0;
    SteadyTakeUp takeUp = nullptr;
    SteadyHandBack handBack = nullptr;

    ElementState& OscillatorState() noexcept
    {
        return *reinterpret_cast<ElementState*>(reinterpret_cast<std::intptr_t>(this) + oscillatorStateAt);
    }
    ElementParamEnvelopeState* GainState() noexcept
    {
        return gainStateAt == 0 ? nullptr
                                : reinterpret_cast<ElementParamEnvelopeState*>(
                                      reinterpret_cast<std::intptr_t>(this) + gainStateAt);
    }
};
static_assert(sizeof(VoiceSteadyBlock) == 192, "the record keeps to three lines");
static_assert(offsetof(VoiceSteadyBlock, progress) == 64, "the progress fills the record's second line");

/** Writes a taken-up record's progress back into the oscillator's state (see VoiceSteadyBlock), leaving it
    not taken up; nothing otherwise. Threads: audio. */
inline void HandBackSteady(VoiceSteadyBlock& block) noexcept
{
    if (!block.takenUp)
        return;
    block.takenUp = false;
    block.handBack(block, block.OscillatorState());
}

/** Whether the oscillator's modulation settles for this block with no pass to run, either way its update
    would find it: held at this very stamp, or no active holder; the revision standing, no refresh asked
    for. Threads: audio. */
[[gnu::always_inline]] inline bool OscillatorSettlesOnStamp(const ProcessingElement& oscillator,
                                                            const ElementState& state,
                                                            std::uint32_t holdStamp) noexcept
{
    return oscillator.IsPerVoice() && state.GetRevision() == oscillator.GetStateRevision() &&
           !state.HasFlag(ElementState::kRefreshAll) &&
           (state.GetHoldStamp() == holdStamp || oscillator.GetActiveModulationHolders().empty());
}

/** How RenderVoiceSteadyBlock went: refused with nothing changed (the source's way takes the block from its
    start), mixed by the kernel (neither the scratch pool nor a shared state touched), or finished the
    source's way after the gain's step. */
enum class VoiceSteadyBlockRender : std::uint8_t
{
    kRefused,
    kMixed,
    kFinished,
};

/** The standing record's block over `frames` from `offset` (the context's sub-block offset, its current
    voice the voice): the oscillator's settling on its hold, its bypass and the destination's bounds asked
    first, the gain's step, then the kernel (or, refused, the source's way after the step). A refresh flag
    (ElementState::kRefreshAll) is not asked, of either state: only a value written into a voice's holder
    raises it, at the voice's start or from an event held back for the voice, each of which moves the
    voice's hold count, and the block that then renders clears it. Threads: audio. */
[[gnu::always_inline]] inline VoiceSteadyBlockRender RenderVoiceSteadyBlock(VoiceSteadyBlock& block, RenderContext& context,
                                                          VoiceSource& source, VoiceContext& voice,
                                                          std::uint32_t frames, std::uint32_t offset,
                                                          std::uint32_t holdStamp, std::uint64_t pass)
{
    // Neither the source's nor the oscillator's revision is asked, nor whether the oscillator renders in the
    // voices: the record was kept with both states at their element's revision and the oscillator in the
    // voices (Keygroup::KeepStandingBlock), a revision moves only where pending parameters are taken, which
    // moves the hold count after it (Element::TakePendingParameters), and an element enters or leaves the
    // voices only with the routing count moved, which is in the plan key. So the source's and the
    // oscillator's first lines stay unread.
    if (!block.takenUp)
    {
        // Taken up: the oscillator's settling on its hold and its bypass, which stand while the stamp does
        // (the modulation that moves either runs only the source's way, which leaves the record not taken
        // up), asked once, with its progress copied.
        ElementState& oscillatorState = block.OscillatorState();
        auto& oscillator = *static_cast<ProcessingElement*>(oscillatorState.GetOwner());
        if ((oscillatorState.GetHoldStamp() != holdStamp && !oscillator.GetActiveModulationHolders().empty()) ||
            static_cast<const ProcessingElementState&>(oscillatorState).bypassed ||
            !block.takeUp(block, oscillatorState))
            return VoiceSteadyBlockRender::kRefused;
        block.takenUp = true;
        block.mixedSinceTakeUp = false;
    }
    Bus& output = *block.output;
    if (offset + frames > static_cast<std::uint32_t>(output.GetNumFrames()) || output.GetChannels() == nullptr)
        return VoiceSteadyBlockRender::kRefused;
    // A refusal of the ramp changes nothing: the source's way asks it again and goes on from there. The
    // ramp's step and the source's way take their buffers from the render's arena, which a voice's render
    // finds rewound; the kernel takes none.
    ElementParamEnvelopeState* gainState = block.GainState();
    if (gainState != nullptr)
    {
        context.GetArena().Rewind();
        if (!detail::RendersRampLinesOn(context, frames, *gainState->keptSourceState, *gainState))
            return VoiceSteadyBlockRender::kRefused;
    }
    if (block.kernel(block, context, frames, output, offset))
    {
        // What a mixed block leaves on the oscillator's first line, written by the first since the take-up:
        // the later ones would write the same (the settled flag, the block's one sub-block at its end; a
        // kernel mixes only blocks of the plan's length), and nothing else writes them while the record
        // stands.
        if (!block.mixedSinceTakeUp) [[unlikely]]
        {
            auto& oscillatorState = static_cast<ProcessingElementState&>(block.OscillatorState());
            oscillatorState.SetFlag(ElementState::kAllConstant, true);
            oscillatorState.subBlockOffset = frames;
            oscillatorState.subBlocking = false;
            block.mixedSinceTakeUp = true;
        }
        ++block.mixedBlocks;
        return VoiceSteadyBlockRender::kMixed;
    }
    // The source's way finishes the block from the state, as the oscillator's settled flag stands for a
    // block whose modulation the record found settled.
    HandBackSteady(block);
    block.OscillatorState().SetFlag(ElementState::kAllConstant, true);
    if (gainState == nullptr)
        context.GetArena().Rewind();
    source.FinishSteadyBlock(block, context, voice, frames, holdStamp, pass);
    return VoiceSteadyBlockRender::kFinished;
}
} // namespace vyr
