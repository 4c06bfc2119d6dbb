/*
 * Edits a row of numbers with the mouse, the wheel or a typed entry, each path ending in SetValue,
 * which limits, stores, repaints and notifies. Between mouse events currentIndex and currentValue
 * remember the last bar and value, so a drag can join its points and a fine adjustment can add up
 * small moves. The text editor lives in another component's child list, so this class holds it by
 * a safe pointer and deletes it itself. EditEnded marks the end of a mouse stroke, separately from
 * the signal for each changed bar.
 */
#include "Vyr/UI/Widgets/MultiSlider.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/BarDrawModifiers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vyr
{
namespace
{
/** A text field that asks touch screens for digits. */
class MultiSliderNumericalTextEditor : public juce::TextEditor
{
  public:
    MultiSliderNumericalTextEditor() : juce::TextEditor("EditTextBox") {}
    juce::TextInputTarget::VirtualKeyboardType getKeyboardType() override
    {
        return juce::TextInputTarget::numericKeyboard;
    }
};

constexpr int kMultiSliderMinEditorWidth = 40;
constexpr int kMultiSliderMenuItemHeight = 16;
/** Fine adjustment: this share of the range per pixel of width dragged vertically. */
constexpr double kMultiSliderFineFactor = -0.1;
constexpr double kMultiSliderWheelStep = 0.15;
} // namespace

MultiSlider::MultiSlider() : juce::Component("MultiSlider") {}

MultiSlider::~MultiSlider()
{
    // The editor is a child of the top-level or modal component, which does not delete its
    // children, so it has to go here.
    delete inPlaceEditor.getComponent();
}

double MultiSlider::LimitValue(double value) const noexcept
{
    if (value < rangeMin)
        value = rangeMin;
    else if (value > rangeMax)
        value = rangeMax;
    // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2.
    return integerValues ? std::floor(value + 0.5) : value;
}

void MultiSlider::SetValue(unsigned int index, bool notify, double value)
{
    if (index >= values.size())
        return;
    const double limited = LimitValue(value);
    // The limited value is compared, so dragging on beyond the top of the range sends no repeated
    // notifications.
    if (limited == values[index])
        return;
    // Stored before the callbacks run, so a listener that calls GetValue reads the new value.
    values[index] = limited;
    repaint();
    if (notify)
    {
        OnValueChanged(index);
        ValueChanged.Emit(this, index);
    }
}

double MultiSlider::GetValue(unsigned int index) const
{
    return index < values.size() ? values[index] : 0.0;
}

void MultiSlider::SetNumValues(unsigned int count)
{
    if (count == values.size())
        return;
    values.resize(count, 0.0);
    resized();
    repaint();
}

void MultiSlider::SetRange(const juce::Range<double>& range, bool integers, double defaultValueToUse)
{
    // Stored values are left alone, even outside the new range; each is limited at its next
    // SetValue.
    rangeMin = range.getStart();
    rangeMax = range.getEnd();
    integerValues = integers;
    defaultValue = defaultValueToUse;
    repaint();
}

double MultiSlider::ValueToProportion(double v) const noexcept
{
    // A range of zero width would divide by zero, so every value then sits at the bottom.
    return rangeMin == rangeMax ? 0.0 : (v - rangeMin) / (rangeMax - rangeMin);
}

double MultiSlider::ValueToY(double v) const
{
    // Screen y grows downwards: at height 100 and range 0 to 1, the value 0.25 lies at y 75.
    return getHeight() * (1.0 - ValueToProportion(v));
}

unsigned int MultiSlider::BarAt(float x) const
{
    if (values.empty() || getWidth() == 0)
        return 0;
    // With 8 bars over 200 pixels, x 60 gives bar 2. A drag can leave the widget, so x -5 gives -1
    // and x 200 gives 8, limited to 0 and 7. The limit comes before the cast because a negative
    // double has no valid unsigned value.
    const double bar = std::floor(static_cast<double>(x) * static_cast<double>(values.size()) / getWidth());
    return static_cast<unsigned int>(std::clamp(bar, 0.0, static_cast<double>(values.size() - 1)));
}

juce::PopupMenu MultiSlider::CreateContextMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(kResetAllValuesItem, "Reset all values");
    return menu;
}

