#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

namespace vyr
{
class Element;

/** A float read from a document for one of the element's parameters under another name (a legacy
    attribute), clamped into the parameter's range as every loaded value is, so that loading, saving and
    loading again agree. Threads: the loading thread. */
float ClampLoadedValue(const Element& element, ParameterId id, float value);
} // namespace vyr
