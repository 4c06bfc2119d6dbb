/*
 * Turns the step parameters of one arpeggiator element into editable widgets and writes the user's
 * edits back. Element and parameter callbacks feed the lanes and the buttons, with notification
 * off, so a value that arrives from the element is not sent out again. Edits travel the other way,
 * from the lane signals and the button listener to deferred parameter writes. The inner component
 * rebuilds its widgets whenever the step count or the lane changes, and its current lane decides
 * which parameter the drawn values stand for. The outer component only sizes and scrolls the inner
 * one and draws the lane name over it.
 */
#include "Tessorin/UI/Arp/ArpeggiatorStepEditor.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <algorithm>
#include <cmath>

namespace tzr
{
namespace
{
using ArpIds = vyr::Arpeggiator::ParameterIds;

constexpr int kStepEditorFixedSteps = 16;
constexpr int kStepEditorSharedSteps = 32;
constexpr int kStepEditorInset = 3;
constexpr int kStepEditorLaneMenuItemHeight = 20;

const ArpIds& StepEditorIds()
{
    return vyr::Arpeggiator::GetParameterIds();
}

/** The step of an id of a per-step family, or -1 when the id is not one of the family's. */
int StepEditorStepOf(const std::array<vyr::ParameterId, vyr::Arpeggiator::kMaxSteps>& family, unsigned id)
{
    // The range test comes first, so the subtraction below cannot wrap around and ids outside the
    // family never reach the index.
    if (id < family.front() || id > family.back())
        return -1;
    const unsigned step = id - family.front();
    // Confirms the guess that ids run consecutively: with a family starting at 100, id 103 gives
    // step 3 only if entry 3 really holds 103.
    return family[step] == id ? static_cast<int>(step) : -1;
}

/** The arpeggiator behind an element, or behind the first element a proxy stands for. */
const vyr::Arpeggiator* StepEditorArpeggiatorOf(vyr::Element* element)
{
    // A proxy without targets becomes null here, and the cast below turns null, or an element of
    // another type, into a null result. Callers therefore need just one check.
    if (auto* proxy = dynamic_cast<vyr::ElementProxy*>(element))
        element = proxy->GetTargets().empty() ? nullptr : *proxy->GetTargets().begin();
    return dynamic_cast<const vyr::Arpeggiator*>(element);
}
} // namespace

// ---- StepStateButton ---------------------------------------------------------------------------------------

void StepStateButton::clicked(const juce::ModifierKeys& mods)
{
    // The click picks a target state, 2 with Shift and 0 without; a button already in that state
    // goes to 1, any other goes to the target. A plain click thus takes 1, 2 or 3 to 0 and 0 to 1,
    // while Shift takes 0 or 1 to 2 and 2 back to 1.
    const int tied = mods.isShiftDown() ? 2 : 0;
    state = state == tied ? 1 : tied;
    repaint();
    // JUCE calls the button's listeners after this method returns, so buttonClicked already finds
    // the new state in the button.
    juce::Button::clicked(mods);
}

void StepStateButton::paintButton(juce::Graphics& g, bool, bool)
{
    // The layer dims frame and fill together; it must be closed by the matching call at the end
    // under the same condition.
    if (!isEnabled())
        g.beginTransparencyLayer(0.5f);
    g.setColour(juce::Colour(0xff5f5f5f));
    g.drawRect(getLocalBounds(), 1);
    // The test also keeps the index state - 1 inside the table of three colours. State 0, or any
    // unknown value, shows as the bare frame.
    if (state >= 1 && state <= 3)
    {
        static const juce::Colour fills[] = {juce::Colour(0xffa9a9a9), juce::Colour(0xffff0000),
                                             juce::Colour(0xff5f5f5f)};
        g.setColour(fills[state - 1]);
        g.fillRect(2, 2, getWidth() - 4, getHeight() - 4);
    }
    if (!isEnabled())
        g.endTransparencyLayer();
}

// ---- StepOffsetFormatter -----------------------------------------------------------------------------------

vyr::String StepOffsetFormatter::ValueToText(const vyr::Element*, int value)
{
    return vyr::String(std::to_string(value).c_str());
}

bool StepOffsetFormatter::TextToValue(const vyr::Element*, const vyr::String& text, int& out)
{
    // One leading sign is set aside for the check, then only digits may remain: " -12 " passes and
    // gives -12, while "1.5", "--3" and a lone "-" are refused with out left untouched.
    const juce::String trimmed = juce::String(text.CStr()).trim();
    const juce::String digits = trimmed.startsWithChar('-') || trimmed.startsWithChar('+') ? trimmed.substring(1)
                                                                                          : trimmed;
    // The empty test is needed on its own, because containsOnly is true for an empty string.
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return false;
    out = trimmed.getIntValue();
    return true;
}

// ---- ArpeggiatorStepEditorContent --------------------------------------------------------------------------

ArpeggiatorStepEditorContent::ArpeggiatorStepEditorContent(vyr::EngineProxy& proxy, const vyr::String& pathToUse)
    : vyr::ElementParameterView(proxy)
{
    // Matches the initial velocity lane; later lane changes go through ApplyLaneRange.
    lanes.SetRange(0.0, 1.0);
    lanes.ValueChanged.Connect(this, &ArpeggiatorStepEditorContent::OnStepValueChanged);
    lanes.LengthChanged.Connect(this, &ArpeggiatorStepEditorContent::OnStepLengthChanged);
    // The lanes cover the middle of this component, so a right click there reaches mouseDown only
    // through this listener.
    lanes.addMouseListener(this, false);
    addAndMakeVisible(lanes);
    // Has to come before the loop, which binds every parameter against the stored path.
    SetPath(pathToUse);
    const ArpIds& ids = StepEditorIds();
    for (std::size_t i = 0; i < static_cast<std::size_t>(vyr::Arpeggiator::kMaxSteps); ++i)
    {
        // The parameters of all three lanes are bound at once, so switching lanes needs no new
        // bindings. Changes for a lane that is not shown are dropped in the change handlers.
        BindParameter(path, ids.stepState[i]);
        BindParameter(path, ids.stepLevel[i]);
        BindParameter(path, ids.stepSize[i]);
        BindParameter(path, ids.stepOffset[i]);
        BindParameter(path, ids.stepCC[i]);
    }
    BindParameter(path, ids.resolution);
    BindParameter(path, ids.numSteps);
}

ArpeggiatorStepEditorContent::~ArpeggiatorStepEditorContent()
{
    // The sources of callbacks are shut off first, and the widgets those callbacks write to are
    // released last.
    stopTimer();
    lanes.removeMouseListener(this);
    UnbindAll();
    ReleaseStepWidgets();
}

void ArpeggiatorStepEditorContent::SetPath(const vyr::String& newPath)
{
    const bool hadElement = element != nullptr;
    // The path is still empty on the constructor's call, when there is no earlier binding to drop.
    if (path.IsNotEmpty())
        Unbind(path);
    path = newPath;
    Bind(path);
    if (hadElement && element == nullptr)
        ElementChanged({path, nullptr});
}

StepStateButton* ArpeggiatorStepEditorContent::GetStateButton(std::size_t step) const
{
    // Gives null beyond the built steps. The pointer is good only until the next UpdateSteps,
    // which replaces every button.
    return step < stateButtons.size() ? stateButtons[step].get() : nullptr;
}

vyr::ParamSpinnerLabel* ArpeggiatorStepEditorContent::GetOffsetSpinner(std::size_t step) const
{
    // Same lifetime as the state buttons: a change of step count or lane replaces the spinners.
    return step < offsetSpinners.size() ? offsetSpinners[step].get() : nullptr;
}

const char* ArpeggiatorStepEditorContent::GetLaneName(int laneToName)
{
    switch (laneToName)
    {
        case pitchLane:
            return "Pitch";
        case controllerLane:
            return "MIDI CC";
        default:
            return "Velocity";
    }
}

void ArpeggiatorStepEditorContent::ReleaseStepWidgets()
{
    // Widgets leave the component before clearing the lists drops their owners. Both lists are
    // emptied together because an index must mean the same step in each. The lanes keep their
    // values; callers resize them separately.
    for (auto& button : stateButtons)
        if (button != nullptr)
            removeChildComponent(button.get());
    for (auto& spinner : offsetSpinners)
        if (spinner != nullptr)
            removeChildComponent(spinner.get());
    stateButtons.clear();
    offsetSpinners.clear();
}

void ArpeggiatorStepEditorContent::ReadStep(unsigned int step)
{
    // Without an element the lanes keep what they hold, so callers need not check first.
    if (element == nullptr)
        return;
    const ArpIds& ids = StepEditorIds();
    float value = 0.0f;
    if (lane == velocityLane)
        value = element->GetParameter<float>(ids.stepLevel[step]);
    else if (lane == pitchLane)
        value = static_cast<float>(element->GetParameter<std::int32_t>(ids.stepOffset[step]));
    else
        value = static_cast<float>(element->GetParameter<std::int32_t>(ids.stepCC[step]));
    // Notification stays off, otherwise loading a value would write it straight back to the
    // element. The lanes limit the value to their current range and ignore steps beyond their
    // count, so both must be set before this runs.
    lanes.SetValue(step, false, value);
    lanes.SetLength(step, false, element->GetParameter<float>(ids.stepSize[step]));
    lanes.SetState(step, element->GetParameter<std::int32_t>(ids.stepState[step]));
}

void ArpeggiatorStepEditorContent::UpdateSteps(int count)
{
    // The per-step id arrays hold kMaxSteps entries, so the clamp keeps every index below valid. A
    // count of 0 or less leaves no step widgets.
    count = std::clamp(count, 0, static_cast<int>(vyr::Arpeggiator::kMaxSteps));
    ReleaseStepWidgets();
    // Must precede the loop, since ReadStep cannot store into steps the lanes do not have yet.
    lanes.SetNumValues(static_cast<unsigned int>(count));
    const ArpIds& ids = StepEditorIds();
    for (int i = 0; i < count; ++i)
    {
        const auto step = static_cast<std::size_t>(i);
        ReadStep(static_cast<unsigned int>(i));

        auto button = std::make_shared<StepStateButton>();
        button->state = element != nullptr ? element->GetParameter<std::int32_t>(ids.stepState[step]) : 0;
        // Clicks come back through buttonClicked, which finds the step by comparing pointers.
        button->addListener(this);
        button->setTooltip("Step State. Shift + click to link with previous step. Alt + click to tie with next step");
        addAndMakeVisible(button.get());
        stateButtons.push_back(std::move(button));

        // Each spinner is tied to the pitch offset of its step whichever lane is shown.
        auto spinner = std::make_shared<vyr::ParamSpinnerLabel>(GetEngineProxy(), path, ids.stepOffset[step]);
        spinner->SetFormatter(new StepOffsetFormatter());
        spinner->setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffe6e6e6));
        spinner->setColour(juce::Label::textColourId, juce::Colour(0xffe6e6e6));
        spinner->setTooltip("Step pitch offset in semitones");
        addAndMakeVisible(spinner.get());
        offsetSpinners.push_back(std::move(spinner));
    }
    // Called directly because the new widgets have no bounds yet, while this component's own size
    // may not have changed.
    resized();
}

