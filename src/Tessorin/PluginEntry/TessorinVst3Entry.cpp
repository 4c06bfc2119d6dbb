// The bundle's VST3 entry point: JUCE's factory (its GetPluginFactory is renamed when its wrapper is
// compiled) behind the block-splitting wrapper.
#include "Vyr/Plugin/Vst3BlockSplitter.h"

#include "pluginterfaces/base/ipluginbase.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API JuceGetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return vyr::WrapVst3Factory(JuceGetPluginFactory());
}
