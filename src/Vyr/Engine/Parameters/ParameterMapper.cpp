#include "Vyr/Engine/Parameters/ParameterMapper.h"

#include "Vyr/Engine/Parameters/ParameterOwner.h"

namespace vyr
{
void ParameterMapper::MapBlock(const ParameterOwner* element, float* values, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
        Map(element, values[i]);
}

bool ParameterMapper::IsSynced(const ParameterOwner* element)
{
    return element != nullptr && element->IsSyncedToHost();
}
} // namespace vyr