void ArpeggiatorStepEditorContent::OnStepValueChanged(ArpeggiatorMultiSlider* slider, unsigned int step)
{
    if (element == nullptr || step >= static_cast<unsigned int>(vyr::Arpeggiator::kMaxSteps))
        return;
    const ArpIds& ids = StepEditorIds();
    // The signal carries only the step, so the value is read back from the slider, where it has
    // already been limited.
    const float value = slider->GetValue(step);
    if (lane == velocityLane)
        element->SetParameterDeferred(ids.stepLevel[step], value, true);
    else
        element->SetParameterDeferred(lane == pitchLane ? ids.stepOffset[step] : ids.stepCC[step],
                                      static_cast<std::int32_t>(std::floor(value + 0.5f)), true);
}

void ArpeggiatorStepEditorContent::OnStepLengthChanged(ArpeggiatorMultiSlider* slider, unsigned int step)
{
    if (element == nullptr || step >= static_cast<unsigned int>(vyr::Arpeggiator::kMaxSteps))
        return;
    // The length belongs to the step and not to a lane, so the same parameter is written whichever
    // lane is shown.
    element->SetParameterDeferred(StepEditorIds().stepSize[step], slider->GetLength(step), true);
}

juce::PopupMenu ArpeggiatorStepEditorContent::CreateLaneMenu() const
{
    juce::PopupMenu menu;
    // The item ids are the Lane values themselves. They start at 1 because JUCE reports 0 for a
    // dismissed menu.
    for (int item = velocityLane; item <= controllerLane; ++item)
        menu.addItem(item, GetLaneName(item), true, item == lane);
    return menu;
}