void MultiSlider::HandleContextMenuResult(int result)
{
    if (result != kResetAllValuesItem)
        return;
    // Each bar notifies on its own, and bars already at the default stay silent.
    for (unsigned int i = 0; i < values.size(); ++i)
        SetValue(i, true, defaultValue);
}

void MultiSlider::mouseMove(const juce::MouseEvent& e)
{
    if (!isEnabled() || !showValueLabel)
        return;
    const unsigned int bar = BarAt(e.position.x);
    if (currentIndex && *currentIndex == bar)
        return;
    currentIndex = bar;
    currentValue = GetValue(bar);
    repaint();
}

void MultiSlider::mouseExit(const juce::MouseEvent&)
{
    if (!showValueLabel)
        return;
    currentIndex.reset();
    currentValue.reset();
    repaint();
}

void MultiSlider::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (!IsBarMenuClick(e.mods))
    {
        mouseDrag(e);
        return;
    }
    juce::Component::SafePointer<MultiSlider> self(this);
    const juce::Point<int> at = e.getScreenPosition();
    CreateContextMenu().showMenuAsync(juce::PopupMenu::Options()
                                          .withTargetComponent(this)
                                          .withTargetScreenArea({at.x, at.y, 0, 0})
                                          .withStandardItemHeight(kMultiSliderMenuItemHeight),
                                      [self](int result)
                                      {
                                          if (MultiSlider* slider = self.getComponent())
                                              slider->HandleContextMenuResult(result);
                                      });
}

void MultiSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || inPlaceEditor != nullptr)
        return;
    const MultiSliderGesture gesture = ClassifyMultiSliderGesture(e.mods);
    if (gesture == MultiSliderGesture::Menu)
        return;
    const unsigned int bar = BarAt(e.position.x);
    const unsigned int previous = currentIndex.value_or(bar);
    const int y = juce::roundToInt(e.position.y);

    if (gesture == MultiSliderGesture::FineAdjust)
    {
        // Fine adjustment adds the movement since the last event. When the bar changed or nothing
        // is remembered, the event just records a starting point and leaves the value alone.
        if (anchorY && currentIndex && bar == previous && currentValue)
        {
            const double width = std::max(1, getWidth());
            // At width 200, moving up 20 pixels gives -20 * -0.1 / 200 = 0.01, one hundredth of
            // the range.
            const double delta = (y - *anchorY) * kMultiSliderFineFactor / width;
            const double p = std::clamp(ValueToProportion(*currentValue) + delta, 0.0, 1.0);
            // The remembered value stays unrounded while SetValue rounds its own copy; otherwise
            // small moves on whole-number bars would be rounded away at each event.
            currentValue = ProportionToValue(p);
            SetValue(bar, true, *currentValue);
        }
        else
        {
            currentValue = GetValue(bar);
        }
        anchorY = y;
        currentIndex = bar;
        return;
    }

    const double height = std::max(1, getHeight());
    const double v = ProportionToValue(1.0 - e.position.y / height);
    // The smaller index is subtracted from the larger, since an unsigned difference would wrap on
    // a drag to the left.
    const unsigned int n = bar > previous ? bar - previous : previous - bar;
    // From bar 2 at 0.2 to bar 5 at 0.8, n is 3 and the step 0.2, so bars 2 to 5 get 0.2, 0.4, 0.6
    // and 0.8. Outside the widget v can exceed the range; SetValue limits each bar.
    const double step = (currentValue && bar != previous) ? (v - *currentValue) / n : 0.0;
    double m = currentValue.value_or(v);
    for (unsigned int k = 0; k <= n; ++k)
    {
        const unsigned int target = bar >= previous ? previous + k : previous - k;
        SetValue(target, true, gesture == MultiSliderGesture::DrawDefault ? defaultValue : m);
        m += step;
    }
    currentValue = LimitValue(v);
    currentIndex = bar;
}

