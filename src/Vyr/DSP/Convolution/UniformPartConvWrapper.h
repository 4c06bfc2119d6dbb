#pragma once

// One partition kernel with the block exchanged with it, run inline by its owner or on a worker thread of its
// own. A threaded wrapper computes the block handed over at one boundary during the following block period and
// returns it at the next boundary: its segment must start at twice its block size, an inline one's at its block
// size, so that every contribution lands at its true time.

#include "Vyr/DSP/Convolution/UniformPartConv.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vyr
{
/*  Threads: construction and destruction off the audio thread; HandOver on the owner's processing thread. Between
    the wake-up at one boundary and the wait at the next, the kernel and the buffers belong to the worker. */
class UniformPartConvWrapper : public juce::Thread
{
  public:
    UniformPartConvWrapper(std::unique_ptr<UniformPartConv> kernel, bool useThread);
    /** Stops the worker (it finishes a block in progress first). */
    ~UniformPartConvWrapper() override;

    void run() override;

    std::uint32_t GetBlockSize() const noexcept { return kernel->GetBlockSize(); }
    bool UsesThread() const noexcept { return useThread; }

    /** At a boundary of this wrapper: inputs[c] holds the B samples that ended there; the result for the
        segment is added into outputs[c] (B samples each). Threaded, the result is the one of the previous
        boundary, waiting for the worker when it is late. */
    void HandOver(const float* const* inputs, float* const* outputs) noexcept;
    /** Forgets past input: waits for a worker still holding the kernel, then resets it and the exchange block. */
    void Reset() noexcept;

  private:
    void WaitForJob() noexcept;

    std::vector<std::vector<float>> buffers;
    std::vector<float*> bufferPointers;
    std::unique_ptr<UniformPartConv> kernel;
    /** 0 no worker loop, 1 waiting for work, 2 processing. */
    std::atomic<std::int32_t> workerState{0};
    bool useThread;
    /** A block was handed to the worker and its result has not been collected: the owner waits for doneEvent,
        which the worker signals exactly once per block, before touching the buffers. */
    bool jobPending = false;
    juce::WaitableEvent doneEvent;
};
} // namespace vyr
