/*
 * Draws a row of step bars and lets the user edit them by mouse, wheel or typed number. Each step
 * has a value, a length and a state, held in three arrays of equal size; state 2 ties a step to
 * the one before it, so a run of tied steps is drawn and edited as one group. Pointer input finds
 * its step through StepAt, and edits end in SetValue or SetLength, which store, repaint and, when
 * asked, emit a signal. A drag and an open text box share dragStep and dragging, so both must be
 * cleared when either ends.
 */
#include "Tessorin/UI/Arp/ArpeggiatorMultiSlider.h"

#include "Vyr/UI/Widgets/BarDrawModifiers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tzr
{
namespace
{
// Asks for a numeric on-screen keyboard where the platform has one. It doesn't filter what is
// typed.
class ArpLanesNumericalTextEditor : public juce::TextEditor
{
  public:
    ArpLanesNumericalTextEditor() : juce::TextEditor("EditTextBox") {}
    juce::TextInputTarget::VirtualKeyboardType getKeyboardType() override
    {
        return juce::TextInputTarget::numericKeyboard;
    }
};

constexpr int kArpLanesMinTextBoxWidth = 40;
// Fraction of the whole range that a wheel deltaY of 1 moves a value.
constexpr double kArpLanesWheelStep = 0.15;
const juce::Colour kArpLanesBackground(0xff262626);
const juce::Colour kArpLanesBar(0xff69b5cd);

/** One step's length in quarter notes for each of the arpeggiator's 30 resolutions; 0 where no beat is
    shaded (a step of a whole note or longer). */
constexpr std::array<float, 30> kArpLanesStepBeats = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    3.0f,          8.0f / 3.0f,   2.0f,     1.5f,           4.0f / 3.0f, 1.0f,
    0.75f,         2.0f / 3.0f,   0.5f,     0.375f,         1.0f / 3.0f, 0.25f,
    0.1875f,       1.0f / 6.0f,   0.125f,   0.09375f,       1.0f / 12.0f, 0.0625f, 1.0f / 24.0f,
};
/** From "1/2 dot" to "1/4" a step is a beat or longer: shade bar starts (four quarters). */
constexpr int kArpLanesFirstBarResolution = 11;
constexpr int kArpLanesFirstBeatResolution = 17;
} // namespace

ArpeggiatorMultiSlider::ArpeggiatorMultiSlider() : juce::Component("ArpeggiatorMultiSlider")
{
    setTooltip("Shift+drag to change step length. Right click to change mode: Velocity, Pitch and MIDI CC");
}

ArpeggiatorMultiSlider::~ArpeggiatorMultiSlider() = default;

float ArpeggiatorMultiSlider::Limit(double value) const noexcept
{
    // The bounds are sorted first because std::clamp is undefined when the lower one exceeds the
    // upper, and SetRange accepts them in either order.
    return static_cast<float>(std::clamp(value, std::min(rangeMin, rangeMax), std::max(rangeMin, rangeMax)));
}

// Keeps the three arrays the same size, which paint relies on when it indexes them all by one
// counter. Added steps start in state 0 and so show no bar; no signal is emitted.
void ArpeggiatorMultiSlider::SetNumValues(unsigned int count)
{
    if (count == values.size())
        return;
    values.resize(count, 0.0f);
    lengths.resize(count, 0.0f);
    states.resize(count, 0);
    // stepWidth depends on the step count as well as the width, so it is worked out again here.
    resized();
    repaint();
}

void ArpeggiatorMultiSlider::SetValue(unsigned int step, bool notify, float value)
{
    if (step >= values.size())
        return;
    // Limited before comparing, so dragging on beyond the end of the range neither repaints nor
    // emits again.
    const float limited = Limit(value);
    if (limited == values[step])
        return;
    values[step] = limited;
    repaint();
    if (notify)
        ValueChanged.Emit(this, step);
}

// Stores the length as given; mouseDrag does its own clamping to 0..1.
void ArpeggiatorMultiSlider::SetLength(unsigned int step, bool notify, float length)
{
    if (step >= lengths.size() || lengths[step] == length)
        return;
    lengths[step] = length;
    repaint();
    if (notify)
        LengthChanged.Emit(this, step);
}

void ArpeggiatorMultiSlider::SetState(unsigned int step, int state)
{
    if (step >= states.size() || states[step] == state)
        return;
    states[step] = state;
    repaint();
}

// Values already stored stay as they are; the new limits apply from the next SetValue.
void ArpeggiatorMultiSlider::SetRange(double minimum, double maximum)
{
    rangeMin = minimum;
    rangeMax = maximum;
    repaint();
}

void ArpeggiatorMultiSlider::SetResolution(int index)
{
    resolution = index;
    repaint();
}

