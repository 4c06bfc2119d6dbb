#pragma once

#include "Vyr/Engine/Elements/ElementState.h"

#include <cstdint>

namespace vyr
{
/*  The state base of every element that renders: effects, oscillators, modulation sources, the synth
    elements. Adds to the element state where the current sub-block starts and the "Bypass" flag; subclasses
    add their own fields behind these and override Clone to copy them (a plain copy into pool memory). */
class ProcessingElementState : public ElementState
{
  public:
    explicit ProcessingElementState(Element* owner) noexcept : ElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** The owner's sample rate and maximum block size, as its Prepare stored them. */
    float GetSampleRate() const noexcept;
    std::uint16_t GetMaxBlockSize() const noexcept;
    /** True once the owner has been prepared (its sample rate is known). */
    bool IsFlagged() const noexcept;
    /** Channels of the owner's output bus (0 when it has none). */
    int GetOutputNumChannels(unsigned bus = 0) const noexcept;

    /** Samples from the block's start to the current sub-block. */
    std::uint32_t subBlockOffset = 0;
    /** Set while the owner renders this state in sub-blocks. */
    bool subBlocking = false;
    /** The "Bypass" parameter. */
    bool bypassed = false;
};
} // namespace vyr
