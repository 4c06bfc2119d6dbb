/*
 * Passes engines from a builder to the audio thread through two atomic slots, where each exchange
 * with null takes over ownership, so no engine is freed twice.
 */
#include "Vyr/Effects/Reverbs/EngineExchange.h"

namespace vyr
{
EngineExchange::~EngineExchange()
{
    delete retired.exchange(nullptr);
    delete incoming.exchange(nullptr);
    delete current;
}

void EngineExchange::Offer(std::unique_ptr<ConvolutionEngine> engine)
{
    // Emptying retired first lets the audio thread take the new engine at its next Acquire.
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
    delete incoming.exchange(engine.release(), std::memory_order_acq_rel);
}

ConvolutionEngine* EngineExchange::Acquire() noexcept
{
    // Swap only when the previous engine has been collected: the audio thread never frees.
    if (incoming.load(std::memory_order_acquire) != nullptr && retired.load(std::memory_order_acquire) == nullptr)
    {
        ConvolutionEngine* next = incoming.exchange(nullptr, std::memory_order_acq_rel);
        if (next != nullptr)
        {
            retired.store(current, std::memory_order_release);
            current = next;
        }
    }
    return current;
}
} // namespace vyr
