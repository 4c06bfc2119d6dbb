#pragma once

// Hands convolution engines built on a loader or update thread to the audio thread without a lock: the builder
// offers a finished engine, the audio thread swaps it in at the start of a block when the slot for the engine it
// replaces is free, and the builder frees replaced engines at its next offer (or the exchange at its end). The
// old engine keeps playing until the new one is in: a rebuild never drops or dries a block.

#include "Vyr/DSP/Convolution/ConvolutionEngine.h"

#include <atomic>
#include <memory>

namespace vyr
{
class EngineExchange
{
  public:
    EngineExchange() = default;
    ~EngineExchange();
    EngineExchange(const EngineExchange&) = delete;
    EngineExchange& operator=(const EngineExchange&) = delete;

    /** Threads: builders, one at a time (callers serialise their rebuilds). Frees what the audio thread let go
        of and an offer it never picked up. */
    void Offer(std::unique_ptr<ConvolutionEngine> engine);
    /** Frees an engine the audio thread has let go of. Threads: builders. */
    void Collect() { delete retired.exchange(nullptr, std::memory_order_acq_rel); }
    /** The engine to run this block, after taking in an offered one. Threads: audio; no allocation, no lock. */
    ConvolutionEngine* Acquire() noexcept;
    /** True while an offer waits for the audio thread. Threads: any. */
    bool HasPendingOffer() const noexcept { return incoming.load(std::memory_order_acquire) != nullptr; }

  private:
    /** Owned by the audio thread between Acquire calls. */
    ConvolutionEngine* current = nullptr;
    std::atomic<ConvolutionEngine*> incoming{nullptr};
    std::atomic<ConvolutionEngine*> retired{nullptr};
};
} // namespace vyr
