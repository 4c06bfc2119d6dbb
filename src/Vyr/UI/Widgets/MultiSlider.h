#pragma once

#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace vyr
{
/*  A row of numbers shown as bars side by side, all sharing one range. The mouse draws the bars (a fast
    drag fills the skipped bars on a straight line), Command fine-adjusts one bar, Alt draws the default
    value, the wheel nudges a bar, a double-click opens a number field, and the right button offers
    "Reset all values". Every change, whatever its source, goes through SetValue, which limits it to the
    range; the look-and-feel paints the widget.

    Threads: message thread. */
class MultiSlider : public juce::Component, public juce::TextEditor::Listener, public juce::SettableTooltipClient
{
  public:
    /** The reset item of the context menu. */
    static constexpr int kResetAllValuesItem = 1;

    MultiSlider();
    ~MultiSlider() override;

    /** Limits value to the range (whole numbers when integerValues); an index beyond the bars changes
        nothing. When the value changes and notify is set: OnValueChanged, then ValueChanged. */
    void SetValue(unsigned int index, bool notify, double value);
    /** 0 for an index beyond the bars. */
    double GetValue(unsigned int index) const;
    unsigned int GetNumValues() const noexcept { return static_cast<unsigned int>(values.size()); }
    /** New bars get 0; existing values are not limited again. */
    void SetNumValues(unsigned int count);
    void SetRange(const juce::Range<double>& range, bool integers, double defaultValueToUse);
    juce::Range<double> GetRange() const noexcept { return {rangeMin, rangeMax}; }
    double GetDefaultValue() const noexcept { return defaultValue; }
    bool HasIntegerValues() const noexcept { return integerValues; }
    double ValueToY(double v) const;
    double ProportionToValue(double p) const noexcept { return rangeMin + p * (rangeMax - rangeMin); }
    double ValueToProportion(double v) const noexcept;
    /** The bar under x: 0 with no bars or no width. */
    unsigned int BarAt(float x) const;

    std::optional<unsigned int> GetCurrentIndex() const noexcept { return currentIndex; }
    std::optional<double> GetCurrentValue() const noexcept { return currentValue; }
    juce::TextEditor* GetInPlaceEditor() const noexcept { return inPlaceEditor.getComponent(); }

    /** The context menu's items, and what a chosen item does (0, a dismissed menu, does nothing). */
    juce::PopupMenu CreateContextMenu() const;
    void HandleContextMenuResult(int result);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void inputAttemptWhenModal() override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    SignalN<dummy_mutex, MultiSlider*, unsigned int> ValueChanged;
    SignalN<dummy_mutex> EditEnded;

    bool showValueLabel = false;
    /** The bar drawn as selected (darkened), none by default. */
    std::optional<unsigned int> selectedIndex;

  protected:
    /** Runs before ValueChanged for every notifying change; subclasses hand the change on. */
    virtual void OnValueChanged(unsigned int) {}

  private:
    double LimitValue(double value) const noexcept;
    void CommitTypedValue();
    void CloseInPlaceEditor();

    double rangeMin = 0.0;
    double rangeMax = 1.0;
    double defaultValue = 0.0;
    bool integerValues = false;
    std::vector<double> values;
    std::optional<unsigned int> currentIndex;
    std::optional<double> currentValue;
    std::optional<int> anchorY;
    juce::Component::SafePointer<juce::TextEditor> inPlaceEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiSlider)
};
} // namespace vyr
