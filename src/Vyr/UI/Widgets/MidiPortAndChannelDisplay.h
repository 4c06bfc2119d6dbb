#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class Element;

/*  A label bound by path to one part showing its MIDI input and channel ("A1", "A*", "1", "*"); a press
    opens a menu of "Omni" and the channels 1 to 16, which also sets the input to port A.

    Threads: message thread. */
class MidiPortAndChannelDisplay : public juce::Label, public ElementParameterView
{
  public:
    MidiPortAndChannelDisplay(EngineProxy& proxy, const String& path);
    ~MidiPortAndChannelDisplay() override;

    /** The text for an input (-1 any) and a 0-based channel (-1 every channel). */
    static String FormatPortAndChannel(int input, int channel);
    /** Item 1 "Omni", items 2 to 17 the channels "1" to "16". */
    static juce::PopupMenu BuildChannelMenu();
    /** What the menu's result r does: r <= 0 (dismissed) nothing; otherwise input 0 and channel r - 2,
        inside the proxy's gesture signals. */
    void ApplyChannelMenuResult(int result);

    Element* GetPart() const noexcept { return part; }

    void mouseDown(const juce::MouseEvent& event) override;

  protected:
    void ElementChanged(const ElementChange& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;

  private:
    void RefreshText();

    Element* part = nullptr;
    String path;
};
} // namespace vyr
