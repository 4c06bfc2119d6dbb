#pragma once

#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class EffectsEditor;
class EngineProxy;
class ParamSlider;

/** What one tab of the FX rack edits. */
struct TabEntry
{
    String elementPath;
    /** An aux bus: its power button bypasses the bus itself, and the rack shows its return level. */
    bool aux = false;
};

/** A tab's power switch, bound to the chain's (or aux bus's) bypass parameter. */
class BypassButton : public ParamButton
{
  public:
    static constexpr const char* kNotBypassedImage = "resource/svg/tab-power_on_20x22.svg";
    static constexpr const char* kBypassedImage = "resource/svg/tab-power_off_20x22.svg";

    BypassButton(EngineProxy& proxy, const String& elementPath, unsigned parameterId);
};

/** A tab drawn from its pair of pictures, with a power button in its top left corner. */
class TabButton : public juce::TabBarButton
{
  public:
    static constexpr int kTabWidth = 84;

    TabButton(const juce::String& name, juce::TabbedButtonBar& owner, EngineProxy& proxy,
              const String& elementPath, bool aux);
    ~TabButton() override;

    /** "resource/svg/multiFX_tab_" + the tab's picture word + the ending; an unknown tab name has no word. */
    static String GetImagePath(const juce::String& tabName, bool on);

    BypassButton& GetBypassButton() noexcept { return *bypassButton; }

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    int getBestTabLength(int depth) override;

  private:
    std::unique_ptr<BypassButton> bypassButton;
    std::unique_ptr<juce::Drawable> offDrawable;
    std::unique_ptr<juce::Drawable> onDrawable;
};

/** The rack's tab bar: its tab buttons know the chain each tab edits. */
class TabbedEffectTabbedButtonBar : public juce::TabbedButtonBar
{
  public:
    explicit TabbedEffectTabbedButtonBar(EngineProxy& proxy);

    /** Index -1 appends. The entry goes in first: JUCE makes the tab's button inside addTab. */
    void AddTab(const juce::String& name, const String& elementPath, bool aux, int index);

  protected:
    juce::TabBarButton* createTabButton(const juce::String& name, int index) override;

  private:
    EngineProxy& engineProxy;
    std::vector<TabEntry> entries;
};

/*  The effects rack of the multi page: a 26-pixel strip with "add FX" on the left, one tab per insert chain
    (the selected part's program, the part, the two aux buses, the master) and, on an aux tab, the bus's
    return level on the right; below it, the chain editor of the current tab. Tab changes arrive
    asynchronously from the tab bar and rebuild the chain editor.

    Threads: message thread. */
class TzrTabbedEffectsEditor : public juce::Component,
                               public juce::Button::Listener,
                               public juce::ChangeListener
{
  public:
    static constexpr int kStripHeight = 26;
    static constexpr const char* kAddImageOff = "resource/svg/multiFX_add_off_54x26.svg";
    static constexpr const char* kAddImageOn = "resource/svg/multiFX_add_on_54x26.svg";

    explicit TzrTabbedEffectsEditor(EngineProxy& proxy);
    ~TzrTabbedEffectsEditor() override;

    void AddTab(const String& name, const String& elementPath, bool aux);
    /** 0 to GetNumTabs() - 1. The rebuild follows asynchronously, and only when the tab changes. */
    void SetCurrentTab(int index);
    int GetCurrentTab() const;
    int GetNumTabs() const;
    /** The chain editor for a tab; the caller owns it. */
    virtual EffectsEditor* CreateEffectsEditor(const String& elementPath);

    /** Every picture the rack draws, as resource paths. */
    static std::vector<String> GetImagePaths();

    /** Set by the owner after construction. */
    juce::Image backgroundImage;
    int backgroundTop = kStripHeight;

    TabbedEffectTabbedButtonBar& GetTabBar() noexcept { return *tabBar; }
    Button& GetAddButton() noexcept { return *addButton; }
    EffectsEditor* GetEffectsEditor() const noexcept { return effectsEditor.get(); }
    ParamSlider* GetReturnSlider() const noexcept { return returnSlider.get(); }
    juce::Label* GetReturnLabel() const noexcept { return returnLabel.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

  private:
    EngineProxy& engineProxy;
    std::vector<TabEntry> entries;
    std::unique_ptr<Button> addButton;
    std::unique_ptr<ParamSlider> returnSlider;
    std::unique_ptr<juce::Label> returnLabel;
    std::unique_ptr<EffectsEditor> effectsEditor;
    std::unique_ptr<TabbedEffectTabbedButtonBar> tabBar;
};
} // namespace vyr
