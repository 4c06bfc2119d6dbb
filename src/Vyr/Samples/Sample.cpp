/*
 * Copies the storage kind and description into the base of every sample.
 */
#include "Vyr/Samples/Sample.h"

namespace vyr
{
Sample::Sample(const int32_t& storageKind, const SampleInfo& description)
    : storageKind_(storageKind), info_(description)
{
}

Sample::~Sample() = default;
} // namespace vyr
