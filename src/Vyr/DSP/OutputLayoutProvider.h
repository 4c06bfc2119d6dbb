#pragma once

#include "Vyr/Utils/ChannelLayout.h"

#include <cstdint>

namespace vyr
{
/** What a level monitor asks of the element whose output buses it watches: the channel layout of output
    bus `busIndex`, or ChannelLayout::None when there is no such bus. Processing elements implement it.
    Threads: called from the monitor's preparing and metering threads, never from the audio thread. */
class OutputLayoutProvider
{
  public:
    virtual ~OutputLayoutProvider() = default;
    virtual ChannelLayout GetOutputLayout(std::uint32_t busIndex) const noexcept = 0;
};
} // namespace vyr