// Number of steps covered by the group that starts at this step: itself plus the tied steps after
// it, wrapping past the end. With states {1, 2, 2, 0}, step 0 gives 3 and step 3 gives 1.
unsigned int ArpeggiatorMultiSlider::TieGroupLength(unsigned int step) const
{
    const auto count = static_cast<unsigned int>(states.size());
    if (count == 0)
        return 1;
    unsigned int run = 0;
    while (run < count && states[(step + 1 + run) % count] == 2)
        ++run;
    return run == count ? count + 1 : run + 1;
}

unsigned int ArpeggiatorMultiSlider::StepAt(float x) const
{
    const auto count = static_cast<unsigned int>(values.size());
    if (count == 0 || getWidth() == 0 || stepWidth <= 0.0f)
        return 0;
    const float c = x / stepWidth;
    float i = std::floor(c);
    if (c < 0.0f)
        i += 1.0f;
    auto step = static_cast<unsigned int>(std::clamp(i, 0.0f, static_cast<float>(count - 1)));
    // A tied step hands over to the head of its group, wrapping backwards if needed. With states
    // {1, 2, 2, 0} and steps 25 wide, x = 60 falls in step 2 and returns 0. The walked count ends
    // the loop when every step is tied.
    for (unsigned int walked = 0; states[step] == 2 && walked < count; ++walked)
        step = (step + count - 1) % count;
    return step;
}

bool ArpeggiatorMultiSlider::IsShaded(unsigned int step) const
{
    // Also keeps the table index in range, since SetResolution stores any number.
    if (resolution < kArpLanesFirstBarResolution || resolution >= static_cast<int>(kArpLanesStepBeats.size()))
        return false;
    const float beats = static_cast<float>(step) * kArpLanesStepBeats[static_cast<std::size_t>(resolution)];
    const float period = resolution < kArpLanesFirstBeatResolution ? 4.0f : 1.0f;
    // With one-beat steps (index 16) the period is 4, so steps 0, 4 and 8 are shaded; with
    // half-beat steps (index 19) it is 1, so every second step is.
    return std::fmod(beats, period) == 0.0f;
}

void ArpeggiatorMultiSlider::mouseDown(const juce::MouseEvent& e)
{
    if (vyr::IsBarMenuClick(e.mods))
        return;
    // A press is handled as the first drag event, so a plain click already sets a value.
    mouseDrag(e);
}

void ArpeggiatorMultiSlider::mouseDrag(const juce::MouseEvent& e)
{
    const vyr::StepLaneGesture gesture = vyr::ClassifyStepLaneGesture(e.mods);
    if (gesture == vyr::StepLaneGesture::Menu || values.empty())
        return;
    const unsigned int b = StepAt(e.position.x);
    // c is the step of the previous event, or the one under the pointer when the drag begins.
    const unsigned int c = dragging ? static_cast<unsigned int>(dragStep) : b;

    if (gesture == vyr::StepLaneGesture::SetLength)
    {
        // The length is the pointer's distance from the step's left edge as a share of its group.
        // With steps 20 wide, step 2 heading a group of two and x = 60, it is (60 - 40) / 40 =
        // 0.5. dragStep is set only once here, so the same step keeps being edited when the
        // pointer leaves it.
        const float group = stepWidth * static_cast<float>(TieGroupLength(c));
        const float length = group > 0.0f ? (e.position.x - static_cast<float>(c) * stepWidth) / group : 0.0f;
        SetLength(c, true, std::clamp(length, 0.0f, 1.0f));
        if (!dragging)
        {
            dragStep = static_cast<int>(b);
            dragging = true;
        }
        return;
    }

    const double height = std::max(1, getHeight());
    const double v = gesture == vyr::StepLaneGesture::DrawZero
                         ? 0.0
                         : rangeMin + (rangeMax - rangeMin) * (1.0 - static_cast<double>(e.position.y) / height);
    // A fast drag can skip steps between two events, so those between are filled along a straight
    // line. From 0.2 at step 2 to 0.8 at step 5, steps 2 to 5 get 0.2, 0.4, 0.6 and 0.8. b != c
    // keeps n above zero.
    if (hasLastValue && b != c)
    {
        const unsigned int n = b > c ? b - c : c - b;
        const double g = (v - lastValue) / n;
        for (unsigned int k = 0; k <= n; ++k)
            SetValue(b > c ? c + k : c - k, true, static_cast<float>(lastValue + k * g));
    }
    else
    {
        SetValue(b, true, static_cast<float>(v));
    }
    // Limited, so the next line segment starts from a value within the range even if the pointer
    // was outside.
    lastValue = Limit(v);
    hasLastValue = true;
    dragStep = static_cast<int>(b);
    dragging = true;
}

void ArpeggiatorMultiSlider::mouseUp(const juce::MouseEvent&)
{
    // Clearing hasLastValue keeps the next press from drawing a line from this drag's end.
    dragging = false;
    hasLastValue = false;
}

void ArpeggiatorMultiSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    const unsigned int step = StepAt(e.getMouseDownPosition().toFloat().x);
    // CommitText writes to dragStep, so the step is remembered until the box closes.
    dragStep = static_cast<int>(step);
    dragging = true;

    textBox = std::make_unique<ArpLanesNumericalTextEditor>();
    textBox->addListener(this);
    textBox->setMultiLine(false, false);
    textBox->setSelectAllWhenFocused(true);
    // The box goes into the modal component, if there is one, because JUCE blocks input to
    // components outside it. Either parent also lets the box be wider than a narrow step.
    juce::Component* parent = juce::Component::getCurrentlyModalComponent();
    if (parent == nullptr)
        parent = getTopLevelComponent();
    parent->addAndMakeVisible(textBox.get());
    textBox->setText(juce::String(GetValue(step), 2), false);

    const int count = std::max(1, static_cast<int>(values.size()));
    const int width = getWidth() / count;
    textBox->setSize(std::max(width, kArpLanesMinTextBoxWidth), textBox->getTextHeight());
    const juce::Point<int> centre(static_cast<int>(static_cast<float>(step) * getWidth() / count) + width / 2,
                                  getHeight() / 2);
    textBox->setCentrePosition(parent->getLocalPoint(this, centre));
    textBox->grabKeyboardFocus();
}

void ArpeggiatorMultiSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled())
        return;
    if (rangeMin > rangeMax || e.mods.isAnyMouseButtonDown() || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    const unsigned int step = StepAt(e.position.x);
    const double span = rangeMax - rangeMin;
    // Works on the value's position within the range, 0 to 1. In a range of 0 to 100, a value of
    // 50 and deltaY of 0.5 give 0.5 + 0.075, so 57.5 is stored.
    const double start = span == 0.0 ? 0.0 : (GetValue(step) - rangeMin) / span;
    const double p = std::clamp(start + kArpLanesWheelStep * wheel.deltaY, 0.0, 1.0);
    SetValue(step, true, static_cast<float>(rangeMin + p * span));
}

void ArpeggiatorMultiSlider::CommitText()
{
    // CloseTextBox empties the pointer, so a focus loss reported after Return or Escape finds
    // nothing to commit.
    if (textBox == nullptr)
        return;
    const float typed = textBox->getText().getFloatValue();
    // SetValue limits the number: 150 typed in a range of 0 to 100 stores 100. Text without a
    // leading number reads as 0.
    SetValue(static_cast<unsigned int>(dragStep), true, typed);
    CloseTextBox();
}

void ArpeggiatorMultiSlider::CloseTextBox()
{
    // JUCE's text editor checks for its own deletion after each listener call.
    textBox.reset();
    dragging = false;
}

void ArpeggiatorMultiSlider::textEditorReturnKeyPressed(juce::TextEditor&)
{
    CommitText();
}

void ArpeggiatorMultiSlider::textEditorFocusLost(juce::TextEditor&)
{
    CommitText();
}

void ArpeggiatorMultiSlider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    CloseTextBox();
}

void ArpeggiatorMultiSlider::resized()
{
    stepWidth = values.empty() ? 0.0f : static_cast<float>(getWidth()) / static_cast<float>(values.size());
}

void ArpeggiatorMultiSlider::paint(juce::Graphics& g)
{
    g.fillAll(kArpLanesBackground);
    const auto height = static_cast<float>(getHeight());
    const double span = rangeMax - rangeMin;
    // Height of the zero line, from which bars grow up or down. At height 100, a range of -50 to
    // 50 puts it at 50; a range of 20 to 100 gives 125, clamped to the bottom edge.
    const float zeroY =
        span == 0.0 ? height : std::clamp(static_cast<float>(height * rangeMax / span), 0.0f, height);
    for (unsigned int i = 0; i < values.size(); ++i)
    {
        const float x = static_cast<float>(i) * stepWidth;
        const float group = stepWidth * static_cast<float>(TieGroupLength(i));
        const int state = states[i];
        if (state == 1 || state == 3)
        {
            const float y =
                span == 0.0 ? height : static_cast<float>((1.0 - (values[i] - rangeMin) / span) * height);
            const float width = lengths[i] * group;
            g.setColour(kArpLanesBar);
            // A bar at the zero line would have almost no height, so a line keeps the step
            // visible.
            if (std::abs(y - zeroY) < 0.5f)
                g.drawLine(x, y, x + width, y, 1.0f);
            else
                g.fillRect(x, std::min(y, zeroY), width, std::abs(y - zeroY));
        }
        // Tied steps get no frame of their own, as the head's frame spans the group.
        if (state != 2)
        {
            g.setColour(juce::Colours::black);
            g.drawRect(x, 0.0f, group, height, 1.0f);
        }
        if (IsShaded(i))
        {
            g.setColour(juce::Colours::black.withAlpha(0.15f));
            g.fillRect(x, 0.0f, group, height);
        }
    }
}
} // namespace tzr
