/*
 * Draws the draggable dot of one envelope step and turns mouse and keyboard input on it into edits
 * of that step. The handle holds no envelope data: it finds the enclosing content through its
 * parents, reads the step by index and sends changes back through SetLevel, SetDuration,
 * RemovePoint and the loop setters. A press records the starting values, each drag event computes
 * new ones from them, and the release ends the edit gesture through HideMessage. A double click
 * opens a text field for the level, which lives in another component but is owned by the handle.
 */
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewHandle.h"

#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The level editor: numeric keyboards on touch screens. */
class NumericalTextEditor : public juce::TextEditor
{
  public:
    using juce::TextEditor::TextEditor;
    VirtualKeyboardType getKeyboardType() override { return juce::TextInputTarget::numericKeyboard; }
};

bool IsCommandDown(const juce::ModifierKeys& mods)
{
    return mods.isCommandDown();
}

/** Where Command is the Ctrl key (Linux, Windows), Ctrl with the left button is the vertical lock, so only
    the right button opens the handle's menu there. */
bool IsHandleMenuClick(const juce::ModifierKeys& mods)
{
    // Both sides are constants of the platform, so one and the same branch is taken for a whole
    // build.
    if (juce::ModifierKeys::commandModifier == juce::ModifierKeys::ctrlModifier)
        return mods.isRightButtonDown();
    return IsPopupMenuClick(mods);
}
} // namespace

MultiEnvelopeViewHandle::MultiEnvelopeViewHandle(int stepIndex) : index(stepIndex)
{
    setName("MultiEnvelopeViewHandle");
    setTooltip(juce::String("Drag handle to move point, Shift = Fine, ") + "Command" +
               " = Vertical lock, Alt = Horizontal lock, Shift + " + "Command" +
               " = Invert absolute/relative edition");
    // The colour and the outer circle in paint depend on hover and press, so the handle must
    // repaint when these change.
    setRepaintsOnMouseActivity(true);
}

MultiEnvelopeViewHandle::~MultiEnvelopeViewHandle()
{
    // The editor is a child of the host window, not of the handle, so it would otherwise outlive
    // the handle and keep it as a listener.
    CloseLevelEditor();
}

MultiEnvelopeViewContent* MultiEnvelopeViewHandle::Content() const
{
    // Looked up on each call and null while the handle has no such parent, which is why the
    // callers test it.
    return findParentComponentOfClass<MultiEnvelopeViewContent>();
}

// Rebuilds the geometry from the width, the margin and the step's level. With a margin of 3 the
// dot is 6 pixels across and the ring 12, both centred on the level's y. Without a content the
// paths stay empty, so nothing is painted or hit.
void MultiEnvelopeViewHandle::UpdateShape()
{
    dot.clear();
    dotEdge.clear();
    ring.clear();
    // The cached image must go too: a dot moved by part of a pixel can keep the same whole-pixel
    // area and colour, and paint would then go on showing the old picture.
    dotImage = juce::Image();
    if (const MultiEnvelopeViewContent* content = Content())
    {
        const float r = static_cast<float>(content->GetMargin());
        const float cx = getWidth() * 0.5f;
        const float y = content->LevelToY(content->GetLevel(index));
        dot.addEllipse(cx - r, y - r, 2.0f * r, 2.0f * r);
        juce::PathStrokeType(1.0f).createStrokedPath(dotEdge, dot);
        ring.addEllipse(cx - 2.0f * r, y - 2.0f * r, 4.0f * r, 4.0f * r);
    }
    repaint();
}

void MultiEnvelopeViewHandle::resized()
{
    UpdateShape();
}

bool MultiEnvelopeViewHandle::hitTest(int x, int y)
{
    // Just the ring takes the mouse; clicks elsewhere in the handle's bounds pass to what lies
    // behind it.
    return ring.contains(static_cast<float>(x), static_cast<float>(y), 1.0f);
}

