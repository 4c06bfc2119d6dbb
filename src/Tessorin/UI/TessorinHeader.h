#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>

#include <functional>
#include <memory>

namespace vyr
{
class CpuLoadMeter;
class EngineProxy;
}

namespace tzr
{
class BankMountProgressLabel;
class LoadMeterLabel;
class TransportBarView;

/*  The editor's top bar: the product name, the "Single" and "Multi" page buttons, the "Sound Banks" button
    that opens the table of sound-bank search folders, and on the right the transport bar (when the plug-in has an engine), right-aligned and centred in its slot,
    with the toggle that shows or hides it.

    Threads: message thread. */
class TessorinHeader : public juce::Component
{
  public:
    static constexpr int kHeight = 40;

    /** proxy may be null (no engine yet): the transport slot then stays empty. */
    explicit TessorinHeader(vyr::EngineProxy* proxy = nullptr);
    ~TessorinHeader() override;

    /** Called with "Single" or "Multi" when the user picks a page. */
    std::function<void(const juce::String&)> onViewRequested;
    /** Shows which page is up. */
    void SetCurrentView(const juce::String& name);

    juce::Rectangle<int> GetTransportSlot() const noexcept { return transportSlot; }
    /** Null without an engine. */
    TransportBarView* GetTransportBar() noexcept { return transportBar.get(); }
    /** "Show / Hide Transport bar": on while the bar shows; hidden without an engine. */
    juce::Button& GetTransportToggle() noexcept { return transportToggle; }
    juce::Button& GetSoundBanksButton() noexcept { return soundBanksButton; }
    /** Shows the processor's load left of the transport bar; the meter must outlive the header. */
    void SetLoadMeter(const vyr::CpuLoadMeter& meter);
    /** Null until SetLoadMeter. */
    LoadMeterLabel* GetLoadLabel() noexcept { return loadLabel.get(); }
    /** Shows the start-up mounting's progress right of the "Sound Banks" button while it runs. */
    void SetBankMountProgress(std::function<std::optional<std::pair<int, int>>()> counts);
    /** Null until SetBankMountProgress. */
    BankMountProgressLabel* GetBankMountLabel() noexcept { return bankMountLabel.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

  private:
    juce::Label title;
    juce::TextButton singleButton{"Single"};
    juce::TextButton multiButton{"Multi"};
    juce::TextButton soundBanksButton{"Sound Banks"};
    juce::ArrowButton transportToggle{"Show / Hide Transport bar", 0.5, juce::Colours::lightgrey};
    juce::Rectangle<int> transportSlot;
    std::unique_ptr<TransportBarView> transportBar;
    std::unique_ptr<LoadMeterLabel> loadLabel;
    std::unique_ptr<BankMountProgressLabel> bankMountLabel;
};
} // namespace tzr
