/*
 * Turns mouse input on a single marker into requests to its view: this code decides whether a
 * press counts, and the view does the moving. BeginDrag sets the dragging flag, and the later drag
 * and release handlers act only while it is set. Without a view a marker still paints, but cannot
 * be dragged.
 */
#include "Vyr/UI/Wave/MarkerItem.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
MarkerItem::MarkerItem()
{
    // The marker takes clicks itself, filtered by hitTest; child components get none.
    setInterceptsMouseClicks(true, false);
}

MarkerItem::~MarkerItem() = default;

void MarkerItem::GetDragLimits(double&, double&, bool) {}

void MarkerItem::SetPosition(double frames)
{
    position = frames;
}

void MarkerItem::SetLocked(bool shouldBeLocked, bool notify)
{
    locked = shouldBeLocked;
    if (notify && view != nullptr)
        view->markerLockChanged.Emit(this);
    repaint();
}

int MarkerItem::GetLineX() const
{
    if (view == nullptr)
        return getWidth() / 2;
    // View pixel minus own left edge: a line at pixel 100 in a component starting at 90 gives 10.
    return view->FrameToPixel(position) - getX();
}

bool MarkerItem::IsDraggable() const
{
    // locked starts out true, so a marker stays put until it is unlocked.
    return view != nullptr && view->editable && !locked;
}

int MarkerItem::GetHandleStripHeight() const
{
    return view != nullptr ? view->handleStripHeight : 0;
}

void MarkerItem::mouseEnter(const juce::MouseEvent&)
{
    if (IsDraggable())
        setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

void MarkerItem::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void MarkerItem::mouseDown(const juce::MouseEvent& event)
{
    // A left press may also be a popup-menu click (ctrl-click on macOS), hence both tests.
    if (IsDraggable() && event.mods.isLeftButtonDown() && !IsPopupMenuClick(event.mods))
        view->BeginDrag(this, event);
}

void MarkerItem::mouseDrag(const juce::MouseEvent& event)
{
    if (dragging && view != nullptr && event.mods.isLeftButtonDown())
        view->Drag(this, event);
}

void MarkerItem::mouseUp(const juce::MouseEvent& event)
{
    // The view ends the drag last of all: a listener of the move may remove every marker, this one included.
    if (dragging && view != nullptr)
        view->EndDrag(this, event);
}

bool MarkerItem::hitTest(int x, int y)
{
    // Inside the strip the full width hits, even on a locked marker.
    if (y < GetHandleStripHeight())
        return true;
    return IsDraggable() && std::abs(x - GetLineX()) <= view->hitTolerance;
}

void MarkerItem::PaintLine(juce::Graphics& g)
{
    // Capped at the component's height so the line's height cannot go negative.
    const int top = std::min(GetHandleStripHeight(), getHeight());
    const int colourId = GetKind() == wave::kPlayCursorMarker ? VyrLookAndFeel::playbackCursorColourId
                                                              : VyrLookAndFeel::sampleMarkerColourId;
    const juce::Component& colourSource = view != nullptr ? static_cast<juce::Component&>(*view) : *this;
    g.setColour(colourSource.findColour(colourId));
    g.fillRect(GetLineX(), top, 1, getHeight() - top);
}

void MarkerItem::paint(juce::Graphics& g)
{
    PaintLine(g);
}
} // namespace vyr
