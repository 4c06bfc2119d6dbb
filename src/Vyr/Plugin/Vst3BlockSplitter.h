#pragma once

// VST3 glue of the plug-in module: only the bundle's entry point uses it.

#include "pluginterfaces/base/ipluginbase.h"

namespace vyr
{
/*  The bundle's factory as the host sees it: JUCE's factory, except that the audio components it makes are
    wrapped in a component that never hands JUCE's wrapper a block longer than the host announced in
    setupProcessing. JUCE's VST3 wrapper renders into scratch buffers sized from that announcement, so a
    longer block from a host would write past them; the wrapper component cuts such a block into pieces of
    the announced size (events and the transport moved along, parameter changes with the first piece). Its
    setState fails when the processor refused the state (Vst3StateReport), which JUCE's does not tell;
    everything else passes through unchanged.

    Takes over the reference to `inner`. Threads: as the VST3 interfaces require. */
Steinberg::IPluginFactory* WrapVst3Factory(Steinberg::IPluginFactory* inner);
} // namespace vyr