void MultiEnvelopeViewHandle::paint(juce::Graphics& g)
{
    const MultiEnvelopeViewContent* content = Content();
    if (content == nullptr || dot.isEmpty())
        return;
    int colourId = multiEnvelopeHandleColourId;
    // The start is tested first, so a step that is both loop start and loop end shows the start
    // colour.
    if (content->IsLoopStart(index))
        colourId = multiEnvelopeLoopStartColourId;
    else if (content->IsLoopEnd(index))
        colourId = multiEnvelopeLoopEndColourId;
    juce::Colour colour = findColour(colourId);
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        colour = look->GetStateColour(colour, true, isMouseOverOrDragging(), isMouseButtonDown());
    const float r = static_cast<float>(content->GetMargin());
    const float cx = getWidth() * 0.5f;
    const float y = content->LevelToY(content->GetLevel(index));
    // At one physical pixel per unit the dot is drawn once into an image and reused. At other
    // scales it is painted directly, since a cached image would be resampled and blur.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        const juce::Rectangle<int> area = dotEdge.getBounds().getSmallestIntegerContainer();
        // Hover and press alter the colour, so they rebuild the image as a new area does.
        if (!dotImage.isValid() || area != dotImageArea || colour.getARGB() != dotImageColour)
        {
            dotImage = juce::Image(juce::Image::ARGB, std::max(1, area.getWidth()),
                                   std::max(1, area.getHeight()), true);
            juce::Graphics image(dotImage);
            // A whole-pixel offset: the dot keeps its place within the pixel grid, as if painted directly.
            image.setOrigin(-area.getPosition());
            PaintDot(image, colour);
            dotImageArea = area;
            dotImageColour = colour.getARGB();
        }
        g.drawImageAt(dotImage, dotImageArea.getX(), dotImageArea.getY());
    }
    else
    {
        PaintDot(g, colour);
    }
    if (isMouseOverOrDragging())
    {
        g.setColour(colour);
        // Drawn slightly inside the ring: with a margin of 3 the radius is 5, and the 1.5 stroke
        // reaches 5.75, within the ring's 6.
        g.drawEllipse(cx + 1.0f - 2.0f * r, y + 1.0f - 2.0f * r, 4.0f * r - 2.0f, 4.0f * r - 2.0f, 1.5f);
    }
}

void MultiEnvelopeViewHandle::PaintDot(juce::Graphics& g, juce::Colour colour) const
{
    const juce::Rectangle<float> bounds = dot.getBounds();
    g.setGradientFill(juce::ColourGradient(colour, 0.0f, bounds.getY(), colour.darker(0.4f), 0.0f,
                                           bounds.getBottom(), false));
    g.fillPath(dot);
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    g.fillPath(dotEdge);
}

juce::PopupMenu MultiEnvelopeViewHandle::BuildMenu() const
{
    juce::PopupMenu menu;
    const MultiEnvelopeViewContent* content = Content();
    if (content == nullptr || !content->IsFreeMode())
        return menu;
    menu.addItem(kRemovePoint, "Remove point (shift + right click)");
    menu.addSeparator();
    const bool hasLoop = content->HasLoop();
    const auto at = static_cast<std::uint32_t>(index);
    // The two tests keep the start at or before the end. With a loop from step 2 to step 5, step 1
    // is offered the start, step 7 the end, and step 3 both.
    if (hasLoop && content->GetLoopEnd() && *content->GetLoopEnd() >= at)
        menu.addItem(kSetLoopStart, "Set as loop start");
    if (hasLoop && content->GetLoopStart() && at >= *content->GetLoopStart())
        menu.addItem(kSetLoopEnd, "Set as loop end");
    return menu;
}

void MultiEnvelopeViewHandle::HandleMenuResult(int id)
{
    MultiEnvelopeViewContent* content = Content();
    if (content == nullptr)
        return;
    if (id == kRemovePoint)
        content->RemovePoint(index, true);
    else if (id == kSetLoopStart)
        content->SetLoopStart(index);
    else if (id == kSetLoopEnd)
        content->SetLoopEnd(index);
}

