#pragma once

// JUCE's on-screen keyboard without the rest of juce_audio_utils: that module would bring in the audio device
// and audio format modules, which nothing in the plug-in uses. JuceKeyboard.cpp compiles the two classes.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_utils/gui/juce_KeyboardComponentBase.h>
#include <juce_audio_utils/gui/juce_MidiKeyboardComponent.h>
