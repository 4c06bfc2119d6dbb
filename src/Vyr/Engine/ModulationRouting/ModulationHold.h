#pragma once

// A voice's modulated value at rest that only something from outside its blocks can move (a glide that has
// arrived, an envelope at a sustain only a release ends) is held: the pass keeps it on one compare of a
// stamp, touching neither the connection's nor the source's state. Whatever may move it moves one of the
// two counts the stamp is made of: the process-wide hold count (ModulationHoldEpoch) or the voice's own
// (VoiceContext::GetHoldCount). The same stamp lets a gain's lines, drawn from an envelope whose step runs on,
// skip the evaluation's general steps (ElementParamEnvelopeLines.h).

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <cstdint>

namespace vyr
{
/** The bit a sub-block's stamp carries flipped when it starts past a block's first 32 samples, where a
    source at rest would not render its one constant as the blocks it was seen at rest in did: nothing held
    at one of the two kinds of stamp stands at the other. Only a gain's lines drawn past the first slot are
    drawn on from the next block's start under the same counts (LinesStampStands). */
inline constexpr std::uint32_t kHoldStampPastFirstSlot = 0x80000000u;

/** The stamp of the voice's render from the sub-block offset `offset`: what ModulationHoldStamp answers
    for a context at that offset with the voice current, asked before the context is set. Threads: audio. */
[[gnu::always_inline]] inline std::uint32_t VoiceHoldStampAt(const VoiceContext& voice,
                                                             std::uint64_t offset) noexcept
{
    const std::uint32_t stamp = ModulationHoldEpoch() + voice.GetHoldCount();
    return offset < 32 ? stamp : stamp ^ kHoldStampPastFirstSlot;
}

/** The stamp a hold is recorded at and checked against: the sum of both counts, which only go up, so it
    stands exactly while both do, with kHoldStampPastFirstSlot flipped past the first 32 samples of a
    block. 0 (no hold) outside a voice. Threads: audio. */
inline std::uint32_t ModulationHoldStamp(const RenderContext& context) noexcept
{
    const VoiceContext* voice = context.GetCurrentVoice();
    if (voice == nullptr)
        return 0;
    return VoiceHoldStampAt(*voice, context.GetSubBlockOffset());
}

/** Whether lines drawn at the stamp `recorded` may be drawn on at `stamp`, this render's: within a block's
    first slot, at this very stamp or at the one of a sub-block past the first slot under the same counts
    (what the lines keep, the routing, the connection's settings and the base value, does not depend on
    where a sub-block starts). Past the first slot never: the source's run is rendered the general way
    there. Threads: audio. */
[[gnu::always_inline]] inline bool LinesStampStands(std::uint32_t recorded, std::uint32_t stamp,
                                                    const RenderContext& context) noexcept
{
    return stamp != 0 && context.GetSubBlockOffset() < 32 &&
           (recorded == stamp || recorded == (stamp ^ kHoldStampPastFirstSlot));
}

/** Whether the element's pass over the state would keep every value as it is: every active holder was
    found held at a stamp that still stands, and neither the revision moved nor a refresh was asked for.
    Then the state gets the one flag the pass would leave. Threads: audio. */
inline bool SettlesOnHold(const Element& element, ElementState& state, const RenderContext& context) noexcept
{
    const std::uint32_t stamp = state.GetHoldStamp();
    if (stamp == 0 || state.GetRevision() != element.GetStateRevision() ||
        state.HasFlag(ElementState::kRefreshAll) || stamp != ModulationHoldStamp(context))
        return false;
    state.SetFlag(ElementState::kAllConstant, true);
    return true;
}

/** A voice's step or event reaching its elements: its held values are checked in full at the next pass. */
inline void MoveVoiceHoldCount(const RenderContext& context) noexcept
{
    if (VoiceContext* voice = context.GetCurrentVoice())
        voice->MoveHoldCount();
}
} // namespace vyr
