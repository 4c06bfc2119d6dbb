#pragma once

// A processing element's block once its state for the render is found, inline for the callers that run it
// per voice and block: the element's own Process, and a keygroup rendering its oscillator.

#include "Vyr/Engine/ModulationRouting/ModulationPass.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cstdint>
#include <vector>

namespace vyr::detail
{
/** The element's shared modulation sources render for the block; out of line, as most elements have none. */
void RenderSharedSources(const std::vector<ProcessingElement*>& sources, RenderContext& context,
                         std::uint32_t frames);

/** What MemoryPool::ScopedPosition does at its end, for a block's render, which mostly takes nothing: the
    pool is written back only when it moved. */
[[gnu::always_inline]] inline void GiveBack(MemoryPool& pool, MemoryPool::Position saved) noexcept
{
    const MemoryPool::Position now = pool.GetPosition();
    if (now.pointer != saved.pointer || now.block != saved.block)
        pool.SetPosition(saved);
}

/** Process's steps once the state is found: modulation brought up to date (without a call when nothing
    moves), the shared sources rendered, Render unless bypassed, the scratch memory taken meanwhile given
    back to `saved`. */
[[gnu::always_inline]] inline void ProcessWithState(ProcessingElement& element, RenderContext& context,
                                                    std::uint32_t frames, ElementState& state,
                                                    MemoryPool& scratch, MemoryPool::Position saved)
{
    UpdateElementForBlock(element, context, frames, &state);
    const std::vector<ProcessingElement*>& sources = element.GetControlSignalSources();
    if (!sources.empty())
        RenderSharedSources(sources, context, frames);
    auto& processingState = static_cast<ProcessingElementState&>(state);
    if (!processingState.bypassed || element.ProcessesWhenBypassed())
        element.Render(context, frames, processingState);
    GiveBack(scratch, saved);
}

/** ProcessWithState from the scratch pool's present position. */
[[gnu::always_inline]] inline void ProcessWithState(ProcessingElement& element, RenderContext& context,
                                                    std::uint32_t frames, ElementState& state)
{
    MemoryPool& scratch = context.GetScratchPool();
    ProcessWithState(element, context, frames, state, scratch, scratch.GetPosition());
}
} // namespace vyr::detail
