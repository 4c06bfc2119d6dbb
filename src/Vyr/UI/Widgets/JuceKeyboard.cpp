// The keyboard classes of juce_audio_utils, compiled on their own (see JuceKeyboard.h).
#include "Vyr/UI/Widgets/JuceKeyboard.h"

#include <juce_audio_utils/gui/juce_KeyboardComponentBase.cpp>
#include <juce_audio_utils/gui/juce_MidiKeyboardComponent.cpp>
