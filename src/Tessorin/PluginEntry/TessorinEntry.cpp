// The function JUCE's plug-in wrappers call to make an instance.
#include "Tessorin/Tessorin.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tzr::Tessorin();
}
