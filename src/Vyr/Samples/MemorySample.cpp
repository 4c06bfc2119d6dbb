/*
 * Replaces the stored copy with a fresh one from CopyToSample, reusing no buffer.
 */
#include "Vyr/Samples/MemorySample.h"

namespace vyr
{
MemorySample::MemorySample(const SampleInfo& description) : Sample(InMemory, description) {}

void MemorySample::CopyToSampleReusing(uint32_t start, uint32_t end, std::unique_ptr<MemorySample>& storage)
{
    // Freed first, so both copies never coexist and a throwing CopyToSample leaves storage empty.
    storage.reset();
    MemorySample* copy = nullptr;
    CopyToSample(start, end, copy);
    storage.reset(copy);
}
} // namespace vyr
