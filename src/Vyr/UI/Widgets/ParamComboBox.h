#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
class ParamValueFormatter;

/*  A drop-down list bound to one parameter of the element at a path: an int parameter lists one item per
    value of its range (item id i + 1 for the value min + i), a bool one the texts of false and true, a string
    one shows its text. Choosing an item writes the value inside one host gesture. Item texts may be paths
    ("Group/Name") shown as sub-menus, and dash-only texts ("--") may be separators. A popup-menu click opens
    the parameter's MIDI settings panel. The box ignores the keyboard.

    The popup and the panel call back through weak references, so a box destroyed while either is open leaves
    them harmless.

    Threads: message thread. */
class ParamComboBox : public juce::ComboBox,
                      public SimpleElementParameterView,
                      private juce::ComboBox::Listener
{
  public:
    explicit ParamComboBox(EngineProxy& proxy);
    ParamComboBox(EngineProxy& proxy, const String& path, unsigned id);
    ~ParamComboBox() override;

    void SetSubMenusEnabled(bool enabled) { subMenus = enabled; }
    void SetSeparatorsEnabled(bool enabled) { separators = enabled; }
    /** Rebuilds the items of an int binding. */
    void UpdateItems();
    /** An int binding lists this many values from the description's minimum instead of its whole range (an
        owner whose item count changes while the registered range stays); none restores the range. */
    void SetIntItemCount(std::optional<int> count) { itemCount = count; }
    /** Takes ownership (null removes it); the items are made again while bound. */
    void SetFormatter(ParamValueFormatter* newFormatter);
    void SetBackgroundImage(const juce::Image& image);
    void SetTextFont(std::optional<juce::Font> font) { textFont = std::move(font); }
    const std::optional<juce::Font>& GetTextFont() const noexcept { return textFont; }
    void SetPopupFont(std::optional<juce::Font> font) { popupFont = std::move(font); }
    const std::optional<juce::Font>& GetPopupFont() const noexcept { return popupFont; }
    juce::Component* GetSettingsPanel() const noexcept { return settingsPanel.get(); }
    bool IsDeferred() const noexcept { return deferred; }

    /** The popup as showPopup shows it: the box's own items (ticked by selection), or the sub-menu tree. */
    juce::PopupMenu BuildPopupMenu();
    /** What the popup's result does; box may be null (destroyed meanwhile). */
    static void PopupMenuFinished(int result, ParamComboBox* box);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress&) override { return false; }
    bool keyStateChanged(bool) override { return false; }
    void showPopup() override;

  protected:
    void ElementChanged(const ElementChange& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;
    void BoolParameterChanged(const ParameterChange<bool>& change) override;
    void StringParameterChanged(const ParameterChange<String>& change) override;

  private:
    void comboBoxChanged(juce::ComboBox*) override;
    void UpdateBoolItems();
    void FillItems();
    /** The text of the value min + index of an int binding. */
    juce::String GetIntItemText(int index) const;
    bool IsSeparatorText(const juce::String& text) const;
    bool GetIntRange(int& min, int& max) const;

    std::unique_ptr<ParamValueFormatter> formatter;
    std::unique_ptr<juce::Component> settingsPanel;
    juce::Image backgroundImage;
    juce::String subMenuSeparator{"/"};
    bool subMenus = false;
    bool deferred = true;
    bool separators = false;
    std::optional<juce::Font> textFont;
    std::optional<juce::Font> popupFont;
    std::optional<int> itemCount;
};
} // namespace vyr