void MultiSlider::mouseUp(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    // Forgetting the bar and value keeps the next stroke from being joined to this one by a line.
    currentIndex.reset();
    currentValue.reset();
    if (showValueLabel)
        repaint();
    // Sent on each release while enabled, even when no value changed.
    EditEnded.Emit();
}

void MultiSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    const unsigned int bar = BarAt(e.position.x);
    // CommitTypedValue writes to the bar that currentIndex names.
    currentIndex = bar;
    delete inPlaceEditor.getComponent();

    auto* editor = new MultiSliderNumericalTextEditor();
    inPlaceEditor = editor;
    editor->addListener(this);
    editor->setMultiLine(false, false);
    editor->setSelectAllWhenFocused(true);
    // JUCE blocks input to components outside the modal one, so the editor must be placed inside
    // it when there is one.
    juce::Component* parent = juce::Component::getCurrentlyModalComponent();
    if (parent == nullptr)
        parent = getTopLevelComponent();
    parent->addAndMakeVisible(editor);
    editor->setText(juce::String(static_cast<float>(GetValue(bar)), 2), true);

    const int count = static_cast<int>(std::max<std::size_t>(values.size(), 1));
    const int barWidth = getWidth() / count;
    editor->setSize(std::max(kMultiSliderMinEditorWidth, barWidth), editor->getTextHeight());
    // With 8 bars over 200 pixels, bar 2 is centred at 50 + 12 = 62, which is then converted to
    // the parent's coordinates. The count is at least 1, so an empty row does not divide by zero.
    const juce::Point<int> centre(static_cast<int>(static_cast<double>(bar) * getWidth() / count) + barWidth / 2,
                                  getHeight() / 2);
    editor->setCentrePosition(parent->getLocalPoint(this, centre));
    editor->grabKeyboardFocus();
}

void MultiSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled() || rangeMin > rangeMax || e.mods.isAnyMouseButtonDown() || wheel.deltaY == 0.0f)
    {
        // The base class passes the event to the parent, so an enclosing scrolling view can still
        // use it.
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    const unsigned int bar = BarAt(e.position.x);
    // The step is a share of the range: with range 0 to 1, a deltaY of 0.5 moves 0.5 to 0.575.
    const double p = std::clamp(ValueToProportion(GetValue(bar)) + kMultiSliderWheelStep * wheel.deltaY, 0.0, 1.0);
    SetValue(bar, true, ProportionToValue(p));
}

void MultiSlider::paint(juce::Graphics& g)
{
    // Under any other look-and-feel nothing is drawn.
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        look->DrawMultiSlider(g, *this, getWidth(), getHeight());
}

void MultiSlider::inputAttemptWhenModal()
{
    if (juce::TextEditor* editor = inPlaceEditor.getComponent())
        textEditorEscapeKeyPressed(*editor);
}

void MultiSlider::CommitTypedValue()
{
    juce::TextEditor* editor = inPlaceEditor.getComponent();
    // A focus loss can follow a commit that already closed the editor; it then does nothing.
    if (editor == nullptr)
        return;
    // Text that is not a number reads as 0, which SetValue then limits to the range.
    const double typed = editor->getText().getFloatValue();
    if (currentIndex)
        SetValue(*currentIndex, true, typed);
    CloseInPlaceEditor();
    currentIndex.reset();
}

void MultiSlider::CloseInPlaceEditor()
{
    // JUCE's text editor checks for its own deletion after each listener call (as its label does).
    juce::TextEditor* editor = inPlaceEditor.getComponent();
    // Cleared before the deletion, so that a focus-loss callback arriving during it finds no
    // editor and cannot commit the text, which matters after Escape.
    inPlaceEditor = nullptr;
    delete editor;
}

void MultiSlider::textEditorReturnKeyPressed(juce::TextEditor&)
{
    CommitTypedValue();
}

void MultiSlider::textEditorFocusLost(juce::TextEditor&)
{
    CommitTypedValue();
}

void MultiSlider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // The typed text is dropped and the bar keeps its value.
    CloseInPlaceEditor();
    currentIndex.reset();
}
} // namespace vyr