void ArpeggiatorStepEditorContent::ApplyLaneRange()
{
    if (lane == pitchLane)
        lanes.SetRange(-48.0, 48.0);
    else if (lane == controllerLane)
        lanes.SetRange(0.0, 127.0);
    else
        lanes.SetRange(0.0, 1.0);
}

void ArpeggiatorStepEditorContent::HandleLaneMenuResult(int result)
{
    // Covers the 0 of a dismissed menu as well as any other id that is not a lane.
    if (result < velocityLane || result > controllerLane)
        return;
    lane = result;
    // The range must change before the values are read: a controller value of 64 loaded under the
    // velocity range would be limited to 1.
    ApplyLaneRange();
    // Keeps the step count and uses the rebuild to read every step again, now from the parameters
    // of the new lane.
    UpdateSteps(static_cast<int>(lanes.GetNumValues()));
    if (juce::Component* parent = getParentComponent())
        parent->repaint();
    // The lane name is drawn by the step editor above the viewport.
    for (juce::Component* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<ArpeggiatorStepEditor*>(c) != nullptr)
            c->repaint();
}

void ArpeggiatorStepEditorContent::mouseDown(const juce::MouseEvent& e)
{
    // Left-button presses on the lanes arrive here too and are ignored, as the slider handles them
    // itself.
    if (!e.mods.isRightButtonDown())
        return;
    // The menu answers later, when this component may already be gone; the safe pointer is then
    // null and the choice is dropped.
    juce::Component::SafePointer<ArpeggiatorStepEditorContent> self(this);
    CreateLaneMenu().showMenuAsync(juce::PopupMenu::Options()
                                       .withTargetComponent(e.eventComponent)
                                       .withStandardItemHeight(kStepEditorLaneMenuItemHeight),
                                   [self](int result)
                                   {
                                       if (auto* content = self.getComponent())
                                           content->HandleLaneMenuResult(result);
                                   });
}

