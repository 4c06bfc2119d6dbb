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
#include "Vyr/Engine/ModulationRouting/SourceRamp.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/CurveSegment.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vyr
{
class VoiceContext;

/** The record (the source's state in the voice, four lines of it: the route of the mix on the first, with
    the gain's scaling and a one-slot block's points; the oscillator's progress on the second; the gain
    envelope's ramp on the third; what only take-ups, hand-backs, a shown ramp and longer blocks' points
    read on the fourth). It stands
    while `standsAt` (not 0) equals the voice's hold stamp (ModulationHoldStamp) plus the plan key
    (VoiceSource::PlanKey): every change that could move an answer its block takes as given moves one of
    those counts (an event, release, fade, steal or state change of the voice; an edit raised, queued or
    taken in, a connection, a source; the source's plan, a level monitor being made). What the counts do not
    answer the block asks itself (RenderVoiceSteadyBlock). The memory stays the voice's while the voice
    holds the state it lies in: taking a state from a voice moves its hold count.

    What the record holds the truth of (`taken`): while the oscillator's progress is taken up, the record's
    second line holds the truth of it (SteadyOscillatorProgress) and the state's copy is behind; while the
    gain's ramp is, its third line and its points hold the envelope's step (SteadyRampProgress), the render
    marks its block leaves on the envelope's state and the gain holder's values of the block, and both
    states' copies are behind. So a block by the record reads and writes none of those states' lines. The
    first block by the record after any other takes each up from the states (takeUp,
    ControlSignalSource::TakeUpSteadyRamp); the layer hands both back (HandBackSteady) before anything else
    reads or writes them: every render of the voice the source's way (in either voice loop), the source's
    finish of a block its kernel refused, a start, re-target or release of the voice (the envelope's
    note-off moves its step from where it stands), and the removal of an element's states from the voices.
    The ramp alone goes back as its step takes its end, and where a block is longer than the record's room
    for its points. The source's way leaves the record not taken up (Keygroup::KeepStandingBlock), so that a
    record that stands again takes the states' progress anew. */
struct alignas(64) VoiceSteadyBlock
{
    /** `taken`'s bits: the oscillator's progress, the gain's ramp. */
    static constexpr std::uint8_t kOscillatorTaken = 1;
    static constexpr std::uint8_t kRampTaken = 2;
    /** SteadyRampProgress::flags' bits: the source bipolar, the state noted shown (cleared once found no
        longer). */
    static constexpr std::uint8_t kRampBipolar = 1;
    static constexpr std::uint8_t kRampShown = 2;
    /** The blocks the ramp's steps keep their points for on the record: one slot to this many. */
    static constexpr std::uint32_t kRampSlots = 4;

    /** The route's factors and gain as the source planned them for the mix (PanGainMixer::SteadyRoute, of
        which the record's kernel reads only these), kept here rather than read from another line. */
    struct Route
    {
        float leftFactor = 1.0f;
        float rightFactor = 1.0f;
        float gain = 1.0f;
        Route& operator=(const PanGainMixer::SteadyRoute& planned) noexcept
        {
            leftFactor = planned.leftFactor;
            rightFactor = planned.rightFactor;
            gain = planned.gain;
            return *this;
        }
    };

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
    /** What the record holds the truth of (see above): kOscillatorTaken, kRampTaken. */
    std::uint8_t taken = 0;
    /** The kernel mixed a block since the progress was taken up (the first wrote the state's first line). */
    bool mixedSinceTakeUp = false;
    Route route;
    /** The gain's lines as the kernel draws them for a ramping block (the holder's scaling of the points,
        ElementParamEnvelopeState::lines), set by the ramp's take-up or the block's step from the states. */
    float rampBase = 0.0f;
    float rampRatio = 0.0f;
    float rampFloor = 0.0f;
    /** The points of a ramping block of one slot (its start and end), the smaller blocks' every block. */
    float rampHead[2] = {};

    SteadyOscillatorProgress progress;

    /** The gain's ramp while taken up (kRampTaken). */
    SteadyRampProgress ramp;

    /** The oscillator's state in the voice, as its distance in bytes from the record. */
    std::int32_t oscillatorStateAt = 0;
    /** A ramp noted shown: its state's id, which the display names. */
    std::uint32_t rampStateId = 0;
    SteadyTakeUp takeUp = nullptr;
    SteadyHandBack handBack = nullptr;
    /** A ramp noted shown: its source, whose display its blocks ask and write. */
    ControlSignalSource* rampSource = nullptr;
    /** The points of a ramping block of more than one slot: the record's room while the ramp is taken up, the
        render's arena for one by the states. */
    const float* rampPointsAt = nullptr;
    /** The ramp's curve count less its run-on count, while taken up (SteadyRampProgress::left). */
    std::uint32_t rampCurveBeyond = 0;
    float rampPoints[kRampSlots + 1] = {};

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
    /** Where the points of a ramping block of `frames` lie. */
    const float* RampPoints(std::uint32_t frames) const noexcept
    {
        return frames <= detail::kSlotLineLength ? rampHead : rampPointsAt;
    }
    /** The route the kernel mixes a block of `frames` by, its gain's lines (for a ramp) into `lines`. */
    [[gnu::always_inline]] PanGainMixer::SteadyRoute RouteFor(std::uint32_t frames,
                                                              detail::ScaledSlotPoints& lines) const noexcept
    {
        PanGainMixer::SteadyRoute planned;
        planned.leftFactor = route.leftFactor;
        planned.rightFactor = route.rightFactor;
        planned.gain = route.gain;
        lines = detail::ScaledSlotPoints{RampPoints(frames), rampBase, rampRatio, rampFloor};
        planned.gainLines = &lines;
        return planned;
    }
};
static_assert(sizeof(VoiceSteadyBlock) == 256, "the record keeps to four lines");
static_assert(offsetof(VoiceSteadyBlock, rampHead) + sizeof(float[2]) <= 64, "the route fills the first line");
static_assert(offsetof(VoiceSteadyBlock, progress) == 64, "the progress fills the record's second line");
static_assert(offsetof(VoiceSteadyBlock, ramp) == 128, "the ramp fills the record's third line");
static_assert(offsetof(VoiceSteadyBlock, oscillatorStateAt) == 192, "the fourth is the take-ups' and the room's");

namespace detail
{
/** Writes a taken-up ramp back into the source's and the gain holder's states (out of line: a release, a
    start or a change of the voice's way, not a block). */
[[gnu::noinline]] inline void HandBackSteadyRamp(VoiceSteadyBlock& block, bool finished) noexcept
{
    block.taken = static_cast<std::uint8_t>(block.taken & ~VoiceSteadyBlock::kRampTaken);
    ElementParamEnvelopeState& gain = *block.GainState();
    SteadyRampProgress& ramp = block.ramp;
    const std::uint32_t frames = ramp.frames;
    const float* points = block.RampPoints(frames);
    ControlSignalSource::HandBackSteadyRamp(*gain.keptSourceState, ramp, block.rampCurveBeyond, points, frames,
                                            ramp.blocks, finished,
                                            (ramp.flags & VoiceSteadyBlock::kRampShown) != 0);
    if (ramp.blocks == 0)
        return;
    // RendersRampLinesOn's writes of the last block.
    const std::uint32_t slots = frames / kSlotLineLength;
    gain.lines.source = points;
    gain.values = nullptr;
    gain.value = SlotLineEnd(gain.lines.Scale(points[slots - 1]), gain.lines.Scale(points[slots]));
    gain.constant = false;
    gain.count = frames;
    gain.hasValue = true;
}
} // namespace detail

/** Writes what a taken-up record holds back into the voice's states (see VoiceSteadyBlock), leaving it not
    taken up; nothing otherwise. Threads: audio, or another holding the voices' lock while no block
    renders. */
inline void HandBackSteady(VoiceSteadyBlock& block) noexcept
{
    if (block.taken == 0)
        return;
    if ((block.taken & VoiceSteadyBlock::kRampTaken) != 0)
        detail::HandBackSteadyRamp(block, false);
    if ((block.taken & VoiceSteadyBlock::kOscillatorTaken) != 0)
    {
        block.taken = 0;
        block.handBack(block, block.OscillatorState());
    }
}

/** HandBackSteady for a node's record, if it has one. */
inline void HandBackSteady(VoiceSteadyBlock* block) noexcept
{
    if (block != nullptr)
        HandBackSteady(*block);
}

namespace detail
{
/** The record's ramp taken up, and its block moved on (RendersRampLinesOn's work on the record alone): false
    where RendersRampOn would refuse it, with nothing changed but a take-up. */
[[gnu::noinline]] inline bool TakeUpSteadyRamp(VoiceSteadyBlock& block, const RenderContext& context,
                                               std::uint32_t frames) noexcept
{
    ElementParamEnvelopeState& gain = *block.GainState();
    ControlSignalSourceState& sourceState = *gain.keptSourceState;
    bool bipolar = false;
    bool shown = false;
    SteadyRampProgress& ramp = block.ramp;
    if (!ControlSignalSource::TakeUpSteadyRamp(context, frames, sourceState, ramp, block.rampCurveBeyond,
                                               bipolar, shown))
        return false;
    block.taken = static_cast<std::uint8_t>(block.taken | VoiceSteadyBlock::kRampTaken);
    ramp.flags = static_cast<std::uint8_t>((bipolar ? VoiceSteadyBlock::kRampBipolar : 0) |
                                           (shown ? VoiceSteadyBlock::kRampShown : 0));
    ramp.blocks = 0;
    block.rampBase = gain.lines.base;
    block.rampRatio = gain.lines.ratio;
    block.rampFloor = gain.lines.floor;
    block.rampPointsAt = block.rampPoints;
    block.rampStateId = sourceState.GetId();
    block.rampSource = static_cast<ControlSignalSource*>(sourceState.GetOwner());
    return true;
}

/** The taken-up ramp's block of `frames` (whole slots within the record's room) from the block start:
    RunsRampBlock's arithmetic on the record's copy, its points into the record. False where the step's
    count runs out within the block (its source then takes it). */
[[gnu::always_inline]] inline bool MoveSteadyRamp(VoiceSteadyBlock& block, const RenderContext& context,
                                                  std::uint32_t frames, std::uint32_t offset) noexcept
{
    SteadyRampProgress& ramp = block.ramp;
    if (((frames % kSlotLineLength) | offset) != 0 || !(frames < ramp.left))
        return false;
    const std::uint32_t slots = frames / kSlotLineLength;
    float* const points = slots == 1 ? block.rampHead : block.rampPoints;
    // CurveSegment::RunOnBySteps on the copy.
    double value = ramp.current;
    for (std::uint32_t k = 0; k < slots; ++k)
    {
        points[k] = static_cast<float>(value);
        value = value * ramp.stepFactor + ramp.stepIncrement;
    }
    const bool finished = std::fabs(ramp.end - value) < CurveSegment::kFinishTolerance;
    ramp.current = finished ? ramp.end : value;
    MoveCountPair(&ramp.remaining, frames);
    const float last = ClampToGain(ramp.current, ramp.velocityGain, (ramp.flags & VoiceSteadyBlock::kRampBipolar) != 0);
    points[slots] = last;
    if ((ramp.flags & VoiceSteadyBlock::kRampShown) != 0) [[unlikely]]
        if (!block.rampSource->ShowsSteadyRamp(block.rampStateId, last))
            ramp.flags = static_cast<std::uint8_t>(ramp.flags & ~VoiceSteadyBlock::kRampShown);
    ramp.blockLow = static_cast<std::uint32_t>(context.GetBlockCounter());
    ramp.frames = static_cast<std::uint16_t>(frames);
    ramp.blocks = ramp.blocks == 0 ? 1 : 2;
    if (!finished) [[likely]]
    {
        ramp.left -= frames;
        return true;
    }
    // The ramp took its end: no block runs on past it, so the state takes it back now.
    block.rampCurveBeyond += ramp.left - frames;
    ramp.left = 0;
    HandBackSteadyRamp(block, true);
    return true;
}
} // namespace detail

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
    if ((block.taken & VoiceSteadyBlock::kOscillatorTaken) == 0)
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
        block.taken = static_cast<std::uint8_t>(block.taken | VoiceSteadyBlock::kOscillatorTaken);
        block.mixedSinceTakeUp = false;
    }
    Bus& output = *block.output;
    if (offset + frames > static_cast<std::uint32_t>(output.GetNumFrames()) || output.GetChannels() == nullptr)
        return VoiceSteadyBlockRender::kRefused;
    // A refusal of the ramp changes nothing: the source's way asks it again and goes on from there. A block
    // within the record's room moves the ramp on the record's copy, taken up at the first; a longer one
    // hands it back and takes its step from the states, its points from the render's arena, which a voice's
    // render finds rewound. The kernel takes none.
    bool rewound = false;
    if (block.gainStateAt != 0)
    {
        if (frames <= VoiceSteadyBlock::kRampSlots * detail::kSlotLineLength) [[likely]]
        {
            if ((block.taken & VoiceSteadyBlock::kRampTaken) == 0 && !detail::TakeUpSteadyRamp(block, context, frames))
                return VoiceSteadyBlockRender::kRefused;
            if (!detail::MoveSteadyRamp(block, context, frames, offset))
                return VoiceSteadyBlockRender::kRefused;
        }
        else
        {
            if ((block.taken & VoiceSteadyBlock::kRampTaken) != 0)
                detail::HandBackSteadyRamp(block, false);
            ElementParamEnvelopeState& gainState = *block.GainState();
            context.GetArena().Rewind();
            rewound = true;
            if (!detail::RendersRampLinesOn(context, frames, *gainState.keptSourceState, gainState))
                return VoiceSteadyBlockRender::kRefused;
            block.rampBase = gainState.lines.base;
            block.rampRatio = gainState.lines.ratio;
            block.rampFloor = gainState.lines.floor;
            block.rampPointsAt = gainState.lines.source;
        }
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
    if (!rewound)
        context.GetArena().Rewind();
    source.FinishSteadyBlock(block, context, voice, frames, holdStamp, pass);
    return VoiceSteadyBlockRender::kFinished;
}
} // namespace vyr
