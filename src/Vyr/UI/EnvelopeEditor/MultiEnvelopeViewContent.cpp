/*
 * Shows and edits a multi-point envelope from a local copy of its steps, with one segment and one
 * handle component per step. Time maps to pixels through secondsPerPixel: clearing it refits the
 * envelope, the wheel changes it. Outside parameter changes set pending flags, which
 * handleAsyncUpdate works off as rebuild, value sync, then fit and layout. SetDuration, SetLevel
 * and SetCurve write deferred inside a gesture that HideMessage ends, while point and loop edits
 * go to the envelopes under their locks. Reads come from the first envelope behind a proxy, writes
 * reach all of them.
 */
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeStepShape.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeView.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewHandle.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewSegment.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewText.h"
#include "Vyr/UI/EnvelopeEditor/SimplifyPolyline.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
const MultiPointEnvelope::ParameterIds& StepIds()
{
    return MultiPointEnvelope::GetParameterIds();
}

ParameterId StepTimeId(int index)
{
    return StepIds().stepTime[static_cast<std::size_t>(index)];
}
ParameterId StepLevelId(int index)
{
    return StepIds().stepLevel[static_cast<std::size_t>(index)];
}
ParameterId StepCurveId(int index)
{
    return StepIds().stepCurve[static_cast<std::size_t>(index)];
}

bool ReadBool(const Element& element, ParameterId id)
{
    // An element without this bool parameter reads as false.
    return element.GetParameterInfo<bool>(id) != nullptr && element.GetParameter<bool>(id);
}

/** The time-grid step nearest to ten pixels' worth of time: c, with k = 1 when c covers them, else 5. */
double TimeGridBase(double secondsPerPixel, int& multiple)
{
    // At 0.002 s per pixel b is 0.02 and c is 0.01, too small, so lines fall every 5 x 0.01 = 0.05
    // s. At 0.005 b is 0.05 and c is 0.1, which covers it alone. The logarithm needs a positive
    // scale, which the callers check first.
    const double b = 10.0 * secondsPerPixel;
    const double c = std::pow(10.0, std::floor(std::log10(b) + 0.5));
    multiple = c >= b ? 1 : 5;
    return c;
}

/** Lays out nothing narrower than one usable pixel. */
bool HasUsableWidth(int width, int margin)
{
    // With a margin of 3, a width of 7 leaves one pixel and 6 leaves none.
    return width - 2 * margin >= 1;
}

/** Holds the content's asynchronous menu result while it lives. */
class MultiEnvelopeViewContentCallback : public juce::ModalComponentManager::Callback
{
  public:
    explicit MultiEnvelopeViewContentCallback(MultiEnvelopeViewContent& content) : target(&content) {}
    void modalStateFinished(int result) override
    {
        // A result of 0 means the menu was dismissed. The pointer turns null if the content was
        // deleted while the menu was open.
        if (result > 0 && target != nullptr)
            target->HandleMenuResult(result);
    }

  private:
    juce::Component::SafePointer<MultiEnvelopeViewContent> target;
};
} // namespace

MultiEnvelopeViewContent::MultiEnvelopeViewContent(MultiEnvelopeView* view, EngineProxy& proxy,
                                                   const String& path)
    : SimpleElementView(proxy), parentView(view), engineProxy(&proxy)
{
    SetPath(path);
}

MultiEnvelopeViewContent::~MultiEnvelopeViewContent()
{
    // Ends open gestures while the element can still be reached, so it comes before the
    // disconnect.
    HideMessage();
    DisconnectAll();
    removeAllChildren();
}

// ---- Binding ---------------------------------------------------------------------------------------------

MultiPointEnvelope* MultiEnvelopeViewContent::ReadEnvelope() const
{
    Element* element = GetElement();
    if (element == nullptr)
        return nullptr;
    if (auto* envelope = dynamic_cast<MultiPointEnvelope*>(element))
        return envelope;
    // A proxy is read through its first target alone; if that is no multi-point envelope the
    // result is null, even when a later target is one.
    if (auto* proxy = dynamic_cast<ElementProxy*>(element); proxy != nullptr && !proxy->GetTargets().empty())
        return dynamic_cast<MultiPointEnvelope*>(*proxy->GetTargets().begin());
    return nullptr;
}

std::vector<MultiPointEnvelope*> MultiEnvelopeViewContent::Envelopes() const
{
    std::vector<MultiPointEnvelope*> result;
    Element* element = GetElement();
    // A null element passes both casts as null and gives an empty list, so callers can loop
    // without a check.
    if (auto* envelope = dynamic_cast<MultiPointEnvelope*>(element))
        result.push_back(envelope);
    else if (auto* proxy = dynamic_cast<ElementProxy*>(element))
        for (Element* target : proxy->GetTargets())
            if (auto* match = dynamic_cast<MultiPointEnvelope*>(target))
                result.push_back(match);
    return result;
}

void MultiEnvelopeViewContent::ElementChanged(const ElementChange& change)
{
    // The old element's signals go before the base class takes the change, so none arrives while
    // the steps are being replaced.
    DisconnectAll();
    SimpleElementView::ElementChanged(change);
    steps.clear();
    segments.clear();
    handles.clear();
    removeAllChildren();
    freeMode = ahdMode = dahdsrMode = false;

    if (MultiPointEnvelope* envelope = ReadEnvelope())
    {
        // Set before Rebuild, which then fits the new envelope to the viewport.
        fitPending = true;
        const String& type = envelope->GetTypeName().Get();
        dahdsrMode = type == String("DAHDSR");
        ahdMode = type == String("AHD");
        // Free mode is whatever is neither of the two fixed types; it permits adding points,
        // drawing lines and editing the loop.
        freeMode = !dahdsrMode && !ahdMode;
        envelope->GetSignals().ParameterChanged.Connect(this, &MultiEnvelopeViewContent::OnParameterChanged);
        envelope->PointsChanged.Connect(this, &MultiEnvelopeViewContent::OnPointsChanged);
        envelope->LoopChanged.Connect(this, &MultiEnvelopeViewContent::OnLoopChanged);
        envelope->Loaded.Connect(this, &MultiEnvelopeViewContent::OnStateLoaded);
        envelope->GetSignals().PropertyChanged.Connect(this, &MultiEnvelopeViewContent::OnPropertyChanged);
        // Rebuild lays out and repaints, so the beat and bipolar flags must be current by then.
        ReadModes();
        secondsPerPixel.reset();
        Rebuild();
    }

    gridResolution.reset();
    snapToGrid.reset();
    // Play positions are taken from every envelope, unlike the signals above, which come from the
    // first. Stored grid settings go through the same handler as later changes, and the last
    // envelope that has a property decides.
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        envelope->PositionChanged.Connect(this, &MultiEnvelopeViewContent::OnPositionChanged);
        for (const char* name : {"GridResolution", "SnapToGrid"})
            if (envelope->HasProperty(String(name)))
                OnPropertyChanged(String(name), envelope->GetProperty(String(name)));
    }
    setTooltip(freeMode ? "Double click/shift+click to add point, Alt + mouse drag to draw poly line. More "
                          "options in right click menu"
                        : "");
    repaint();
}