void MultiEnvelopeViewHandle::mouseDown(const juce::MouseEvent& event)
{
    MultiEnvelopeViewContent* content = Content();
    if (content == nullptr)
        return;
    const juce::ModifierKeys mods = event.mods;
    if (IsHandleMenuClick(mods))
    {
        // Shift removes the point without a menu. The return follows at once, so nothing below
        // relies on a step that has just been removed.
        if (mods.isShiftDown())
        {
            if (content->IsFreeMode())
                content->RemovePoint(index, true);
            return;
        }
        juce::PopupMenu menu = BuildMenu();
        if (menu.getNumItems() > 0)
        {
            // The menu answers later, when the handle may already be deleted; a result of 0 means
            // it was dismissed.
            juce::Component::SafePointer<MultiEnvelopeViewHandle> self(this);
            menu.showMenuAsync(
                juce::PopupMenu::Options().withTargetComponent(this).withStandardItemHeight(18),
                [self](int result)
                {
                    if (result > 0 && self != nullptr)
                        self->HandleMenuResult(result);
                });
            return;
        }
    }
    else
    {
        // Drags are computed from these press values and the total distance moved, not from the
        // last event, so rounding and snapping do not add up. For the first step, the previous
        // point's time is 0.
        durationAtPress = content->GetDuration(index);
        levelAtPress = content->GetLevel(index);
        previousPointTime = content->GetPointTime(index - 1);
        secondsPerPixel = content->GetSecondsPerPixel();
        const bool swap = mods.isShiftDown() && IsCommandDown(mods);
        nextDurationAtPress.reset();
        // A recorded next duration means the neighbour makes up for the change, so later points
        // keep their times. This is so outside relative mode, and Shift + Command swaps the two
        // modes for this press. The last step has no neighbour to adjust.
        if (content->IsRelativeSegmentMode() == swap && index + 1 < content->GetNumSteps())
            nextDurationAtPress = content->GetDuration(index + 1);
    }
    const bool levelEditable = index < content->GetNumSteps() && content->GetStep(index).levelEditable;
    if (mods.isShiftDown() && !IsCommandDown(mods))
        setMouseCursor(juce::MouseCursor::NoCursor);
    else if (IsCommandDown(mods) && !mods.isShiftDown() && levelEditable)
        setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    else if (mods.isAltDown())
        setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

void MultiEnvelopeViewHandle::mouseDrag(const juce::MouseEvent& event)
{
    MultiEnvelopeViewContent* content = Content();
    const juce::ModifierKeys mods = event.mods;
    if (content == nullptr || IsHandleMenuClick(mods) || !durationAtPress || index >= content->GetNumSteps())
        return;
    // Covers both duration writes below, so the notifications of this drag do not re-fit the view
    // under the mouse.
    const MultiEnvelopeViewContent::ScopedWriting guard(*content);
    const bool command = IsCommandDown(mods);
    // Shift alone slows the drag to a tenth, so 50 pixels count as 5; together with Command it
    // selects the swapped mode and keeps full speed.
    const float fine = mods.isShiftDown() && !command ? 0.1f : 1.0f;
    const float r = static_cast<float>(content->GetMargin());
    if (content->GetStep(index).levelEditable && !mods.isAltDown())
    {
        // Negative on purpose, since y grows downwards. With a height of 106 and a margin of 3 it
        // is -100, so moving up 25 pixels (dy = -25) adds 0.25 to the level. A handle no taller
        // than the dot is skipped, which also avoids dividing by zero.
        const float travel = 2.0f * r - static_cast<float>(getHeight());
        if (travel < 0.0f)
        {
            const float dy = static_cast<float>(event.getDistanceFromDragStartY());
            const float low = content->IsBipolar() ? -1.0f : 0.0f;
            content->SetLevel(index, true, std::clamp(*levelAtPress + fine * dy / travel, low, 1.0f));
        }
    }
    // The vertical lock: the level has been handled above, and the time stays as it is.
    if (command && !mods.isShiftDown())
        return;
    const float dx = static_cast<float>(event.getDistanceFromDragStartX());
    // Snapping applies to the point's time on the axis, not to the step's duration, so the
    // previous time is added first and taken off again. With a previous time of 1.0, a duration of
    // 0.5 and 20 pixels at 0.01, the target is 1.7 before snapping, and unsnapped the duration
    // becomes 0.7.
    const float target = content->Snap(*previousPointTime + *durationAtPress + fine * dx * *secondsPerPixel);
    const float duration = target - *previousPointTime;
    if (nextDurationAtPress)
    {
        const float span = *durationAtPress + *nextDurationAtPress;
        // The point cannot pass either neighbour and the sum is kept. With durations 0.5 and 0.3,
        // asking for 0.7 leaves 0.1 for the next step, and asking for 1.2 gives 0.8 and 0.
        const float kept = std::clamp(duration, 0.0f, span);
        content->SetDuration(index, true, true, kept);
        content->SetDuration(index + 1, true, false, span - kept);
    }
    else
        content->SetDuration(index, true, true, std::max(0.0f, duration));
}

void MultiEnvelopeViewHandle::mouseUp(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
    // Ends the gestures that the drag's writes announced.
    if (MultiEnvelopeViewContent* content = Content())
        content->HideMessage();
}

std::optional<float> MultiEnvelopeViewHandle::ParseLevel(const juce::String& text) const
{
    const double value = text.trim().getDoubleValue();
    // Tested before clamping, because std::clamp would let a NaN through. A finite "1.7" becomes
    // 1, and "-0.5" becomes 0 unless the envelope is bipolar.
    if (!std::isfinite(value))
        return std::nullopt;
    const MultiEnvelopeViewContent* content = Content();
    const float low = content != nullptr && content->IsBipolar() ? -1.0f : 0.0f;
    return std::clamp(static_cast<float>(value), low, 1.0f);
}

void MultiEnvelopeViewHandle::mouseDoubleClick(const juce::MouseEvent& event)
{
    MultiEnvelopeViewContent* content = Content();
    if (content == nullptr)
        return;
    // Removes an editor still open from an earlier double click, so that a handle has one at most.
    CloseLevelEditor();
    auto* editor = new NumericalTextEditor("EditTextBox");
    editor->setMultiLine(false, false);
    editor->setSelectAllWhenFocused(true);
    editor->addListener(this);
    levelEditor = editor;
    // A modal component blocks input to components outside it, so the editor has to be placed
    // inside it when there is one.
    juce::Component* host = juce::Component::getCurrentlyModalComponent();
    if (host == nullptr)
        host = getTopLevelComponent();
    host->addAndMakeVisible(editor);
    editor->setText(juce::String(content->GetLevel(index)), true);
    const juce::Font font = editor->getFont();
    const int width = std::max(80, font.getStringWidth(editor->getText()) + 8);
    const int height = static_cast<int>(std::ceil(font.getHeight())) + 6;
    // The click position is relative to the handle, while the editor's bounds are relative to the
    // host.
    const juce::Point<int> centre = host->getLocalPoint(this, event.getPosition());
    editor->setBounds(juce::Rectangle<int>(width, height).withCentre(centre));
    // Comes last, when the editor is visible and has its text, which is then selected so that
    // typing replaces it.
    editor->grabKeyboardFocus();
}

void MultiEnvelopeViewHandle::CloseLevelEditor()
{
    if (juce::TextEditor* editor = levelEditor.getComponent())
    {
        // Cleared and unregistered before the delete, so that a focus loss caused by deleting
        // cannot call back into the handle or delete twice. If the host has already destroyed the
        // editor, the pointer is null and nothing happens.
        levelEditor = nullptr;
        editor->removeListener(this);
        delete editor;
    }
}

void MultiEnvelopeViewHandle::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Read before CloseLevelEditor, which deletes the very editor this reference names.
    const std::optional<float> level = ParseLevel(editor.getText());
    MultiEnvelopeViewContent* content = Content();
    CloseLevelEditor();
    // A NaN or infinity is refused, as the parameter labels refuse it.
    if (level && content != nullptr)
    {
        content->SetLevel(index, true, *level);
        // No mouse release follows a typed value, so the gesture announced by the write is ended
        // here.
        content->HideMessage();
    }
}

void MultiEnvelopeViewHandle::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    CloseLevelEditor();
}

void MultiEnvelopeViewHandle::textEditorFocusLost(juce::TextEditor&)
{
    // Deferred because the editor is still inside its own focus callback and must not be deleted
    // there. The typed text is dropped, as with Escape.
    juce::MessageManager::callAsync(
        [self = juce::Component::SafePointer<MultiEnvelopeViewHandle>(this)]
        {
            if (self != nullptr)
                self->CloseLevelEditor();
        });
}

void MultiEnvelopeViewHandle::inputAttemptWhenModal()
{
    CloseLevelEditor();
}
} // namespace vyr
