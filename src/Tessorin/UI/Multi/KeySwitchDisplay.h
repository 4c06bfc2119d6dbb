#pragma once

#include "Tessorin/UI/Multi/NoteOnLearner.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tzr
{
/*  The parts table's key-switch cell: whether the part is keyed in the synth's key-switch rule, and its key.
    Ticking the box adds a child with key 60 targeting the part to the rule (making the rule on first use);
    unticking removes that child, and the rule with its last child. The key is typed as a note name or
    learned from the next note played after a double-click on it.

    Learning: a message-thread timer looks for a note-on the engine's MIDI state took, stores its key and
    sends the synth an all-notes-off.

    Threads: message thread. */
class KeySwitchDisplay : public vyr::SimpleElementView,
                         public juce::Component,
                         public juce::Button::Listener,
                         public juce::Label::Listener,
                         private juce::Timer
{
  public:
    static constexpr juce::uint32 kLearnColour = 0xFFFF0000;
    /** How often learn mode looks for a note the engine took. */
    static constexpr int kLearnPollMs = 20;

    /** Follows the part at partPath, drawing the key with the cell's font and text colour. */
    KeySwitchDisplay(vyr::EngineProxy& proxy, const vyr::String& partPath, const juce::Font& font,
                     juce::Colour textColour);
    ~KeySwitchDisplay() override;

    /** The box and the key label from the part's node in the synth's rule ("None" without one). */
    void Refresh();

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void labelTextChanged(juce::Label* label) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    vyr::Button& GetCheckBox() noexcept { return checkBox; }
    juce::Label& GetKeyLabel() noexcept { return keyLabel; }
    bool IsLearning() const noexcept { return isTimerRunning(); }

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void timerCallback() override;
    void ApplyLearnedNote(int note);
    void EndLearn();

    vyr::Element* part = nullptr;
    vyr::Button checkBox;
    juce::Label keyLabel;
    juce::Colour savedColour;
    NoteOnLearner learner;
};
} // namespace tzr