void MultiEnvelopeViewContent::ReadModes()
{
    if (MultiPointEnvelope* envelope = ReadEnvelope())
    {
        beatMode = ReadBool(*envelope, ProcessingElement::GetSyncToHostId());
        bipolar = ReadBool(*envelope, StepIds().bipolar);
    }
}

void MultiEnvelopeViewContent::OnPropertyChanged(const String& name, const ElementProperty& property)
{
    if (name == String("GridResolution"))
    {
        // A value that can't be read becomes -1 and, like one past the table, clears the
        // resolution, so it is never used as an index out of range.
        const int value = property.GetInt(-1);
        if (value >= 0 && value < kTempoDivisionCount)
            gridResolution = value;
        else
            gridResolution.reset();
        repaint();
    }
    else if (name == String("SnapToGrid"))
    {
        // Unset or empty text leaves the setting unset rather than false, and SaveGridSettings
        // keeps that difference when it writes.
        if (property.IsSet() && !property.GetText()->IsEmpty())
            snapToGrid = property.GetBool(false);
        else
            snapToGrid.reset();
    }
}

void MultiEnvelopeViewContent::OnParameterChanged(const Element&, unsigned int id)
{
    // The content's own writes change nothing it does not already show; a deferred write is read back
    // only once the engine applied it, so reading it now would undo the edit on screen.
    if (writing)
        return;
    MultiPointEnvelope* envelope = ReadEnvelope();
    if (envelope == nullptr)
        return;
    if (id == ProcessingElement::GetSyncToHostId())
    {
        beatMode = ReadBool(*envelope, id);
        repaintPending = true;
    }
    else if (id == StepIds().bipolar)
    {
        bipolar = ReadBool(*envelope, id);
        // Level positions depend on the bipolar flag, so the segments and handles are made anew,
        // not just repainted.
        repaintPending = rebuildPending = true;
    }
    // A parameter change from outside, whichever it is, refits the view and so gives up the user's
    // zoom. The asynchronous update merges a burst of changes into one pass.
    fitPending = true;
    triggerAsyncUpdate();
}

void MultiEnvelopeViewContent::OnLoopChanged()
{
    CopyLoop();
    repaint();
}

void MultiEnvelopeViewContent::OnStateLoaded()
{
    fitPending = true;
    Rebuild();
}

void MultiEnvelopeViewContent::OnPositionChanged(const MultiPointEnvelope*, CheckedValue<double> position)
{
    // An invalid position removes the play marker.
    if (position.valid)
        playPosition = position.value;
    else
        playPosition.reset();
    // The timer is not restarted while it runs, so a steady stream of positions can't push the
    // repaint back; it limits them to about one per 20 ms.
    if (!isTimerRunning())
        startTimer(20);
}

void MultiEnvelopeViewContent::timerCallback()
{
    // Works as a single shot; the next position starts it again.
    stopTimer();
    repaint();
}

void MultiEnvelopeViewContent::handleAsyncUpdate()
{
    // Rebuilding comes first because SyncFromElement walks the local steps and their segments,
    // which must match in number. The flag is cleared before the call, so a request made during it
    // is kept.
    if (rebuildPending)
    {
        rebuildPending = false;
        Rebuild();
    }
    SyncFromElement();
    RefreshLoopAndLayout();
}

void MultiEnvelopeViewContent::CopyLoop()
{
    MultiPointEnvelope* envelope = ReadEnvelope();
    loopStart.reset();
    loopEnd.reset();
    if (envelope == nullptr)
        return;
    // A negative index names no step and is kept as no loop point, which also makes the unsigned
    // conversion valid.
    if (auto start = envelope->GetLoopStart(); start && *start >= 0)
        loopStart = static_cast<std::uint32_t>(*start);
    if (auto end = envelope->GetLoopEnd(); end && *end >= 0)
        loopEnd = static_cast<std::uint32_t>(*end);
}

void MultiEnvelopeViewContent::SyncFromElement()
{
    MultiPointEnvelope* envelope = ReadEnvelope();
    if (envelope == nullptr)
        return;
    ReadModes();
    // Marks the content as writing, so parameter signals raised meanwhile are ignored.
    const ScopedWriting guard(*this);
    for (int i = 0; i < GetNumSteps(); ++i)
    {
        Step& step = steps[static_cast<std::size_t>(i)];
        const float duration = envelope->GetParameter<float>(StepTimeId(i));
        const float level = envelope->GetParameter<float>(StepLevelId(i));
        const float curve = envelope->GetParameter<float>(StepCurveId(i));
        // Unchanged values are skipped, so an update that alters one curve redraws one segment and
        // causes no size change.
        if (duration != step.duration)
        {
            step.duration = duration;
            UpdateSize();
        }
        if (level != step.level)
        {
            step.level = level;
            InvalidateLevelViews(i);
        }
        if (curve != step.curve)
        {
            step.curve = curve;
            segments[static_cast<std::size_t>(i)]->InvalidatePath();
        }
    }
}

void MultiEnvelopeViewContent::FitToViewport()
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    // Without a viewport the flag stays set, and the fit happens on a later call.
    if (viewport == nullptr || !fitPending)
        return;
    // Clearing the scale makes resized compute it from the new width.
    secondsPerPixel.reset();
    const juce::Rectangle<int> fitted(0, 0, viewport->getWidth(), viewport->getHeight());
    // setBounds calls resized when the size changes; with equal bounds it has to be called by hand
    // or the scale would stay unset.
    if (getBounds() == fitted)
        resized();
    else
        setBounds(fitted);
    fitPending = false;
}

