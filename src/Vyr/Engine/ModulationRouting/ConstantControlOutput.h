#pragma once

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <cstdint>

namespace vyr
{
/** Writes one value for a whole render of a modulation source. A render that fills its buffer from the start
    marks the output constant and writes entry 0 only; any other render (a sub-block, or the rest of a block
    after an earlier range) writes the value into every slot from the current one and the end slot, so that
    readers of single slots find it too. Threads: audio. */
inline void WriteConstantControlOutput(const RenderContext& context, ControlSignalSourceState& state,
                                       std::uint32_t frames, bool wholeRange, float value) noexcept
{
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr)
        return;
    state.BeginOutput();
    if (wholeRange && out == state.GetControlValues())
    {
        state.SetOutput(value);
        return;
    }
    state.SetOutputConstant(false);
    constexpr std::uint32_t slot = ProcessingElement::kSubBlockSize;
    VecFill((frames + slot - 1) / slot + 1, out, value);
}
} // namespace vyr
