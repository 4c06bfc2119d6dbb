#include "Vyr/Samples/MemorySample.h"

namespace vyr
{
MemorySample::MemorySample(const SampleInfo& description) : Sample(InMemory, description) {}
} // namespace vyr
