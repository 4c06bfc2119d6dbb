#pragma once

#include "Vyr/Engine/Elements/ElementState.h"

namespace vyr
{
/*  A modulation connection's values for one render: its amount ("Ratio", itself modulatable, so it may differ
    per voice) and its "Bypass". A plain record: clones copy it and own nothing. */
class SignalConnectionState : public ElementState
{
  public:
    explicit SignalConnectionState(Element* owner) noexcept : ElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float ratio = 1.0f;
    bool bypassed = false;
};
} // namespace vyr
