#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <cstdint>

namespace vyr
{
class ParameterRegistry;

/** The 128 generic ids "Param0" to "Param127" through which hosts and scripts reach any element's
    parameters by position. They are consecutive, so the id of index n is the first id plus n. */
class GenericParameterIds
{
public:
    static constexpr uint32_t kCount = 128;

    GenericParameterIds() = default;
    explicit GenericParameterIds(ParameterId firstId) noexcept : first_(firstId) {}

    /** Registers the 128 names, consecutively, as generic ids (no descriptions). The element unit calls it
        once per process, after its own three parameters. Threads: any but the audio thread. */
    static GenericParameterIds Register(ParameterRegistry& registry);

    /** The id of index 0; 0 before registration. */
    ParameterId GetFirst() const noexcept { return first_; }
    /** The id of the index (0..127). */
    ParameterId GetId(uint32_t index) const noexcept { return first_ + index; }
    /** The index of a generic id; kCount or more for any other id (unsigned arithmetic). */
    uint32_t GetIndex(ParameterId id) const noexcept { return id - first_; }

private:
    ParameterId first_ = 0;
};
} // namespace vyr
