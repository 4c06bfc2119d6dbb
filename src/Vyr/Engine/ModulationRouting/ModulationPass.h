#pragma once

// The element's per-block modulation step, with its common answer made without a call: most of the elements
// the render path updates per voice and block (a connection, a source) have nothing waiting and nothing to
// evaluate.

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"

#include <cstdint>

namespace vyr
{

/** Whether the element's modulation pass over the state would evaluate nothing: no active holder, and
    neither a moved revision nor a refresh asked for. Only reads. */
[[gnu::always_inline]] inline bool PassFindsNothing(const Element& element, const ElementState& state) noexcept
{
    return element.GetActiveModulationHolders().empty() && state.GetRevision() == element.GetStateRevision() &&
           !state.HasFlag(ElementState::kRefreshAll);
}

/** PassFindsNothing, and then the state gets the one flag the pass would leave. Threads: audio. Inlined
    into every caller: a voice's ramp and steady blocks ask it each. */
[[gnu::always_inline]] inline bool SettlesWithoutPass(const Element& element, ElementState& state) noexcept
{
    if (!PassFindsNothing(element, state))
        return false;
    state.SetFlag(ElementState::kAllConstant, true);
    return true;
}

/** Element::UpdateForBlock, calling out only for a pass that has work: a voice's values held at rest (a glide
    that has arrived) settle here too. Threads: audio. */
inline void UpdateElementForBlock(Element& element, RenderContext& context, std::uint32_t frames,
                                  ElementState* state)
{
    element.ApplyPendingParameters();
    if (state != nullptr && !SettlesWithoutPass(element, *state) && !SettlesOnHold(element, *state, context))
        element.RefreshModulation(context, frames, state);
}
} // namespace vyr
