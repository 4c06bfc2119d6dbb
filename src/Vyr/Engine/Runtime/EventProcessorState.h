#pragma once

#include "Vyr/Engine/Elements/ElementState.h"

namespace vyr
{
/** The state base of event processors: the "Bypass" flag. */
class EventProcessorState : public ElementState
{
  public:
    explicit EventProcessorState(Element* owner) noexcept : ElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    bool bypassed = false;
};
} // namespace vyr
