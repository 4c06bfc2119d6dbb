#pragma once

#include "Vyr/UI/Wave/WaveViewConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class MarkerView;

/** One marker of a marker view: a thin child component standing on a sample position (frames). The view
    places it, keeps drags within the limits of its kind and reports moves.

    Threads: message thread. */
class MarkerItem : public juce::Component
{
  public:
    MarkerItem();
    ~MarkerItem() override;

    /** Narrows [min, max] (frames) to the positions this marker may take; the base leaves both. */
    virtual void GetDragLimits(double& min, double& max, bool keepLoopLength);
    /** Stores the position; no repaint, no signal. */
    virtual void SetPosition(double frames);
    virtual int GetKind() const = 0;

    double GetPosition() const noexcept { return position; }
    MarkerView* GetView() const noexcept { return view; }
    /** Set by the view that takes the marker. */
    void SetView(MarkerView* owner) noexcept { view = owner; }
    bool IsLocked() const noexcept { return locked; }
    /** With notify and a view, emits the view's markerLockChanged. */
    void SetLocked(bool shouldBeLocked, bool notify);
    bool IsDragging() const noexcept { return dragging; }
    void SetDragging(bool isDragging) noexcept { dragging = isDragging; }
    int GetGlyphSize() const noexcept { return glyphSize; }
    /** The x of the marker's line in its own coordinates. */
    int GetLineX() const;
    /** Whether the view lets this marker be dragged (editable view, unlocked marker). */
    bool IsDraggable() const;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

  protected:
    /** The line from the handle strip's lower edge to the bottom, in the view's marker or cursor colour. */
    void PaintLine(juce::Graphics& g);
    /** The handle strip height of the view, 0 without one. */
    int GetHandleStripHeight() const;

    MarkerView* view = nullptr;
    double position = 0.0;
    int glyphSize = wave::kSliceGlyphSize;
    bool locked = true;
    bool dragging = false;
};
} // namespace vyr
