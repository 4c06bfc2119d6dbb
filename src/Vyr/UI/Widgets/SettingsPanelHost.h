#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class EngineProxy;
class ParameterDescriptionBase;

/** The registered description of a float, int or bool id; null for other types. */
const ParameterDescriptionBase* FindValueDescription(unsigned id, ParameterType type);

/*  Opens the MIDI settings panel of (path, id) for a parameter widget: made by the parameter slider's panel
    factory, kept in holder, added to the owner's top-level component, centred and run modally. When the modal
    state ends the panel is deleted, but only while the owner still exists (the callback holds it weakly); a
    destroyed owner has deleted the panel with its holder already.

    Nothing opens (false) without an element path, while holder has a panel, or for a float, int or bool
    parameter that is not modulatable. Threads: message thread. */
bool OpenSettingsPanel(juce::Component& owner, std::unique_ptr<juce::Component>& holder, EngineProxy& proxy,
                       const String& path, unsigned id, ParameterType type, bool modulation,
                       bool offerHostAutomation);
} // namespace vyr
