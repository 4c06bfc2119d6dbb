#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr
{
/** What one modulation connection to make is: built by the caller, read by Element::AddConnection. */
struct ModulationRequest
{
    /** The connection's element name; empty asks for a generated one. */
    String name;
    /** The target parameter of the element (generic ids are resolved). */
    ParameterId parameterId = 0;
    /** Path of the modulation source, relative to the element. */
    String source;
    float ratio = 1.0f;
    /** Written when the element is saved. */
    bool saved = true;
    /** 0 additive, any other value multiplicative. */
    std::uint32_t mode = 0;
    /** Name of the mapper that shapes the source; may be empty. */
    String mapper;
    bool inverted = false;
    /** A source not found is reported as an error; off for a connection its maker binds again later. */
    bool reportMissingSource = true;
};
} // namespace vyr
