#pragma once

// A steady voice's block rendered from the layer's voice loop: what the voice's source kept, in the voice's
// own memory, when it found the voice's next blocks repeating its last one's decisions (the gain's step, the
// end test's answer, the oscillator's state and kernel, the route of the mix), so that such a block reads
// the voice's lines and its oscillator's, and none of its source.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Keygroups/KeygroupOscillator.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeLines.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

#include <cstdint>

namespace vyr
{
class VoiceContext;

/** The record (one cache line of the source's state in the voice). It stands while `standsAt` (not 0)
    equals the voice's hold stamp (ModulationHoldStamp) plus the plan key (VoiceSource::PlanKey): every
    change that could move an answer its block takes as given moves one of those counts (an event, release,
    fade, steal or state change of the voice; an edit raised or queued, a connection, a source; the source's
    plan, a level monitor being made). What the counts do not answer the block asks itself
    (RenderVoiceSteadyBlock). The memory stays the voice's while the voice holds the state it lies in:
    taking a state from a voice moves its hold count. */
struct alignas(64) VoiceSteadyBlock
{
    /** Finishes a block whose gain step the record took when the kernel refused it, the source's way, in
        the layer's open pass `pass` (which the source joins there). */
    using Finish = void (*)(VoiceSteadyBlock& block, RenderContext& context, VoiceContext& voice,
                            std::uint32_t frames, std::uint32_t holdStamp, std::uint64_t pass);

    std::uint32_t standsAt = 0;
    /** The voice's blocks the kernel mixed from the layer's loop (diagnostics). */
    std::uint32_t mixedBlocks = 0;
    /** The oscillator's kernel, which reads and mixes the whole block by `route`. */
    SteadyMixKernel kernel = nullptr;
    ElementState* oscillatorState = nullptr;
    /** The source's output bus 0, which the kernel mixes into. */
    Bus* output = nullptr;
    /** The gain holder's state in the voice when the gain's step is its envelope's ramp moved on (its lines
        drawn by the kernel); null when the gain is held at rest. */
    ElementParamEnvelopeState* gainState = nullptr;
    const PanGainMixer::SteadyRoute* route = nullptr;
    Finish finish = nullptr;
    /** The source's state in the voice, whose revision and refresh flag each block asks. */
    ElementState* state = nullptr;
};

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
    voice the voice): the source's state's revision, the oscillator's settling, its bypass and the
    destination's bounds asked first, the gain's step, then the kernel (or, refused, the source's way after
    the step). A refresh flag (ElementState::kRefreshAll) is not asked, of either state: only a value written
    into a voice's holder raises it, at the voice's start or from an event held back for the voice, each of
    which moves the voice's hold count, and the block that then renders clears it. Threads: audio. */
[[gnu::always_inline]] inline VoiceSteadyBlockRender RenderVoiceSteadyBlock(VoiceSteadyBlock& block, RenderContext& context,
                                                          VoiceContext& voice, std::uint32_t frames,
                                                          std::uint32_t offset, std::uint32_t holdStamp,
                                                          std::uint64_t pass)
{
    const ElementState& state = *block.state;
    ElementState& oscillatorState = *block.oscillatorState;
    auto& oscillator = *static_cast<ProcessingElement*>(oscillatorState.GetOwner());
    Bus& output = *block.output;
    if (state.GetRevision() != state.GetOwner()->GetStateRevision() || !oscillator.IsPerVoice() ||
        oscillatorState.GetRevision() != oscillator.GetStateRevision() ||
        (oscillatorState.GetHoldStamp() != holdStamp && !oscillator.GetActiveModulationHolders().empty()) ||
        static_cast<const ProcessingElementState&>(oscillatorState).bypassed ||
        offset + frames > static_cast<std::uint32_t>(output.GetNumFrames()) || output.GetChannels() == nullptr)
        return VoiceSteadyBlockRender::kRefused;
    // A refusal of the ramp changes nothing: the source's way asks it again and goes on from there. The
    // ramp's step and the source's way take their buffers from the render's arena, which a voice's render
    // finds rewound; the kernel takes none.
    ElementParamEnvelopeState* gainState = block.gainState;
    if (gainState != nullptr)
    {
        context.GetArena().Rewind();
        if (!detail::RendersRampLinesOn(context, frames, *gainState->keptSourceState, *gainState))
            return VoiceSteadyBlockRender::kRefused;
    }
    oscillatorState.SetFlag(ElementState::kAllConstant, true);
    if (block.kernel(oscillator, oscillatorState, context, frames, *block.route, output, offset))
    {
        ++block.mixedBlocks;
        return VoiceSteadyBlockRender::kMixed;
    }
    if (gainState == nullptr)
        context.GetArena().Rewind();
    block.finish(block, context, voice, frames, holdStamp, pass);
    return VoiceSteadyBlockRender::kFinished;
}
} // namespace vyr