void MultiEnvelopeViewContent::RefreshLoopAndLayout()
{
    CopyLoop();
    FitToViewport();
    // Needed even when no fit was pending, since step durations may have changed at the same size.
    resized();
    if (repaintPending)
    {
        repaintPending = false;
        repaint();
    }
}

void MultiEnvelopeViewContent::Rebuild()
{
    steps.clear();
    segments.clear();
    handles.clear();
    removeAllChildren();
    CopyLoop();
    if (MultiPointEnvelope* envelope = ReadEnvelope())
    {
        // The count is held to the element's maximum, as the index selects the parameter ids of
        // the step.
        const int count = std::min<int>(envelope->GetNumPoints(), MultiPointEnvelope::kMaxPoints);
        for (int i = 0; i < count; ++i)
        {
            Step step;
            step.duration = envelope->GetParameter<float>(StepTimeId(i));
            step.level = envelope->GetParameter<float>(StepLevelId(i));
            step.curve = envelope->GetParameter<float>(StepCurveId(i));
            // The fixed types lock steps by position: AHD allows no level edits and curves on
            // steps 0 and 2, DAHDSR the level of step 3 and the curves of steps 1, 3 and 4. Free
            // envelopes keep the defaults of Step.
            if (ahdMode)
            {
                step.levelEditable = false;
                step.curveEditable = i == 0 || i == 2;
            }
            else if (dahdsrMode)
            {
                step.levelEditable = i == 3;
                step.curveEditable = i == 1 || i == 3 || i == 4;
            }
            steps.push_back(step);
        }
    }
    for (int i = 0; i < GetNumSteps(); ++i)
    {
        segments.push_back(std::make_shared<MultiEnvelopeViewSegment>(i));
        addAndMakeVisible(*segments.back());
    }
    // A second loop, so that all handles lie above all segments; a later child is in front and
    // gets the mouse first where they overlap.
    for (int i = 0; i < GetNumSteps(); ++i)
    {
        handles.push_back(std::make_shared<MultiEnvelopeViewHandle>(i));
        addAndMakeVisible(*handles.back());
    }
    FitToViewport();
    resized();
    repaint();
}

// ---- Geometry --------------------------------------------------------------------------------------------

float MultiEnvelopeViewContent::TotalDuration() const
{
    float total = 0.0f;
    for (const Step& step : steps)
        total += step.duration;
    return total;
}

void MultiEnvelopeViewContent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (width < 1 || height < 1)
        return;
    // The margin stays at 3 pixels until the height reaches about 400.
    margin = std::max(3, static_cast<int>(static_cast<float>(height) * 0.01f));
    if (!HasUsableWidth(width, margin))
        return;
    // Computed just when unset, so a zoom survives later layouts. The minimum total keeps the
    // scale above zero for an envelope without length.
    if (!secondsPerPixel)
        secondsPerPixel = std::max(TotalDuration(), kMinimumTotal) / static_cast<float>(width - 2 * margin);
    double x0 = margin;
    for (int i = 0; i < GetNumSteps(); ++i)
    {
        // The unrounded edge is carried on, so rounding errors don't add up, and neighbours share
        // the same rounded edge. In a 400 x 120 view with 2 s in total, a first step of 1 s runs
        // from 3 to 3 + 197 = 200.
        const double x1 = x0 + steps[static_cast<std::size_t>(i)].duration / *secondsPerPixel;
        const int r0 = static_cast<int>(std::floor(x0 + 0.5));
        const int r1 = static_cast<int>(std::floor(x1 + 0.5));
        // The segment reaches one margin past both ends: edges 3 and 200 give x 0 and width 203.
        // Painting relies on this when it takes a step's end as the right edge less the margin.
        segments[static_cast<std::size_t>(i)]->setBounds(r0 - margin, 0, r1 - r0 + 2 * margin, height);
        // Centred on the step's end: for an end at 200 and a margin of 3 it covers 194 to 206.
        handles[static_cast<std::size_t>(i)]->setBounds(r1 - 2 * margin, 0, 4 * margin, height);
        x0 = x1;
    }
}

void MultiEnvelopeViewContent::SetViewSize(int width, int height)
{
    // This is the fit: a later rebuild (of an envelope emptied on the way to new points) must not fit again.
    fitPending = false;
    secondsPerPixel.reset();
    const juce::Rectangle<int> bounds(0, 0, width, height);
    // Equal bounds would not trigger resized, and the cleared scale would not be computed.
    if (getBounds() == bounds)
        resized();
    else
        setBounds(bounds);
}

void MultiEnvelopeViewContent::UpdateSize()
{
    // Before the first layout there is no scale to measure with.
    if (!secondsPerPixel)
        return;
    // 4 s at 0.01 s per pixel need 400 pixels and two margins, 406 in all. A viewport 400 wide
    // then scrolls, and the height below gives up the scroll bar's thickness.
    const int needed = static_cast<int>(std::floor(TotalDuration() / *secondsPerPixel + 0.5f)) + 2 * margin;
    int width = needed;
    int height = getHeight();
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // Never narrower than the viewport, so the grid and the mouse area fill it past a short
        // envelope.
        width = std::max(viewport->getWidth(), needed);
        height = viewport->getHeight();
        if (needed > viewport->getWidth())
            height = std::max(0, height - viewport->getScrollBarThickness());
    }
    if (getWidth() == width && getHeight() == height)
        resized();
    else
        setSize(width, height);
}

float MultiEnvelopeViewContent::LevelToY(float level) const
{
    // Bipolar levels are first brought to 0 to 1. At height 120 and margin 3, bipolar level 0
    // gives 3 + 0.5 x 114 = 60, and level 1 gives 3.
    const float v = bipolar ? level * 0.5f + 0.5f : level;
    return static_cast<float>(margin) + (1.0f - v) * static_cast<float>(getHeight() - 2 * margin);
}

