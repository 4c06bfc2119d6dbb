/*
 * Copies a host bus's channel pointers into fixed storage for one block and sizes the lists of
 * records for the host's further buses.
 */
#include "Vyr/Utils/BusHostBufferAdapter.h"

#include <algorithm>

namespace vyr
{
void HostBufferAdapter::Reset()
{
    numFrames = 0;
    numChannels = 0;
    channels.fill(nullptr);
    silent = false;
    furtherInputs.clear();
    furtherOutputs.clear();
}

bool HostBufferAdapter::SetBuffer(int count, int frames, float* const* hostChannels) noexcept
{
    numFrames = std::max(frames, 0);
    const int wanted = hostChannels != nullptr ? std::max(count, 0) : 0;
    numChannels = std::min(wanted, static_cast<int>(kMaxChannels));
    std::copy_n(hostChannels, numChannels, channels.begin());
    // Wipes pointers left from an earlier block that had more channels.
    std::fill(channels.begin() + numChannels, channels.end(), nullptr);
    // Compared with the requested count: 40 channels keep 32 and give false, as does a null array
    // with a positive count.
    return numChannels == std::max(count, 0);
}

// Resizing can move the records, so pointers from GetFurtherInput and GetFurtherOutput must be
// fetched again afterwards.
void HostBufferAdapter::SetNumHostBuses(int inputBuses, int outputBuses)
{
    furtherInputs.resize(static_cast<std::size_t>(std::max(inputBuses - 1, 0)));
    furtherOutputs.resize(static_cast<std::size_t>(std::max(outputBuses - 1, 0)));
}

HostBufferAdapter* HostBufferAdapter::GetFurtherInput(std::size_t index) noexcept
{
    return index < furtherInputs.size() ? &furtherInputs[index] : nullptr;
}

HostBufferAdapter* HostBufferAdapter::GetFurtherOutput(std::size_t index) noexcept
{
    return index < furtherOutputs.size() ? &furtherOutputs[index] : nullptr;
}
} // namespace vyr
