#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class Element;

/*  A label naming the source of one modulation connection (bound by its path, which may hold wildcards,
    ".../Keygroup* .../Filter/>Freq/FilterFreqMod"), and a menu of twenty sources that replaces the connection
    under the same name in every match, keeping its amount. The "Wheel->" choices also put the mod wheel on
    the connection's amount.

    Threads: message thread. */
class SimpleModulationDisplay : public juce::Label, public ElementView
{
  public:
    /** One menu row: its text and its code. */
    struct Choice
    {
        const char* text;
        int code;
    };
    static constexpr int kNumChoices = 20;
    /** The menu rows; item id = index + 1. */
    static const Choice* GetChoices() noexcept;
    /** The source a code writes; null for 0 ("Off") and unknown codes. */
    static const char* GetSourceForCode(int code) noexcept;
    /** The codes whose amount the wheel controls. */
    static bool IsWheelCode(int code) noexcept;

    SimpleModulationDisplay(EngineProxy& proxy, const String& connectionPath, unsigned destinationParameterId);
    ~SimpleModulationDisplay() override;

    /** The text shown for a source. */
    virtual String GetDisplayName(const String& source, bool wheelControlled);

    /** What the menu's item does: replaces the connection in every match (1 to kNumChoices). */
    void ApplyMenuResult(int itemId);
    void ApplyCode(int code);
    /** The text from the connection now at the path. */
    void Refresh();

    Element* GetConnection() const noexcept { return connection; }

    void mouseDown(const juce::MouseEvent& event) override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    bool IsAmountWheelControlled();

    String connectionPath;
    unsigned destinationParameterId;
    Element* connection = nullptr;
};
} // namespace vyr
