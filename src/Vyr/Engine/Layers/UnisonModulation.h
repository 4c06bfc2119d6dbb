#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"

namespace vyr
{
/*  "@Unison" and "@UnipolarUnison": spread the voices that one note starts across a range by their unison
    index i of count n. Unipolar: i / (n - 1), from 0 to 1. Bipolar: pairs of opposite sign, the outermost
   pair at +1 and -1 (n = 4 gives +0.5, -0.5, +1, -1; an odd count starts with 0). A single voice gives 0.
   Made by programs on first use; built in: never saved, not in the element factory.

    Threads: rendering on the audio thread. */
class UnisonModulation : public ControlSignalSource
{
  public:
    /** "@Unison" when bipolar, else "@UnipolarUnison". Threads: any but the audio thread. */
    explicit UnisonModulation(bool bipolar);

    /** The value of voice `index` of `count`; 0 outside the group. */
    static float ValueFor(int index, int count, bool bipolar) noexcept;

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;
};
} // namespace vyr
