#pragma once
// The oscillator base's render steps, inline for the base and for an oscillator that renders its whole
// blocks through them with its own Render called by name (no virtual call per voice and block).

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

namespace vyr
{
namespace detail
{
/** What a render without buffers to write gets for its channel pointers: it reads none of them. */
inline float* const kNoOscillatorChannels[16] = {};

/** A constant gain over the channels rendered; unity, the usual one, touches none. */
[[gnu::always_inline]] inline void ScaleOscillatorChannels(float* const* channels, std::uint32_t count,
                                                           std::uint32_t frames, float gain) noexcept
{
    if (gain == 1.0f)
        return;
    for (std::uint32_t c = 0; c < count; ++c)
        VecScaleInPlace(frames, channels[c], gain);
}
} // namespace detail

[[gnu::always_inline]] inline float Oscillator::GetBlockPitchOffset(const RenderContext& context) noexcept
{
    // The keygroup's tuning is a virtual call up the tree; the oscillator's own tunings are plain loads and
    // are read each time. A keygroup that counts its tuning's changes is asked again only when the count
    // moves. Without a count, every voice of a voice pass plays under the same tuning: a pass that follows
    // an event within the block renders from a later offset, so it reads the tuning the event may have
    // changed. The plan count first: a plan made from this block never stands on a tuning older than it.
    planSerialRead = planSerial.load(std::memory_order_acquire);
    const std::uint32_t serial = keygroup != nullptr ? keygroup->GetTuningSerial() : 0;
    const std::uint64_t block = context.GetBlockCounter();
    const auto offset = static_cast<std::uint32_t>(context.GetSubBlockOffset());
    if (&context != tuningContext ||
        (serial != 0 ? serial != tuningSerial : block != tuningBlock || offset != tuningOffset))
    {
        keygroupTuning = keygroup != nullptr ? keygroup->GetTotalTuning() : 0.0f;
        tuningContext = &context;
        tuningBlock = block;
        tuningOffset = offset;
        tuningSerial = serial;
    }
    // As GetPitchOffset sums them.
    float total = keygroupTuning;
    total += static_cast<float>(GetCoarseTune());
    total += static_cast<float>(GetFineTune()) * 0.01f;
    return total;
}

// Inline in each caller: a block taken whole makes one call less. A whole block starts at the bus's first
// frame, so the bus's own pointers serve, and it settles the bus's silent mark with what it reads anyway.
template <bool wholeBlock, class RenderFn>
[[gnu::always_inline]] inline void Oscillator::RenderSubBlock(RenderContext& context, OscillatorState& state,
                                                              std::uint32_t frames, RenderFn&& render)
{
    static_assert(std::size(detail::kNoOscillatorChannels) == kMaxChannels);
    if (state.needsInit)
    {
        InitVoiceState(state, context);
        state.needsInit = false;
    }

    const std::uint32_t subBlockOffset = wholeBlock ? 0 : state.subBlockOffset;
    float* pointers[wholeBlock ? 1 : kMaxChannels];
    float* const* target = wholeBlock ? detail::kNoOscillatorChannels : pointers;
    std::uint32_t count = 0;
    if (outputBus != nullptr)
    {
        float* const* channels = outputBus->GetChannels();
        const auto busFrames = static_cast<std::uint32_t>(outputBus->GetNumFrames());
        if (outputBus->IsSilent())
        {
            // A whole block that writes every frame of the bus only unmarks it (SkipClearingCoveredBus's test
            // for the oscillator's own channels); any other render has it cleared for writing. A bus already
            // written to has nothing left to clear or unmark.
            if (wholeBlock && writesEveryFrame && channels != nullptr && busFrames <= frames &&
                coversBusChannels)
                outputBus->SetSilent(false);
            else
                channels = outputBus->GetWritePointers();
        }
        // A layout code the bus has no buffers for (9 to 11, above 14) must not send writes past them.
        if (channels != nullptr)
            count = renderChannelLimit;
        frames = subBlockOffset < busFrames ? std::min(frames, busFrames - subBlockOffset) : 0;
        // From the bus's first frame (a whole block, the usual case) its own pointers serve.
        if (channels != nullptr && (wholeBlock || subBlockOffset == 0))
            target = channels;
        else if constexpr (!wholeBlock)
            for (std::uint32_t c = 0; c < count; ++c)
                pointers[c] = channels[c] + subBlockOffset;
    }

    if (wholeBlock || subBlockOffset == 0 || !state.pitchOffsetRead)
    {
        state.blockPitchOffset = GetBlockPitchOffset(context);
        state.pitchOffsetRead = true;
    }
    const float offset = state.blockPitchOffset;
    const float reference = context.GetReferencePitch();
    if (reference != state.lastReference || offset != state.lastPitchOffset)
        state.pitchDirty = true;
    if (state.pitchDirty)
    {
        state.lastPitchOffset = offset;
        state.lastReference = reference;
        UpdatePitch(state, context, state.pitch + state.note, offset);
        state.pitchDirty = false;
    }

    renderChannels = count;
    const std::uint32_t rendered = std::min(render(state, frames, target), frames);
    if (rendered != frames)
        for (std::uint32_t c = 0; c < count; ++c)
            VecZero(frames - rendered, target[c] + rendered);
    if (rendered == 0)
        return;
    ApplyGain(context, state, subBlockOffset, target, count, rendered);
}

template <class RenderFn>
[[gnu::always_inline]] inline void Oscillator::RenderBlockWith(RenderContext& context, std::uint32_t frames,
                                                               ProcessingElementState& state, RenderFn&& render)
{
    if (!RendersAnyLength() || !state.HasFlag(ElementState::kAllConstant) || frames == 0)
    {
        if (writesEveryFrame)
            SkipClearingCoveredBus(frames, channelCount);
        ProcessingElement::Render(context, frames, state);
        return;
    }
    // Nothing moves within the block: the base would take it as one sub-block too, through one more call.
    RenderWholeBlockWith(context, frames, state, render);
}

template <class RenderFn>
[[gnu::always_inline]] inline void
Oscillator::RenderWholeBlockWith(RenderContext& context, std::uint32_t frames, ProcessingElementState& state,
                                 RenderFn&& render)
{
    state.subBlockOffset = 0;
    state.subBlocking = true;
    RenderSubBlock<true>(context, static_cast<OscillatorState&>(state), frames, render);
    state.subBlockOffset = frames;
    state.subBlocking = false;
}

[[gnu::always_inline]] inline bool Oscillator::CanKeepBlockPlan(std::uint32_t frames,
                                                                std::uint32_t writtenChannels) const noexcept
{
    // A keygroup without a tuning count has its tuning asked each block; a bus not covered is cleared first.
    return tuningSerial != 0 && keygroup != nullptr && outputBus != nullptr && outputBus->GetChannels() != nullptr &&
           static_cast<std::uint32_t>(outputBus->GetNumFrames()) == frames &&
           static_cast<std::uint32_t>(outputBus->GetNumChannels()) <=
               std::min(std::min(writtenChannels, channelCount), kMaxChannels);
}

[[gnu::always_inline]] inline float* const* Oscillator::FindPlannedBus(const RenderContext& context,
                                                                      const OscillatorState& state,
                                                                      std::uint32_t frames,
                                                                      OscillatorPlanStamps stamps) noexcept
{
    // What the base's steps would find the same as in the plan's block, so that they would repeat it: the
    // pitch (a new "Pitch" clears the plan; the tunings move the counts), the whole block as one sub-block,
    // the gain's way, the bus's pointers from frame 0 (the keygroup allocates it afresh each block). The
    // keygroup stays while the plan count does (SetKeygroup moves it).
    if (!PlanStandsOffBus(context, state, frames, stamps))
        return nullptr;
    float* const* channels = outputBus->GetChannels();
    if (channels == nullptr || static_cast<std::uint32_t>(outputBus->GetNumFrames()) != frames)
        return nullptr;
    return channels;
}

[[gnu::always_inline]] inline bool Oscillator::PlanStandsOffBus(const RenderContext& context,
                                                                const OscillatorState& state,
                                                                std::uint32_t frames,
                                                                OscillatorPlanStamps stamps) noexcept
{
    // The reference pitch by its bits: one integer compare (a NaN or a zero's other sign only refuses the plan).
    // The keygroup's tuning count is not asked, which would read the keygroup's line: a plan is kept only
    // under a keygroup that counts its tuning (CanKeepBlockPlan), which moves the plan count after each move
    // of the tuning count (Keygroup::MoveTuningCounts), and the block that made the plan read the plan count
    // before the tuning count (GetBlockPitchOffset), so a tuning count moved since moved the plan count too.
    return state.planFrames == frames && state.HasFlag(ElementState::kAllConstant) &&
           stamps.own == planSerial.load(std::memory_order_acquire) &&
           std::bit_cast<std::uint32_t>(context.GetReferencePitch()) == std::bit_cast<std::uint32_t>(state.lastReference) &&
           !GainMayMoveInBlock();
}

[[gnu::always_inline]] inline bool Oscillator::PlanStandsForRecord(const RenderContext& context,
                                                                   std::uint32_t planFrames, std::uint32_t frames,
                                                                   std::uint32_t ownStamp,
                                                                   std::uint32_t referenceBits) noexcept
{
    return planFrames == frames && ownStamp == planSerial.load(std::memory_order_acquire) &&
           std::bit_cast<std::uint32_t>(context.GetReferencePitch()) == referenceBits && !GainMayMoveInBlock();
}

[[gnu::always_inline]] inline void Oscillator::BeginPlannedBlock(OscillatorState& state, std::uint32_t frames) noexcept
{
    // As the block's one sub-block leaves them: a covered bus unmarked (one written already keeps its mark
    // off), the count at the block's end.
    outputBus->SetSilent(false);
    state.subBlockOffset = frames;
    state.subBlocking = false;
}

[[gnu::always_inline]] inline void Oscillator::FinishPlannedBlock(const OscillatorState& state,
                                                                 float* const* channels) noexcept
{
    // The constant gain over the channels rendered, the block's frames (the count holds them: nothing is kept
    // across the render's call).
    detail::ScaleOscillatorChannels(channels, renderChannelLimit, state.subBlockOffset, state.gain);
}

[[gnu::always_inline]] inline bool Oscillator::GainMayMoveInBlock() noexcept
{
    const std::uint32_t epoch = ModulationRoutingEpoch();
    if (epoch != gainMoveEpoch)
    {
        gainMoves = detail::MayMoveInBlock(gainInfo);
        gainMoveEpoch = epoch;
    }
    return gainMoves;
}

// Inline in the sub-block loop, its one caller: a unity gain, the usual one, costs no call. A gain that
// cannot move within the block is the state's value, as ReadPerSampleParameter would find it.
[[gnu::always_inline]] inline void Oscillator::ApplyGain(RenderContext& context, const OscillatorState& state,
                                                         std::uint32_t subBlockOffset, float* const* channels,
                                                         std::uint32_t count, std::uint32_t rendered) noexcept
{
    const detail::PerSampleValue gain =
        GainMayMoveInBlock() ? detail::ReadPerSampleParameter(context, gainInfo, subBlockOffset, state.gain)
                             : detail::PerSampleValue{true, state.gain, nullptr};
    if (gain.constant)
    {
        detail::ScaleOscillatorChannels(channels, count, rendered, gain.value);
        return;
    }
    for (std::uint32_t c = 0; c < count; ++c)
        VecMulInPlace(rendered, gain.curve, channels[c]);
}
} // namespace vyr
