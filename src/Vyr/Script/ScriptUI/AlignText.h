#pragma once

#include "Vyr/Utils/String.h"

#include <juce_graphics/juce_graphics.h>

namespace vyr::ScriptUI
{
/** The justification an alignment word of a label or menu names (exact, case-sensitive); centred-left for any
    other text. */
juce::Justification JustificationFromText(const String& text);
} // namespace vyr::ScriptUI