float MultiEnvelopeViewContent::TimeAtX(float x) const
{
    // Positions left of the margin count as time 0.
    return std::max(0.0f, (x - static_cast<float>(margin)) * GetSecondsPerPixel());
}

float MultiEnvelopeViewContent::LevelAtY(float y) const
{
    const float usable = static_cast<float>(std::max(1, getHeight() - 2 * margin));
    // Inverse of LevelToY: y 60 at height 120 gives 0.5, or 0 when bipolar. Positions in the
    // margins are held to the end of the range.
    const float level = std::clamp((static_cast<float>(margin) - y) / usable + 1.0f, 0.0f, 1.0f);
    return bipolar ? level * 2.0f - 1.0f : level;
}

float MultiEnvelopeViewContent::Snap(float time) const
{
    if (!snapToGrid.value_or(false))
        return time;
    double step = 0.0;
    // Without a chosen resolution beats snap to quarters: 1.1 becomes 1.0.
    if (beatMode)
        step = gridResolution ? TempoDivisionBeats[static_cast<std::size_t>(*gridResolution)] : 0.25f;
    else
    {
        if (!(GetSecondsPerPixel() > 0.0f))
            return time;
        int multiple = 1;
        // The same spacing PaintGrid uses for its time lines, so a snapped time falls on a drawn
        // line.
        step = TimeGridBase(GetSecondsPerPixel(), multiple) * multiple;
    }
    return static_cast<float>(std::floor(time / step + 0.5) * step);
}

// ---- Reads -----------------------------------------------------------------------------------------------

float MultiEnvelopeViewContent::GetLevel(int index) const
{
    // An index out of range reads as 0, so a caller may ask for the step before the first one.
    return index >= 0 && index < GetNumSteps() ? GetStep(index).level : 0.0f;
}

float MultiEnvelopeViewContent::GetCurve(int index) const
{
    return index >= 0 && index < GetNumSteps() ? GetStep(index).curve : 0.0f;
}

float MultiEnvelopeViewContent::GetDuration(int index) const
{
    return index >= 0 && index < GetNumSteps() ? GetStep(index).duration : 0.0f;
}

float MultiEnvelopeViewContent::GetPointTime(int index) const
{
    // Sums the durations up to and including the step: with 1, 2 and 1, index 1 gives 3. The last
    // point and anything beyond it report the largest float instead of a time.
    if (index < 0)
        return 0.0f;
    if (index >= GetNumSteps() - 1)
        return std::numeric_limits<float>::max();
    float time = 0.0f;
    for (int i = 0; i <= index; ++i)
        time += GetStep(i).duration;
    return time;
}

bool MultiEnvelopeViewContent::IsLoopStart(int index) const
{
    return loopStart && index >= 0 && *loopStart == static_cast<std::uint32_t>(index);
}

bool MultiEnvelopeViewContent::IsLoopEnd(int index) const
{
    return loopEnd && index >= 0 && *loopEnd == static_cast<std::uint32_t>(index);
}

bool MultiEnvelopeViewContent::HasLoop() const
{
    // Asks the envelope, not the local copies, so the answer holds even before CopyLoop has run.
    MultiPointEnvelope* envelope = ReadEnvelope();
    return envelope != nullptr && envelope->HasLoop();
}

MultiEnvelopeViewSegment* MultiEnvelopeViewContent::GetSegment(int index) const
{
    // Checked against the components, not the steps: during an edit a step can exist before its
    // segment does, and callers must handle null.
    return index >= 0 && index < static_cast<int>(segments.size())
               ? segments[static_cast<std::size_t>(index)].get()
               : nullptr;
}

MultiEnvelopeViewHandle* MultiEnvelopeViewContent::GetHandle(int index) const
{
    return index >= 0 && index < static_cast<int>(handles.size())
               ? handles[static_cast<std::size_t>(index)].get()
               : nullptr;
}

// ---- Edits -----------------------------------------------------------------------------------------------

void MultiEnvelopeViewContent::Write(ParameterId id, float value)
{
    Element* element = GetElement();
    if (element == nullptr)
        return;
    const ParameterId resolved = element->ResolveParameterId(id);
    // A parameter's gesture begins with its first write and stays open over the following ones.
    // HideMessage must be called after an edit, or the gesture never ends.
    if (std::find(touchedParameters.begin(), touchedParameters.end(), resolved) == touchedParameters.end())
    {
        engineProxy->ParameterGestureBegin.Emit(*element, resolved);
        touchedParameters.push_back(resolved);
    }
    // The write is deferred, so the element may still hold the old value when its signal arrives;
    // the guard keeps that from starting a refit in the middle of an edit.
    const ScopedWriting guard(*this);
    element->SetParameterDeferred(id, value, true);
}

void MultiEnvelopeViewContent::ShowValue(const String& text)
{
    if (parentView != nullptr)
        parentView->SetMessage(text, true);
}

void MultiEnvelopeViewContent::HideMessage()
{
    if (parentView != nullptr)
        parentView->SetMessage(String(""), false);
    Element* element = GetElement();
    std::vector<ParameterId> ended;
    // The list is emptied before the signals go out, so a nested call can't end the same gesture
    // twice. It is emptied even when the element is gone.
    ended.swap(touchedParameters);
    if (element != nullptr)
        for (ParameterId id : ended)
            engineProxy->ParameterGestureEnd.Emit(*element, id);
}

void MultiEnvelopeViewContent::InvalidateLevelViews(int index)
{
    // A level is the end of its own segment and the start of the next, so both paths change along
    // with the handle.
    if (auto* segment = GetSegment(index))
        segment->InvalidatePath();
    if (auto* handle = GetHandle(index))
        handle->UpdateShape();
    if (auto* next = GetSegment(index + 1))
        next->InvalidatePath();
}

void MultiEnvelopeViewContent::SetDuration(int index, bool write, bool showValue, float duration)
{
    if (index < 0 || index >= GetNumSteps())
        return;
    Step& step = steps[static_cast<std::size_t>(index)];
    // The local copy is updated first and shown at once; with write false the edit stops there and
    // the element is untouched.
    if (step.duration != duration)
    {
        step.duration = duration;
        UpdateSize();
    }
    if (!write)
        return;
    Write(StepTimeId(index), duration);
    if (showValue)
        ShowValue(MultiEnvelopeViewText::FormatDuration(duration, beatMode));
}