void ArpeggiatorStepEditorContent::paintOverChildren(juce::Graphics& g)
{
    const unsigned int count = lanes.GetNumValues();
    // The polled step can lie outside the lanes, for instance after the step count was lowered,
    // and is then not shaded.
    if (element == nullptr || count == 0 || currentStep < 0 || static_cast<unsigned int>(currentStep) >= count)
        return;
    const float sw = lanes.GetStepWidth();
    // Shading covers the step and those tied to it: step 4 with two tied steps after it, at a step
    // width of 20, is drawn from x = 80 with a width of 60.
    const auto group = static_cast<float>(lanes.TieGroupLength(static_cast<unsigned int>(currentStep)));
    g.setColour(juce::Colour(0x4c000000));
    g.fillRect(static_cast<float>(currentStep) * sw, static_cast<float>(lanes.getY()), sw * group,
               static_cast<float>(lanes.getHeight()));
}

void ArpeggiatorStepEditorContent::resized()
{
    lanes.setBounds(0, kRowHeight, getWidth(), getHeight() - 2 * kRowHeight);
    const std::size_t count = stateButtons.size();
    // Also avoids the division by zero below.
    if (count == 0)
        return;
    // The position is summed as a float and cut to whole pixels per widget, so the error does not
    // add up. With 16 steps in 100 pixels the width is 6.25 and the last widget starts at 93, not
    // at 15 * 6 = 90.
    const float sw = static_cast<float>(getWidth()) / static_cast<float>(count);
    float x = 0.0f;
    for (std::size_t i = 0; i < count; ++i, x += sw)
    {
        offsetSpinners[i]->setBounds(static_cast<int>(x), 0, static_cast<int>(sw), kRowHeight);
        stateButtons[i]->setBounds(static_cast<int>(x), getHeight() - kRowHeight, static_cast<int>(sw), kRowHeight);
    }
}

