/*
 * Builds the numbered names in index order and passes them to the registry in one call, wrapping
 * the id it returns as the first.
 */
#include "Vyr/Engine/Parameters/GenericParameterIds.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <vector>

namespace vyr
{
GenericParameterIds GenericParameterIds::Register(ParameterRegistry& registry)
{
    std::vector<String> names;
    names.reserve(kCount);
    const String nameTemplate("Param%1");
    for (uint32_t index = 0; index < kCount; ++index)
        names.push_back(nameTemplate.Arg(index));
    return GenericParameterIds(registry.AddGenerics(names));
}
} // namespace vyr
