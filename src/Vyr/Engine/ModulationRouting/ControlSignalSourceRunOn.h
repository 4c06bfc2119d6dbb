#pragma once

// A voice's own source state rendered the short way (ControlSignalSource::RendersRunOn): EnsureOutput's
// opening and closing, inline for the sources that take it, since a voice renders its envelope every block
// and at small blocks the calls cost about what the render does.

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/ModulationRouting/SourceRamp.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vyr
{
namespace detail
{
/** The 32-sample slots a render of `samples` from the block start spans. */
inline std::uint64_t SourceSlotsFor(std::uint64_t samples) noexcept
{
    return (samples + ProcessingElement::kSubBlockSize - 1) / ProcessingElement::kSubBlockSize;
}
} // namespace detail

inline float* ControlSignalSource::BeginRunOn(RenderContext& context, std::uint32_t frames,
                                              ControlSignalSourceState& state)
{
    // EnsureOutput's steps before a voice's own state's render, each refusal before anything changes.
    if (state.lastRenderedBlock == static_cast<std::int64_t>(context.GetBlockCounter()) ||
        !editionConnections.empty() || &state == GetLiveState() || !SettlesWithoutPass(*this, state))
        return nullptr;
    if (TakeRenderBuffer(context, detail::SourceSlotsFor(context.GetSubBlockOffset() + frames), state) == nullptr)
        return nullptr;
    return state.GetOutputBlock(context);
}

// The steps below are inlined even into the keygroup's long voice render: a ramp's block takes them all, and
// as calls they cost about what they do.
[[gnu::always_inline]] inline float*
ControlSignalSource::TakeRenderBuffer(RenderContext& context, std::uint64_t slots,
                                      ControlSignalSourceState& state) noexcept
{
    float* buffer = context.GetArena().AllocateArray<float>(static_cast<std::size_t>(slots + 1));
    if (buffer == nullptr)
        return nullptr;
    state.controlValues = buffer;
    state.subBlockOffset = 0;
    // A render other than the ramp's own block moves the ramp its own way: its count no longer holds.
    state.rampRunOnFrames = 0;
    return buffer;
}

[[gnu::always_inline]] inline void
ControlSignalSource::NoteRendered(const RenderContext& context, std::uint32_t frames,
                                  ControlSignalSourceState& state, const float* buffer, std::uint64_t offset,
                                  std::uint64_t slots) noexcept
{
    state.lastRenderedBlock = static_cast<std::int64_t>(context.GetBlockCounter());
    state.renderedUpTo = offset + frames;
    if (state.GetId() == displayedStateId)
    {
        latestValue = state.constantOutput ? buffer[0] : buffer[slots];
        latestValueValid = true;
    }
}

[[gnu::always_inline]] inline void ControlSignalSource::FinishRunOn(RenderContext& context,
                                                                    std::uint32_t frames,
                                                                    ControlSignalSourceState& state)
{
    // BeginRunOn found no Edition connection to write.
    const std::uint64_t offset = context.GetSubBlockOffset();
    state.subBlockOffset = 0;
    NoteRendered(context, frames, state, state.controlValues, offset,
                 detail::SourceSlotsFor(offset + frames));
}

[[gnu::always_inline]] inline void
ControlSignalSource::CloseRunOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state,
                                SourceRampStep& step, float* endSlot, double end, bool bipolar)
{
    detail::MoveStepCounts(step, frames);
    *endSlot = detail::ClampToGain(end, step.velocityGain, bipolar);
    state.SetOutputConstant(false);
    FinishRunOn(context, frames, state);
    // What a ramp's blocks under this render's stamp ask of the source, noted where they read the state
    // anyway (ControlSignalSourceState::rampNotes); a step beyond the byte's reach is never moved on there.
    const std::ptrdiff_t place = reinterpret_cast<std::byte*>(&step) - reinterpret_cast<std::byte*>(&state);
    if (place < 0 || place > 255)
    {
        state.rampNotes = 0;
        return;
    }
    state.rampPlace = static_cast<std::uint8_t>(place);
    state.rampNotes = static_cast<std::uint8_t>(
        ControlSignalSourceState::kRampNoted | (IsBipolar() ? ControlSignalSourceState::kRampBipolar : 0) |
        (state.GetId() == displayedStateId ? ControlSignalSourceState::kRampShown : 0));
}

