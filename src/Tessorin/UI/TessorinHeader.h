#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tzr
{
/*  The editor's top bar: the product name, the "Single" and "Multi" page buttons, and on the right the slot
    the transport bar takes when it exists (empty until then).

    Threads: message thread. */
class TessorinHeader : public juce::Component
{
  public:
    static constexpr int kHeight = 40;

    TessorinHeader();

    /** Called with "Single" or "Multi" when the user picks a page. */
    std::function<void(const juce::String&)> onViewRequested;
    /** Shows which page is up. */
    void SetCurrentView(const juce::String& name);

    juce::Rectangle<int> GetTransportSlot() const noexcept { return transportSlot; }

    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    juce::Label title;
    juce::TextButton singleButton{"Single"};
    juce::TextButton multiButton{"Multi"};
    juce::Rectangle<int> transportSlot;
};
} // namespace tzr
