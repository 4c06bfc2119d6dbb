#pragma once

// How the mixing elements (synth elements, aux effects, bus routers) read a gain or pan that is evaluated
// per sample: the holder's curve while the value moves within the block, else the block's constant, which
// the element's refresh has already written into its state.

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceStateLookup.h"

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

/** Threads: audio; no allocation beyond the holder's per-voice state on its first use in a voice. */
inline PerSampleValue ReadPerSampleParameter(RenderContext& context, const ParameterInfo<float>* info,
                                             std::uint32_t subBlockOffset, float stateValue) noexcept
{
    PerSampleValue result{true, stateValue, nullptr};
    ElementParamEnvelope* holder = info != nullptr ? info->GetModulation() : nullptr;
    // Without connections a holder's values never move within a block: the state's value is the one.
    if (holder == nullptr || !holder->IsAudioRate() || !holder->IsActive())
        return result;
    // Asked up to three times per voice and block (the mix's gain and pan): the home-slot answer takes no call.
    const auto* holderState = static_cast<const ElementParamEnvelopeState*>(StateOf(context, *holder));
    if (holderState != nullptr && holderState->hasValue && !holderState->constant &&
        holderState->values != nullptr)
    {
        result.constant = false;
        result.curve = holderState->values + subBlockOffset;
    }
    return result;
}
} // namespace vyr::detail