[[gnu::always_inline]] inline bool
ControlSignalSource::IsShownAsNoted(ControlSignalSourceState& state) noexcept
{
    // Noted not shown, it is not: only the state's own start shows it, which moves the stamp the ramp's
    // blocks run under. Noted shown, it may have stopped being (another voice started): asked, and the note
    // dropped when no longer, so that the next block does not ask.
    const std::uint8_t notes = state.rampNotes;
    if ((notes & ControlSignalSourceState::kRampShown) == 0)
        return false;
    if (state.GetId() == displayedStateId)
        return true;
    state.rampNotes = static_cast<std::uint8_t>(notes & ~ControlSignalSourceState::kRampShown);
    return false;
}

namespace detail
{
/** The samples a step held as a ramp runs on for, as RendersRampOn's checks count them: a block of whole
    slots shorter than this ends before the ramp's own count (ramp.curve.remaining > frames) and within the
    step's (ramp.remaining >= frames, so below its whole samples and one). 0 for a step that has ended or
    a count that is not a number. */
inline std::uint32_t RampRunOnFrames(const SourceRampStep& ramp) noexcept
{
    constexpr double kMost = 4294967295.0;
    const double step = ramp.remaining;
    if (!(step >= 0.0))
        return 0;
    const auto stepFrames = static_cast<std::uint32_t>(std::min(std::floor(step) + 1.0, kMost));
    return std::min(ramp.curve.remaining, stepFrames);
}

/** The step's own checks for a block of whole slots (`frames`, from 32) with no count left to pass them on
    (RendersRampOn): its ramp exponential and not done, in 32-sample steps, the ramp's and the step's
    counts past the block, the stage not ended. RampRunOnFrames where they hold (then above the frames), 0
    where one fails. Out of line: a ramp's first block asks it, the others one compare. */
[[gnu::noinline]] inline std::uint32_t RampRunsOnPast(const SourceRampStep& ramp, std::uint32_t stage,
                                                      std::uint32_t frames) noexcept
{
    const CurveSegment& curve = ramp.curve;
    if (curve.step != ProcessingElement::kSubBlockSize ||
        !curve.RunsOnByWholeSteps(frames / ProcessingElement::kSubBlockSize) ||
        !(ramp.remaining >= static_cast<double>(frames)) || stage == ControlSignalSourceState::kStageEnd)
        return 0;
    // Those checks said yes: frames < the count.
    return RampRunOnFrames(ramp);
}
} // namespace detail

// Inline into the lines' block and the keygroup's steady lane, its callers: a call's own cost is about what
// the checks cost. A block well inside the step asks the step's own checks on one compare, of the count its
// ramp's last block left (ControlSignalSourceState::rampRunOnFrames).
[[gnu::always_inline]] inline bool ControlSignalSource::RendersRampOn(RenderContext& context,
                                                                      std::uint32_t frames,
                                                                      ControlSignalSourceState& state)
{
    float before = 0.0f;
    float last = 0.0f;
    return RunsRampOn(context, frames, state, before, last) != nullptr;
}

