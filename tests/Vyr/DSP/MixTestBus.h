#pragma once

// A bus over test-owned channel buffers for the mixer tests, sized exactly so that a write past a channel
// shows under ASan.

#include "Vyr/Utils/Bus.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vyr::test
{
class MixTestBus
{
  public:
    MixTestBus(ChannelLayout layout, int frames)
        : data(static_cast<std::size_t>(GetNumChannels(layout)),
               std::vector<float>(static_cast<std::size_t>(frames))),
          pointers(std::make_unique<float*[]>(data.size() + 1)), bus(layout, frames, nullptr)
    {
        for (std::size_t k = 0; k < data.size(); ++k)
            pointers[k] = data[k].data();
        bus.SetChannels(pointers.get());
    }

    /** Channel k holds f(k, i) at frame i; the bus carries signal. */
    template <class F> MixTestBus& Fill(F f)
    {
        for (std::size_t k = 0; k < data.size(); ++k)
            for (std::size_t i = 0; i < data[k].size(); ++i)
                data[k][i] = f(static_cast<int>(k), static_cast<int>(i));
        bus.SetSilent(false);
        return *this;
    }

    /** Marks the bus silent over stale content, as a bus taken afresh for a block whose memory nobody
        cleared; `clearOnFirstWrite` as an owning bus has it. */
    MixTestBus& MakeSilentOverGarbage(bool clearOnFirstWrite)
    {
        Fill([](int k, int i) { return 1000.0f + static_cast<float>(k * 100 + i); });
        bus.SetSilent(true);
        bus.SetFlag(Bus::kClearOnFirstWrite, clearOnFirstWrite);
        return *this;
    }

    float At(int channel, int frame) const
    {
        return data[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
    }
    std::vector<std::vector<float>> Snapshot() const { return data; }

    Bus& operator*() { return bus; }
    Bus* operator->() { return &bus; }

  private:
    std::vector<std::vector<float>> data;
    std::unique_ptr<float*[]> pointers;
    Bus bus;
};
} // namespace vyr::test
