#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vyr
{
/*  A button that steps through named states, one per click, wrapping after the last. It shows the current
    state's frame of an image strip (frames stacked vertically, one per state) or, without an image, the
    look-and-feel's button background with the state's name. The text always holds the name of the state last
    selected (ClearStates leaves it as it was).

    Threads: message thread. */
class MultiStateButton : public juce::Button
{
  public:
    MultiStateButton();

    /** The first state added also becomes the text. */
    void AddState(const juce::String& name);
    /** Index back to 0; the text stays. */
    void ClearStates();
    /** Selects the state at index modulo the count, without a click or a listener call; no-op without
        states. */
    void SetState(unsigned int index);
    unsigned int GetState() const noexcept { return stateIndex; }
    unsigned int GetNumStates() const noexcept { return static_cast<unsigned int>(stateNames.size()); }
    /** A null image returns to text drawing. */
    void SetImage(const juce::Image& image);

  protected:
    void clicked(const juce::ModifierKeys& modifiers) override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

  private:
    unsigned int stateIndex = 0;
    std::vector<juce::String> stateNames;
    juce::Image stateImage;
};
} // namespace vyr