[[gnu::always_inline]] inline SourceRampPoints ControlSignalSource::RunsRampBlock(RenderContext& context,
                                                                                  std::uint32_t frames,
                                                                                  ControlSignalSourceState& state,
                                                                                  bool displayed)
{
    // The stamp follows the routing (no Edition connection, none of the state's own holders), the source's
    // settings (its polarity, as the describing render noted it), the voice's events, the tempo and a
    // listener of the source's report: a state whose block the source keeps for itself (an envelope's
    // shown position) never takes this way. One only displayed notes its value here.
    const std::uint8_t notes = state.rampNotes;
    auto& step = *reinterpret_cast<SourceRampStep*>(reinterpret_cast<std::byte*>(&state) + state.rampPlace);
    CurveSegment& curve = step.curve;
    const std::uint32_t slots = frames / ProcessingElement::kSubBlockSize;
    if (frames == 0 || frames % ProcessingElement::kSubBlockSize != 0 || context.GetSubBlockOffset() != 0 ||
        state.lastRenderedBlock == static_cast<std::int64_t>(context.GetBlockCounter()) ||
        (notes & ControlSignalSourceState::kRampNoted) == 0)
        return {};
    // The source's own pass is not asked: its answer (no active holder, the state at the source's revision)
    // was found by the render that described the ramp, and stands while its hold stamp does, under which
    // alone a ramp's blocks run. A holder is filed or taken off with the routing count moved after, and the
    // revision moves only where pending parameters are taken, which moves the hold count right after it
    // (Element::TakePendingParameters): a take on the audio thread comes before the stamp of any voice it
    // reaches is read, a take on another thread lands at its count move, as if made then. So the source's
    // first line stays unread; the state's own refresh flag sits on the line read anyway.
    if (state.HasFlag(ElementState::kRefreshAll))
        return {};
    const bool bipolar = (notes & ControlSignalSourceState::kRampBipolar) != 0;
    // Set only by the ramp's own last block, and only while nothing else has moved the step since (any
    // other render, a change of stage or a new set-up of the step clears it): the step's own checks then
    // hold for every block of whole slots shorter than it.
    std::uint32_t runOn = state.rampRunOnFrames;
    if (!(frames < runOn)) [[unlikely]]
    {
        runOn = detail::RampRunsOnPast(step, state.GetStage(), frames);
        if (runOn == 0)
            return {};
    }
    // SettlesWithoutPass's flag, as the pass would leave it.
    state.SetFlag(ElementState::kAllConstant, true);
    // TakeRenderBuffer's steps but the count's clearing: this block sets the count last. From the arena's
    // current block only, which takes no call: a block that finds it full goes the general way, which
    // takes the next.
    auto* buffer = static_cast<float*>(
        context.GetArena().AllocateInCurrentBlock(static_cast<std::size_t>(slots + 1) * sizeof(float)));
    if (buffer == nullptr) [[unlikely]]
        return {};
    state.controlValues = buffer;
    // BeginOutput and the close's SetOutputConstant(false) in one write: the block's values move.
    state.previousConstantOutput = state.constantOutput;
    state.constantOutput = false;
    // Steps of 32 samples: the slots span the frames. Both counts go down by the frames; a ramp that takes
    // its end is done, and runs on no further.
    SourceRampPoints made{buffer};
    const std::uint32_t left = curve.RunOnBySteps(buffer, slots, frames, made.before) ? 0 : runOn - frames;
    // A block of whole slots ends on a slot: its end value is where the ramp stands. The close is
    // CloseRunOn's for a block from the start, and NoteRendered's.
    detail::MoveStepCounts(step, frames);
    made.last = detail::ClampToGain(curve.current, step.velocityGain, bipolar);
    buffer[slots] = made.last;
    state.lastRenderedBlock = static_cast<std::int64_t>(context.GetBlockCounter());
    state.renderedUpTo = frames;
    if (displayed) [[unlikely]]
    {
        // The output moves: its shown value is the end's.
        latestValue = made.last;
        latestValueValid = true;
    }
    state.rampRunOnFrames = left;
    // Last, so that a reader's GetOutputBlock right after finds the buffer's start without reading it back.
    state.subBlockOffset = 0;
    return made;
}

[[gnu::always_inline]] inline float* ControlSignalSource::RunsRampOn(RenderContext& context, std::uint32_t frames,
                                                                     ControlSignalSourceState& state,
                                                                     float& before, float& last)
{
    // A block of one slot, a small block's every ramping block, takes the same steps with the counts known:
    // no loop, no division, the buffer's size and the counts' moves constant; in two copies, for the
    // displayed state (a zone's every voice is its envelope's) and for the others, each with the display
    // known, so that the others' carries none of its steps. Any other block takes a call, whose
    // registers the one slot's copies then need not share.
    SourceRampPoints made;
    if (frames != ProcessingElement::kSubBlockSize) [[unlikely]]
        made = RunsRampBlockOfAnySize(context, frames, state);
    else if (IsShownAsNoted(state))
        made = RunsRampBlock(context, ProcessingElement::kSubBlockSize, state, true);
    else
        made = RunsRampBlock(context, ProcessingElement::kSubBlockSize, state, false);
    if (made.points != nullptr)
    {
        before = made.before;
        last = made.last;
    }
    return made.points;
}
} // namespace vyr