void MultiEnvelopeViewContent::SetLevel(int index, bool write, float level)
{
    if (index < 0 || index >= GetNumSteps())
        return;
    Step& step = steps[static_cast<std::size_t>(index)];
    if (step.level != level)
    {
        step.level = level;
        InvalidateLevelViews(index);
    }
    if (!write)
        return;
    Write(StepLevelId(index), level);
    // The partner is written through Write as well, so it gets a gesture of its own.
    if (loopStart && loopEnd && (IsLoopStart(index) || IsLoopEnd(index)))
    {
        // Loop start and end share their level, so that the loop joins without a jump.
        const int other = static_cast<int>(IsLoopStart(index) ? *loopEnd : *loopStart);
        // A loop that starts and ends on the same step has no partner to update.
        if (other != index && other < GetNumSteps())
        {
            steps[static_cast<std::size_t>(other)].level = level;
            InvalidateLevelViews(other);
            Write(StepLevelId(other), level);
        }
    }
    ShowValue(MultiEnvelopeViewText::FormatPercent(level));
}

void MultiEnvelopeViewContent::SetCurve(int index, bool write, float curve)
{
    if (index < 0 || index >= GetNumSteps())
        return;
    Step& step = steps[static_cast<std::size_t>(index)];
    if (step.curve != curve)
    {
        step.curve = curve;
        // The curve bends this segment alone, so neither the handle nor the next segment changes.
        segments[static_cast<std::size_t>(index)]->InvalidatePath();
    }
    if (!write)
        return;
    Write(StepCurveId(index), curve);
    ShowValue(MultiEnvelopeViewText::FormatPercent(curve));
}

void MultiEnvelopeViewContent::InsertPoint(int index, float time, float level)
{
    if (GetNumSteps() >= kMaxEditorSteps || index < 0 || index >= GetNumSteps())
        return;
    const float duration = GetDuration(index);
    // Written as a negation so that NaN is refused too. A point exactly on the step's end is also
    // refused, which keeps the remainder longer than zero.
    if (!(time < duration))
        return;
    const ScopedWriting guard(*this);
    const float curve = GetCurve(index);
    // The step is split: 2 s cut at 0.5 become a new step of 0.5 at this index and the old one,
    // now 1.5, after it. Both halves keep the old curve.
    steps[static_cast<std::size_t>(index)].duration = duration - time;
    steps.insert(steps.begin() + index, Step{time, level, curve, true, true});
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        // Shortened before the insertion, while the old step still has this index; afterwards the
        // same id would belong to the new step.
        envelope->SetParameter(StepTimeId(index), duration - time);
        envelope->InsertPoint(index, time, level, curve);
    }
    SyncFromElement();
    RefreshLoopAndLayout();
}

void MultiEnvelopeViewContent::AppendPoint(float time, float level)
{
    // Refused here as well as by the click: an envelope imported to the element's 128 steps would otherwise
    // gain a step in the editor that the element refuses.
    if (GetNumSteps() >= kMaxEditorSteps)
        return;
    const ScopedWriting guard(*this);
    // The time is the new step's own duration, counted from the end of the envelope.
    steps.push_back(Step{time, level, 0.0f, true, true});
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        envelope->AddPoint(time, level, 0.0f);
    }
    RefreshLoopAndLayout();
}

void MultiEnvelopeViewContent::RemovePoint(int index, bool merge)
{
    // At least one step has to remain.
    if (GetNumSteps() < 2 || index < 0 || index >= GetNumSteps())
        return;
    const ScopedWriting guard(*this);
    // The merged duration is set at once under the lock: a deferred write would land on the step that moves
    // into that index when the point goes.
    if (merge && index + 1 < GetNumSteps())
    {
        // The next step takes over the removed one's time, 1 s and 2 s becoming 3 s, so later
        // points stay where they are. Without merging they move earlier.
        steps[static_cast<std::size_t>(index + 1)].duration = GetDuration(index) + GetDuration(index + 1);
        UpdateSize();
    }
    steps.erase(steps.begin() + index);
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        // The local step is already erased, so the merged duration is found at index, while the
        // envelope still has that step at index + 1.
        if (merge && index + 1 <= envelope->GetNumPoints() - 1)
            envelope->SetParameter(StepTimeId(index + 1), GetDuration(index));
        envelope->RemovePoint(index);
    }
    RefreshLoopAndLayout();
}

void MultiEnvelopeViewContent::SetLoopStart(int index)
{
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        envelope->SetLoopStart(index);
    }
}

void MultiEnvelopeViewContent::SetLoopEnd(int index)
{
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        // Read before the loop end moves and passed back, so the release step follows to the one
        // after the end without being switched on or off.
        const bool releaseOn = envelope->GetReleaseStep().has_value();
        envelope->SetLoopEnd(index);
        envelope->SetReleaseStep(index + 1, releaseOn);
    }
}

// ---- Mouse -----------------------------------------------------------------------------------------------

void MultiEnvelopeViewContent::AddPointAt(const juce::MouseEvent& event)
{
    if (IsPopupMenuClick(event.mods) || !freeMode || GetNumSteps() >= kMaxEditorSteps ||
        !(GetSecondsPerPixel() > 0.0f))
        return;
    const int x = event.x;
    double x0 = margin;
    double before = 0.0;
    int hit = -1;
    // A click in the left margin counts as one on the first step.
    if (x < margin && GetNumSteps() > 0)
        hit = 0;
    for (int i = 0; hit < 0 && i < GetNumSteps(); ++i)
    {
        const double x1 = x0 + GetDuration(i) / GetSecondsPerPixel();
        // Compares the rounded edges used by the layout. Both ends are included, and the search
        // stops at the first match, so a click on a shared edge goes to the earlier step.
        if (std::floor(x0 + 0.5) <= x && x <= std::floor(x1 + 0.5))
            hit = i;
        else
            before += GetDuration(i);
        x0 = x1;
    }
    const float time = Snap(TimeAtX(static_cast<float>(x)));
    const float level = LevelAtY(static_cast<float>(event.y));
    if (hit >= 0)
    {
        const double offset = time - before;
        // Snapping can carry the time out of the step that was hit. In a step from 1.0 to 1.9 with
        // quarter-beat snapping, a click at 1.88 snaps to 2.0, an offset of 1.0 against a length
        // of 0.9, and adds nothing.
        if (offset >= 0.0 && offset <= GetDuration(hit))
            InsertPoint(hit, static_cast<float>(offset), level);
        return;
    }
    const double offset = time - TotalDuration();
    // A click past the end that snaps back before it is dropped.
    if (offset >= 0.0)
        AppendPoint(static_cast<float>(offset), level);
}

