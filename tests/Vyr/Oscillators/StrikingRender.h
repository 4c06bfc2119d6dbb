#pragma once

// A render thread for the threaded tests of an instrument: a new key every block, the last one let go.

#include "InstrumentTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vyr::test::instrument
{
/** Plays a new key every block, letting the last one go, until stopped. */
class StrikingRender
{
  public:
    explicit StrikingRender(Instrument& rig)
        : audio(
              [this, &rig]
              {
                  for (int block = 0; !stop.load(); ++block)
                  {
                      const int key = 60 + block % 8;
                      rig.Block({KeyUp(60 + (block + 7) % 8), KeyDown(key)});
                      for (std::size_t n = rig.out.size() - kBlockSize; n < rig.out.size(); ++n)
                          finite = finite && std::isfinite(rig.out[n]);
                      rig.out.clear();
                      blocks.fetch_add(1);
                      std::this_thread::sleep_for(std::chrono::microseconds(20));
                  }
              })
    {
    }
    ~StrikingRender() { Stop(); }

    void WaitForBlocks(int count) const
    {
        const int until = blocks.load() + count;
        while (blocks.load() < until)
            std::this_thread::yield();
    }
    void Stop()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }
    bool AllFinite() const { return finite; }

  private:
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    bool finite = true;
    std::thread audio;
};
} // namespace vyr::test::instrument
