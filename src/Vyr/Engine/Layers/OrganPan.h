#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"

namespace vyr
{
/*  "@OrganPan": places each key to the left or the right, alternately, closing towards the centre up the
    keyboard, as the pipes of an organ stand: key k gives 0.5 - k / 254 when k is even and k / 254 - 0.5 when
    it is odd (+0.5 for key 0, 0 for key 127). Made by programs on first use; built in: never saved, not in
   the element factory.

    Threads: rendering on the audio thread. */
class OrganPan : public ControlSignalSource
{
  public:
    /** Named "@OrganPan", bipolar. Threads: any but the audio thread. */
    OrganPan();

    static float ValueFor(int key) noexcept;

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;
};
} // namespace vyr