void MultiEnvelopeViewContent::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isAltDown() && freeMode)
    {
        polyLine.clear();
        // Keyed by x, so the line stays sorted in time whichever way the mouse moves, and passing
        // an x again replaces its y.
        polyLine[static_cast<float>(event.x)] = static_cast<float>(event.y);
        repaint();
    }
    else if (event.mods.isShiftDown())
    {
        BeginPointClick();
        AddPointAt(event);
        EndPointClick();
    }
    else if (IsPopupMenuClick(event.mods))
        ShowContextMenu(event);
}

void MultiEnvelopeViewContent::mouseDrag(const juce::MouseEvent& event)
{
    if (event.mods.isAltDown() && freeMode)
    {
        polyLine[static_cast<float>(event.x)] = static_cast<float>(event.y);
        repaint();
    }
}

void MultiEnvelopeViewContent::mouseUp(const juce::MouseEvent& event)
{
    if (event.mods.isAltDown() && freeMode)
    {
        polyLine[static_cast<float>(event.x)] = static_cast<float>(event.y);
        // Two entries mean two different x positions; a click without sideways movement leaves the
        // envelope alone.
        if (polyLine.size() >= 2)
            CommitPolyLine();
    }
    // Cleared in either case, so letting go of Alt before the button discards the line.
    polyLine.clear();
    repaint();
}

void MultiEnvelopeViewContent::mouseDoubleClick(const juce::MouseEvent& event)
{
    BeginPointClick();
    AddPointAt(event);
    EndPointClick();
}

void MultiEnvelopeViewContent::CommitPolyLine()
{
    std::vector<PolylinePoint> drawn;
    for (const auto& [x, y] : polyLine)
        drawn.push_back({TimeAtX(x), LevelAtY(y)});
    const std::vector<PolylinePoint> simplified = SimplifyPolyline(drawn, -1, 0.01f);
    if (simplified.size() < 2)
        return;
    std::map<float, std::pair<float, float>> points;
    float time = 0.0f;
    for (int i = 0; i < GetNumSteps(); ++i)
    {
        time += GetDuration(i);
        // Existing points survive outside the drawn span. With points at 1, 2, 3 and 4 and a line
        // from 1.5 to 3.2, those at 1 and 4 stay.
        if (time < simplified.front().x || time > simplified.back().x)
            points[time] = {GetLevel(i), GetCurve(i)};
    }
    for (const PolylinePoint& point : simplified)
        points[point.x] = {point.y, 0.0f};
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        // Held from clearing to the last point, so nobody else taking the lock finds a half-filled
        // envelope.
        const ScopedRecursiveLock lock(envelope->GetLock());
        envelope->ClearPoints();
        float previous = 0.0f;
        for (const auto& [at, value] : points)
        {
            // The map holds absolute times while the envelope takes durations: 1.0 followed by 1.5
            // adds a step of 0.5. The first refused point ends the list.
            if (!envelope->AddPoint(at - previous, value.first, value.second))
                break;
            previous = at;
        }
    }
    Rebuild();
}

void MultiEnvelopeViewContent::mouseWheelMove(const juce::MouseEvent& event,
                                              const juce::MouseWheelDetails& wheel)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const double viewWidth = viewport != nullptr ? viewport->getWidth() : getWidth();
    if (viewWidth < 1.0 || !(GetSecondsPerPixel() > 0.0f))
        return;
    const double total = std::max(TotalDuration(), kMinimumTotal);
    const double oldZoom = GetSecondsPerPixel();
    // A wheel delta of 1 doubles the drawn width and -1 halves it. The limits are a twentieth of
    // the view and 200 times it, 20 to 80000 pixels for a view of 400.
    const double drawn = std::clamp(std::pow(2.0, static_cast<double>(wheel.deltaY)) * total / oldZoom,
                                    0.05 * viewWidth, 200.0 * viewWidth);
    secondsPerPixel = static_cast<float>(total / drawn);
    UpdateSize();
    const double mouseX =
        viewport != nullptr ? viewport->getLocalPoint(this, event.position).x : event.position.x;
    const double contentX = getX();
    int newX = 0;
    // Keeps the time under the mouse in place: with the content at 0, the mouse at 100 and the
    // scale halved, the new x is 2 x -100 + 100 = -100. The minimum stops a gap on the left, and
    // content narrower than the view goes to 0.
    if (drawn >= viewWidth)
        newX = std::min(0, static_cast<int>(oldZoom * (contentX - mouseX) / *secondsPerPixel + mouseX));
    setTopLeftPosition(newX, 0);
    repaint();
}

// ---- Menu ------------------------------------------------------------------------------------------------

juce::PopupMenu MultiEnvelopeViewContent::BuildContextMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(kZoomToFit, "Zoom to Fit");
    menu.addSeparator();
    menu.addItem(kRelativeSegmentMode, "Relative Segment Mode", true, relativeSegmentMode == 1);
    const bool hasLoop = HasLoop();
    if (freeMode)
    {
        menu.addSeparator();
        menu.addItem(kLoop, hasLoop ? "Remove Loop" : "Add Loop");
        MultiPointEnvelope* envelope = ReadEnvelope();
        const bool released = envelope != nullptr && envelope->GetReleaseStep().has_value();
        // Ticked while there is no release step, and enabled only with a loop.
        menu.addItem(kReleaseLooped, "Release looped", hasLoop, !released);
    }
    menu.addItem(kSnapToGrid, "Snap to grid", true, snapToGrid.value_or(false));
    juce::PopupMenu grid;
    for (int division = kFirstMenuDivision; division < kTempoDivisionCount; ++division)
        grid.addItem(kFirstGridItem + division - kFirstMenuDivision,
                     juce::String::fromUTF8(TempoDivisionName(division).CStr()), true,
                     gridResolution && *gridResolution == division);
    // Divisions are fractions of a beat, so the submenu is disabled while times are in seconds.
    menu.addSubMenu("Grid", grid, beatMode);
    if (freeMode)
    {
        menu.addSeparator();
        menu.addItem(kComplexify, "Complexify");
    }
    return menu;
}