void ArpeggiatorStepEditorContent::buttonClicked(juce::Button* button)
{
    if (element == nullptr)
        return;
    for (std::size_t i = 0; i < stateButtons.size(); ++i)
    {
        if (stateButtons[i].get() != button)
            continue;
        const int state = stateButtons[i]->state;
        element->SetParameterDeferred(StepEditorIds().stepState[i], static_cast<std::int32_t>(state), true);
        // Updates the lanes at once instead of waiting for the deferred write to come back as a
        // parameter change.
        lanes.SetState(static_cast<unsigned int>(i), state);
        return;
    }
}

void ArpeggiatorStepEditorContent::timerCallback()
{
    const vyr::Arpeggiator* arpeggiator = StepEditorArpeggiatorOf(element);
    if (arpeggiator == nullptr)
        return;
    const int step = arpeggiator->GetCurrentStep();
    // The poll runs many times a second, so a repaint is asked for only when the step has moved.
    if (step != currentStep)
    {
        currentStep = step;
        repaint();
    }
}

void ArpeggiatorStepEditorContent::ElementChanged(const vyr::ElementChange& change)
{
    if (change.element == element)
        return;
    // Stored before the call below, because rebuilding the steps reads their values through this
    // member.
    element = change.element;
    if (element != nullptr)
    {
        // Reports the step count as changed, so that the numSteps branch of IntParameterChanged
        // builds the widgets for the new element.
        ParameterChanged(path, *element, StepEditorIds().numSteps);
        startTimer(kPollMilliseconds);
    }
    else
    {
        // With no steps left paintOverChildren draws nothing, and no timer is needed until another
        // element arrives.
        lanes.SetNumValues(0);
        ReleaseStepWidgets();
        stopTimer();
    }
}

void ArpeggiatorStepEditorContent::FloatParameterChanged(const vyr::ParameterChange<float>& change)
{
    const ArpIds& ids = StepEditorIds();
    const int count = static_cast<int>(lanes.GetNumValues());
    int step = StepEditorStepOf(ids.stepLevel, change.id);
    if (step >= 0 && step < count)
    {
        // In another lane the new level is not stored here; ReadStep fetches it when the velocity
        // lane is chosen. Steps beyond the count are likewise read once the count grows.
        if (lane == velocityLane)
            lanes.SetValue(static_cast<unsigned int>(step), false, change.value);
        return;
    }
    step = StepEditorStepOf(ids.stepSize, change.id);
    if (step >= 0 && step < count)
        lanes.SetLength(static_cast<unsigned int>(step), false, change.value);
}

