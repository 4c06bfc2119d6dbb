#pragma once

// How the mixing elements (synth elements, aux effects, bus routers) read a gain or pan that is evaluated
// per sample: the holder's curve while the value moves within the block, else the block's constant, which
// the element's refresh has already written into its state.

#include "Vyr/DSP/SlotLines.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstdint>

namespace vyr::detail
{
/** One mix parameter for this render: constant (value) or a curve from the state's sub-block offset on. */
struct PerSampleValue
{
    bool constant = true;
    float value = 0.0f;
    const float* curve = nullptr;
};

/** Whether the evaluation left the lone factor's lines for the reader to draw (linesDrawnByReader). */
inline bool HasUndrawnLines(const ElementParamEnvelopeState& state) noexcept
{
    return !state.constant && state.values == nullptr && state.lines.source != nullptr;
}

/** The undrawn lines written into the state's values, in the render's scratch memory, for the readers that
    take values; the values stay constant at `value` when the memory is refused. */
[[gnu::noinline]] inline void DrawUndrawnLines(RenderContext& context, ElementParamEnvelopeState& state) noexcept
{
    float* perSample = context.GetScratchPool().AllocateArray<float>(SlotLineRoom(state.count));
    if (perSample == nullptr)
    {
        state.constant = true;
        return;
    }
    WriteSlotLinesWith(state.lines, perSample, state.count);
    state.values = perSample;
}

/** Whether the parameter's value can move within a block (ReadPerSampleParameter then reads the holder's
    state for a curve): an audio-rate holder with connections. What it reads moves only with the routing
    count (ModulationRoutingEpoch), so a reader may keep its answer while the count stands. */
[[gnu::always_inline]] inline bool MayMoveInBlock(const ParameterInfo<float>* info) noexcept
{
    const ElementParamEnvelope* holder = info != nullptr ? info->GetModulation() : nullptr;
    return holder != nullptr && holder->IsAudioRate() && holder->IsActive();
}

/** The holder's state for the parameter in this render while its values may move, else null. `known`, where
    the caller has it, is the holder's state in this render. */
[[gnu::always_inline]] inline ElementParamEnvelopeState*
MovingHolderState(RenderContext& context, const ParameterInfo<float>* info,
                  ElementParamEnvelopeState* known = nullptr) noexcept
{
    ElementParamEnvelope* holder = info != nullptr ? info->GetModulation() : nullptr;
    // Without connections a holder's values never move within a block: the state's value is the one.
    if (holder == nullptr || !holder->IsAudioRate() || !holder->IsActive())
        return nullptr;
    auto* holderState =
        known != nullptr ? known : static_cast<ElementParamEnvelopeState*>(StateOf(context, *holder));
    if (holderState == nullptr || !holderState->hasValue || holderState->constant)
        return nullptr;
    return holderState;
}

/** The values of a holder's state that has them and moves (as MovingHolderState answers): its lines drawn
    where the evaluation left them undrawn. Threads: audio. */
[[gnu::always_inline]] inline PerSampleValue PerSampleValueOf(RenderContext& context,
                                                              ElementParamEnvelopeState& holderState,
                                                              std::uint32_t subBlockOffset, float stateValue) noexcept
{
    PerSampleValue result{true, stateValue, nullptr};
    if (HasUndrawnLines(holderState))
        DrawUndrawnLines(context, holderState);
    if (!holderState.constant && holderState.values != nullptr)
    {
        result.constant = false;
        result.curve = holderState.values + subBlockOffset;
    }
    return result;
}

/** Threads: audio; no allocation beyond the holder's per-voice state on its first use in a voice, and the
    values of lines left for the reader. */
inline PerSampleValue ReadPerSampleParameter(RenderContext& context, const ParameterInfo<float>* info,
                                             std::uint32_t subBlockOffset, float stateValue) noexcept
{
    // Asked up to three times per voice and block (the mix's gain and pan): the home-slot answer takes no
    // call.
    ElementParamEnvelopeState* holderState = MovingHolderState(context, info);
    if (holderState == nullptr)
        return PerSampleValue{true, stateValue, nullptr};
    return PerSampleValueOf(context, *holderState, subBlockOffset, stateValue);
}

/** ReadGainOrLines for a holder whose values may move (MayMoveInBlock), with its state in this render: the
    binding and the holder's flags are not read. Threads: audio. */
[[gnu::always_inline]] inline const ScaledSlotPoints* ReadGainOrLines(const ElementParamEnvelope& holder,
                                                                      ElementParamEnvelopeState& holderState,
                                                                      PerSampleValue& gain) noexcept
{
    if (!holderState.hasValue || holderState.constant)
        return nullptr;
    gain.constant = false;
    if (HasUndrawnLines(holderState))
        return &holderState.lines;
    // The live state serves every voice, and other readers with it: it keeps its lines drawn.
    if (!holderState.linesDrawnByReader && &holderState != holder.GetLiveState())
        holderState.linesDrawnByReader = true;
    gain.constant = holderState.values == nullptr;
    gain.curve = holderState.values;
    return nullptr;
}

/** A gain for a mix that draws a lone factor's lines itself: as ReadPerSampleParameter into `gain`, and,
    when the evaluation left them undrawn, their points (null otherwise). The holder's state in a voice is
    asked to leave its lines from the next evaluation on; `known`, where given, is that state. Threads:
    audio. */
[[gnu::always_inline]] inline const ScaledSlotPoints* ReadGainOrLines(RenderContext& context,
                                                                      const ParameterInfo<float>* info,
                                                                      PerSampleValue& gain,
                                                                      ElementParamEnvelopeState* known) noexcept
{
    ElementParamEnvelopeState* holderState = MovingHolderState(context, info, known);
    if (holderState == nullptr)
        return nullptr;
    return ReadGainOrLines(*info->GetModulation(), *holderState, gain);
}
} // namespace vyr::detail