void MultiEnvelopeViewContent::ShowContextMenu(const juce::MouseEvent&)
{
    // The call returns at once; the choice arrives later through the callback, which ends in
    // HandleMenuResult.
    BuildContextMenu().showMenuAsync(
        juce::PopupMenu::Options()
            .withTargetComponent(this)
            .withTargetScreenArea(
                juce::Rectangle<int>(juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition()))
            .withStandardItemHeight(18),
        new MultiEnvelopeViewContentCallback(*this));
}

void MultiEnvelopeViewContent::HandleMenuResult(int id)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr)
        return;
    if (id == kZoomToFit)
    {
        fitPending = true;
        FitToViewport();
    }
    else if (id == kRelativeSegmentMode)
        relativeSegmentMode = relativeSegmentMode == 1 ? 0 : 1;
    else if (id == kLoop)
        ToggleLoop();
    else if (id == kReleaseLooped)
        ToggleReleaseLooped();
    else if (id == kSnapToGrid)
    {
        snapToGrid = !snapToGrid.value_or(false);
        SaveGridSettings();
    }
    else if (id == kComplexify)
        Complexify();
    else if (id >= kFirstGridItem && id < kFirstGridItem + kTempoDivisionCount - kFirstMenuDivision)
    {
        // Undoes the offset BuildContextMenu applied: the first grid item stands for
        // kFirstMenuDivision, the next for the one after it.
        gridResolution = id - kFirstGridItem + kFirstMenuDivision;
        SaveGridSettings();
        repaint();
    }
}

void MultiEnvelopeViewContent::ToggleLoop()
{
    // Read once before the loop. Changing the first envelope changes the answer, and the others
    // would then be toggled the opposite way.
    const bool hasLoop = HasLoop();
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        if (hasLoop)
            envelope->ClearLoopAndRelease();
        else
        {
            const std::int32_t count = envelope->GetNumPoints();
            // Five points give start 1, end 2 and release 3; a single point gives 1, 1 and 2.
            envelope->SetLoopStart(std::min(count, 1));
            envelope->SetLoopEnd(std::min(count, 2));
            envelope->SetReleaseStep(std::min(count, 2) + 1, true);
        }
    }
    Rebuild();
}

void MultiEnvelopeViewContent::ToggleReleaseLooped()
{
    MultiPointEnvelope* first = ReadEnvelope();
    if (first == nullptr)
        return;
    // The first envelope decides for all, so envelopes that differed end up in the same state.
    const bool enable = !first->GetReleaseStep().has_value();
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        const ScopedRecursiveLock lock(envelope->GetLock());
        // The release step comes directly after the loop end, or is 0 when there is no end.
        envelope->SetReleaseStep(envelope->GetLoopEnd().value_or(-1) + 1, enable);
    }
}

void MultiEnvelopeViewContent::SaveGridSettings()
{
    for (MultiPointEnvelope* envelope : Envelopes())
    {
        // An unset value is stored as an empty property, which OnPropertyChanged reads back as
        // unset.
        envelope->SetProperty(String("GridResolution"),
                              gridResolution ? ElementProperty(String("%1").Arg(*gridResolution), true)
                                             : ElementProperty());
        envelope->SetProperty(String("SnapToGrid"),
                              snapToGrid ? ElementProperty(String(*snapToGrid ? "1" : "0"), true)
                                         : ElementProperty());
    }
}

void MultiEnvelopeViewContent::Complexify()
{
    if (GetNumSteps() < 2 || !freeMode)
        return;
    // The total before any insertion; a silent envelope of zero length spreads nothing.
    const double total = TotalDuration();
    const auto draw = [this] { return static_cast<double>(random() >> 1); };
    // An insertion puts the new step at i and the old one at i + 1, so going on by 2 reaches the
    // next original step. Three steps are split at 1 and at 3 and become five; step 0 stays whole.
    for (int i = 1; i < GetNumSteps() && GetNumSteps() < kMaxEditorSteps; i += 2)
    {
        const double r1 = draw();
        const double r2 = draw();
        const double r3 = draw();
        // Draws below 2^31 put u between 0 and just under 1, gathered around the middle because
        // two are added, and v between -1 and just under 1.
        const double u = (r1 + r2) * std::ldexp(1.0, -32);
        const double v = r3 * std::ldexp(1.0, -30) - 1.0;
        const double duration = GetDuration(i);
        const double shape = MultiEnvelopeStepShape(GetLevel(i - 1), GetLevel(i), GetCurve(i), u);
        // The shift is in proportion to the step's share of the total: a step of a quarter of the
        // length moves its new point by 0.25 at most.
        const double spread = total > 0.0 ? v * duration / total : 0.0;
        const float level = static_cast<float>(std::clamp(shape + spread, 0.0, 1.0));
        InsertPoint(i, static_cast<float>(u * duration), level);
    }
}

// ---- Painting --------------------------------------------------------------------------------------------

