#pragma once

#include "Vyr/UI/Wave/WaveViewConstants.h"
#include "Vyr/Utils/Signal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class CrossfadeMarkerItem;
class MarkerItem;
class MarkerItemBoundsCounstrainer;
class SampleMarkerItem;
class SliceMarkerItem;

/** The transparent layer over a waveform that holds the markers of the sample on show, maps their frame
    positions across its width, runs their drags within each kind's limits, moves dependent markers along,
    shades what lies outside the played region and tints the loop.

    A marker's pixel is width x position / length; with a length of 0 (a sample without frames) or a value
    that is not finite every marker stands at 0.

    Threads: message thread. */
class MarkerView : public juce::Component
{
  public:
    /** Menu ids of the view's own menu (slice editing). */
    enum MenuIds
    {
        kMenuRemoveAllMarkers = 1,
        kMenuFirstGridItem = 1010,
        kMenuLastGridItem = 1029,
    };

    explicit MarkerView(int handleStripHeight);
    ~MarkerView() override;

    SignalN<dummy_mutex, MarkerItem*> markerMoving;
    SignalN<dummy_mutex, MarkerItem*> markerMoved;
    SignalN<dummy_mutex, MarkerItem*> markerLockChanged;
    SignalN<dummy_mutex, SliceMarkerItem*> sliceMuteChanged;
    SignalN<dummy_mutex, SliceMarkerItem*> sliceRemoved;
    SignalN<dummy_mutex, SliceMarkerItem*> sliceAdded;
    /** Declared for crossfade-marker events; nothing emits them yet. */
    SignalN<dummy_mutex, CrossfadeMarkerItem*> crossfadeChanging;
    SignalN<dummy_mutex, CrossfadeMarkerItem*> crossfadeChanged;

    /** Takes ownership; places the marker when the view has a size. */
    void AddMarker(SampleMarkerItem* marker);
    /** Drops every marker; repaints later, if the view still exists. */
    void removeAllMarkers();
    /** Appends, in position order, the markers of that kind. */
    void GetMarkersOfKind(int kind, std::vector<MarkerItem*>& out) const;
    const std::vector<std::shared_ptr<MarkerItem>>& GetMarkers() const noexcept { return markers; }
    /** Places one marker at its position. */
    void UpdateMarkerBounds(MarkerItem* marker);
    /** The sample length in frames (the pixel scale); lays the markers out again. */
    void SetLength(double frames);
    double GetLength() const noexcept { return length; }
    /** Positions (whole frames) of the visible markers left and right of x; from >= to: to the end. */
    void GetRegionAt(int x, int y, unsigned& from, unsigned& to) const;

    /** The pixel of a frame position; 0 when the scale is undefined. */
    int FrameToPixel(double frames) const;
    /** The frame position of a pixel (not rounded); 0 when the scale is undefined. */
    double PixelToFrame(double x) const;

    /** Drag of a marker, started by its press: limits, constrainer, dragger. */
    void BeginDrag(MarkerItem* marker, const juce::MouseEvent& event);
    /** A drag step: moves the marker and its dependents, emits markerMoving. */
    void Drag(MarkerItem* marker, const juce::MouseEvent& event);
    /** The end of a drag: as a step, with markerMoved; then the view forgets the marker. */
    void EndDrag(MarkerItem* marker, const juce::MouseEvent& event);
    /** Moves the first marker of kind by (newPosition - oldPosition), within [0, length]. */
    MarkerItem* MoveMarkerBy(int kind, double oldPosition, double newPosition);
    MarkerItem* GetDraggedMarker() const noexcept { return draggedMarker; }

    /** "Remove all markers" and the grid sub-menu. */
    juce::PopupMenu BuildViewMenu() const;
    /** Acts on an id of the view's menu (0: dismissed). */
    void ViewMenuFinished(int result);
    /** Adds n - 1 evenly spaced slices for a grid of n = grid beats / item beats parts; answers how many. */
    int AddGridSlices(double itemBeats);
    /** A new unlocked slice at frame position; emits sliceAdded when notify. */
    SliceMarkerItem* AddSlice(double frames, bool notify);
    /** Marks the slice deleted and hides it; emits sliceRemoved. */
    void DeleteSlice(SliceMarkerItem* slice);
    /** Label and length in beats of a grid item id (1010 to 1029); false for other ids. */
    static bool GetGridItem(int id, juce::String& label, float& beats);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool editable = false;
    bool sliceEditing = false;
    int handleStripHeight;
    int markerWidth = wave::kMarkerWidth;
    int hitTolerance = wave::kMarkerHitTolerance;

  private:
    void SortMarkers();
    void MoveStep(MarkerItem* marker, const juce::MouseEvent& event, bool ending);
    /** The last marker of kind in list order, null when none. */
    MarkerItem* FindLastOfKind(int kind) const;
    MarkerItem* FindFirstOfKind(int kind) const;
    void RemoveUnlockedSlices();
    juce::Rectangle<int> LabelArea(juce::Rectangle<int> clip) const;

    std::vector<std::shared_ptr<MarkerItem>> markers;
    double length = 1.0;
    double gridBeats = wave::kGridBeats;
    juce::ComponentDragger dragger;
    std::unique_ptr<MarkerItemBoundsCounstrainer> constrainer;
    MarkerItem* draggedMarker = nullptr;
};

} // namespace vyr