void ArpeggiatorStepEditorContent::IntParameterChanged(const vyr::ParameterChange<int>& change)
{
    const ArpIds& ids = StepEditorIds();
    if (change.id == ids.numSteps)
    {
        // The count decides how many widgets exist, so this rebuilds them instead of updating one
        // in place.
        UpdateSteps(change.value);
        return;
    }
    if (change.id == ids.resolution)
    {
        lanes.SetResolution(change.value);
        return;
    }
    const int count = static_cast<int>(lanes.GetNumValues());
    int step = StepEditorStepOf(ids.stepState, change.id);
    if (step >= 0 && step < count)
    {
        const auto index = static_cast<std::size_t>(step);
        if (index < stateButtons.size())
        {
            // Sets the state directly and not through a click, so no listener runs and nothing is
            // written back.
            stateButtons[index]->state = change.value;
            stateButtons[index]->repaint();
        }
        lanes.SetState(static_cast<unsigned int>(step), change.value);
        return;
    }
    step = StepEditorStepOf(lane == pitchLane ? ids.stepOffset : ids.stepCC, change.id);
    // The velocity lane has no integer parameter; the test on the lane discards the controller
    // step that the line above looks up in that case.
    if (lane != velocityLane && step >= 0 && step < count)
        lanes.SetValue(static_cast<unsigned int>(step), false, static_cast<float>(change.value));
}

// ---- ArpeggiatorStepEditor ---------------------------------------------------------------------------------

ArpeggiatorStepEditor::ArpeggiatorStepEditor(vyr::EngineProxy& proxy, const vyr::String& path)
    : vyr::SimpleElementParameterView(proxy)
{
    addAndMakeVisible(viewport);
    content = new ArpeggiatorStepEditorContent(proxy, path);
    // Passing true hands ownership to the viewport, which deletes the content; the member is a
    // plain pointer for access.
    viewport.setViewedComponent(content, true);
    // Comes after the content is in place, because a reported step count leads to resized, which
    // uses it.
    SetParameter(path, StepEditorIds().numSteps);
}

ArpeggiatorStepEditor::~ArpeggiatorStepEditor()
{
    ClearParameter();
}

void ArpeggiatorStepEditor::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementParameterView::ElementChanged(change);
    if (change.element != nullptr)
        Refresh();
}

void ArpeggiatorStepEditor::IntParameterChanged(const vyr::ParameterChange<int>& change)
{
    stepCount = change.value;
    // The frame's own size has not changed, so the layout has to be run by hand.
    resized();
}

void ArpeggiatorStepEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Whole pixels per sixteenth. At w = 330 u is 20: 8 steps give a content width of 160, 24
    // steps share the 324 pixels inside the insets, and 40 steps need 40 * 20 * 0.5 = 400, so the
    // view scrolls.
    const int u = w / kStepEditorFixedSteps;
    int contentWidth = 0;
    if (stepCount <= kStepEditorFixedSteps)
    {
        viewport.setBounds((w - kStepEditorFixedSteps * u) / 2, 0, w, h);
        contentWidth = stepCount * u;
    }
    else
    {
        viewport.setBounds(kStepEditorInset, 0, w - 2 * kStepEditorInset, h);
        contentWidth = stepCount <= kStepEditorSharedSteps ? w - 2 * kStepEditorInset
                                                           : static_cast<int>(stepCount * u * 0.5);
    }
    // The height leaves room for the horizontal scroll bar even while none is shown, so the bottom
    // row of buttons is not covered when it appears.
    content->setSize(contentWidth, h - viewport.getScrollBarThickness() - 2);
}

void ArpeggiatorStepEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1a1a1a));
}

void ArpeggiatorStepEditor::paintOverChildren(juce::Graphics& g)
{
    g.setColour(juce::Colour(0x4cffffff));
    g.setFont(juce::Font(22.0f));
    // The lane is read at each paint, which is why a lane change must repaint this component as
    // well as the content.
    g.drawText(ArpeggiatorStepEditorContent::GetLaneName(content->GetLane()), getLocalBounds(),
               juce::Justification::centred, false);
}
} // namespace tzr