void MultiEnvelopeViewContent::PaintGrid(juce::Graphics& g)
{
    const double spp = GetSecondsPerPixel();
    if (!(spp > 0.0) || !HasUsableWidth(getWidth(), margin))
        return;
    const juce::Colour colour = findColour(multiEnvelopeGridColourId);
    auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel());
    // Must come before the first label, since a change of font, colour or height drops the cached
    // images.
    gridLabels.SetStyle(look != nullptr ? look->GetDefaultFont(11.0f) : juce::Font(11.0f), colour,
                        getHeight());
    // The time across the whole usable width, not the envelope's length, so the grid goes on past
    // the last point.
    const double span = (getWidth() - 2 * margin) * spp;
    const auto line = [&](double time, float alpha, bool labelled, const String& label)
    {
        const double x = time / spp + margin;
        if (labelled)
            gridLabels.Draw(g, juce::String::fromUTF8(label.CStr()), static_cast<int>(x + 3.0), getHeight());
        g.setColour(colour.withAlpha(alpha));
        // The same pixels as drawVerticalLine, through the whole-pixel fill, which is cheaper.
        g.fillRect(static_cast<int>(x), 0, 1, getHeight());
    };
    // Past this many lines the grid is one smear; a pathological zoom must not stall the paint.
    constexpr long kMaxLines = 20000;
    if (beatMode)
    {
        double s = 0.0;
        long every = 1;
        long bar = 1;
        long beat = 1;
        if (gridResolution)
        {
            s = TempoDivisionBeats[static_cast<std::size_t>(*gridResolution)];
            // A division of 0.25 beats gives a label every 4 lines and a bar every 16. Long
            // divisions would round to 0, and the minimum of 1 keeps the remainders below defined.
            every = std::max(1L, static_cast<long>(std::floor(1.0 / s + 0.5)));
            bar = std::max(1L, static_cast<long>(std::floor(4.0 / s + 0.5)));
        }
        else
        {
            const double b = 10.0 * spp;
            // Lines per beat by zoom, aiming at ten pixels: at 0.01 beats per pixel b is 0.1, so n
            // is 8 and lines are 0.125 apart.
            const long n = b <= 0.0625 ? 16 : b <= 0.125 ? 8 : b <= 0.25 ? 4 : b <= 0.5 ? 2 : 1;
            s = 1.0 / static_cast<double>(n);
            every = n / 4 >= 2 ? n / 4 : 1;
            // Doubles the label distance until labels are 40 pixels apart. In that example it goes
            // from 2 to 4 lines, half a beat or 50 pixels.
            while (static_cast<double>(every) * s < 40.0 * spp && every < kMaxLines)
                every *= 2;
            bar = 4 * n;
            beat = n;
        }
        const long count = std::min(kMaxLines, static_cast<long>(std::floor(span / s + 0.5)));
        for (long i = 0; i <= count; ++i)
        {
            const bool labelled = i % every == 0;
            float alpha = 0.1f;
            // Bars are tested first, because a bar line is also a beat line and would get the
            // weaker shade.
            if (i % bar == 0)
                alpha = 0.5f;
            else if (gridResolution ? labelled : i % beat == 0)
                alpha = 0.25f;
            const double time = static_cast<double>(i) * s;
            line(time, alpha, labelled, labelled ? MultiEnvelopeViewText::FormatBeatLabel(time) : String());
        }
    }
    else
    {
        int k = 1;
        const double c = TimeGridBase(spp, k);
        // The index counts units of c but advances by k, so the cap is multiplied by k to limit
        // the lines drawn.
        const long last = std::min(kMaxLines * k, static_cast<long>(std::floor(span / c + 0.5)));
        const double pixels = c / spp;
        // At 0.002 s per pixel a unit is 5 pixels, so labels go on every tenth unit: 0.1 s or 50
        // pixels apart, with lines at each 25.
        const long labelEvery = pixels > 40.0 ? 1 : 2.0 * pixels > 40.0 ? 2 : 5.0 * pixels > 40.0 ? 5 : 10;
        for (long i = 0; i <= last; i += k)
        {
            const float alpha = i % 10 == 0 ? 0.5f : i % 5 == 0 ? 0.25f : 0.1f;
            const bool labelled = i % labelEvery == 0;
            const double time = static_cast<double>(i) * c;
            line(time, alpha, labelled,
                 labelled ? MultiEnvelopeViewText::FormatTimeLabel(time, spp, c) : String());
        }
    }
    // Half the height is where LevelToY puts level 0 in bipolar mode.
    if (bipolar)
    {
        g.setColour(colour.withAlpha(0.7f));
        g.drawLine(0.0f, getHeight() * 0.5f, static_cast<float>(getWidth()), getHeight() * 0.5f, 2.0f);
    }
}

void MultiEnvelopeViewContent::paint(juce::Graphics& g)
{
    PaintGrid(g);
    if (!polyLine.empty())
    {
        juce::Path path;
        path.startNewSubPath(polyLine.begin()->first, polyLine.begin()->second);
        for (const auto& [x, y] : polyLine)
            path.lineTo(x, y);
        g.setColour(findColour(multiEnvelopeLineColourId));
        g.strokePath(path, juce::PathStrokeType(1.0f));
    }
    const int count = static_cast<int>(segments.size());
    // The loop copy can name a step that has no segment, so both ends are checked before the
    // pointers are used.
    if (freeMode && loopStart && loopEnd && static_cast<int>(*loopStart) < count &&
        static_cast<int>(*loopEnd) < count)
    {
        const int startX = GetSegment(static_cast<int>(*loopStart))->getRight() - margin;
        const int endX = GetSegment(static_cast<int>(*loopEnd))->getRight() - margin;
        g.setColour(findColour(multiEnvelopeLoopRegionColourId));
        // A loop without width still gets a strip two margins wide around its point.
        if (startX == endX || *loopStart == *loopEnd)
            g.fillRect(startX - margin, 0, 2 * margin, getHeight());
        else
            g.fillRect(std::min(startX, endX), 0, std::abs(endX - startX), getHeight());
    }
}

void MultiEnvelopeViewContent::paintOverChildren(juce::Graphics& g)
{
    if (dropHighlight)
        g.fillAll(juce::Colour(0x40000000));
    if (!playPosition)
        return;
    const double whole = std::trunc(*playPosition);
    // The whole part of the position is the step and the rest the way through it: 2.25 is a
    // quarter into step 2. The negated test also turns away NaN.
    if (!(whole >= 0.0) || whole >= static_cast<double>(segments.size()))
        return;
    const int index = static_cast<int>(whole);
    const MultiEnvelopeViewSegment& segment = *segments[static_cast<std::size_t>(index)];
    // Leaves out the margins the segment has on both sides: at width 203 and margin 3, a quarter
    // of the way is 197 x 0.25 + 3 = 52.25.
    const float localX =
        static_cast<float>((segment.getWidth() - 2 * margin) * (*playPosition - whole) + margin);
    const float y = segment.GetYAt(localX);
    g.setColour(juce::Colour(0xffff0000));
    g.fillEllipse(segment.getX() + localX - margin, y - margin, 2.0f * margin, 2.0f * margin);
}
} // namespace vyr
