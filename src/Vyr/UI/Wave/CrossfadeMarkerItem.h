#pragma once

#include "Vyr/UI/Wave/SampleMarkerItem.h"

#include <functional>

namespace vyr
{
class SampleLoop;

/** The start of a loop's crossfade: it reaches from its position to the right edge, shows the two gain
    curves up to the loop end and lets the user drag their meeting point (midpoint and midpoint gain).

    Voices may read the loop's gain tables on the audio thread: the tables are rebuilt only at the end of a
    curve drag, inside the owner's rebuild hook (which takes the sample reference's write lock); a drag step
    only stores the two parameters.

    Threads: message thread. */
class CrossfadeMarkerItem : public SampleMarkerItem
{
  public:
    /** Runs the rebuild it is given under whatever guard the loop's readers need. */
    using RebuildHook = std::function<void(const std::function<void()>& rebuild)>;

    /** options: not owned, not null; placed at loop end - min(loop length, loop start, crossfade length). */
    explicit CrossfadeMarkerItem(SamplePlaybackOptions* playbackOptions);

    void GetDragLimits(double& min, double& max, bool keepLoopLength) override;
    int GetKind() const override { return wave::kCrossfadeMarker; }
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    /** Without a hook the tables are rebuilt directly (an owner that alone uses the loop). */
    void SetRebuildHook(RebuildHook hook) { rebuildHook = std::move(hook); }
    bool IsDraggingCurve() const noexcept { return curveDragging; }
    /** The crossfade's width in pixels, from this marker to the options' loop end; 0 or less: no curve. */
    int GetCrossfadeWidth() const;
    /** The curve handle in the marker's coordinates; false when there is no curve to edit. */
    bool GetHandlePoint(juce::Point<int>& point) const;
    /** Where the crossfade marker of a loop stands (frames). */
    static double PositionFor(const SamplePlaybackOptions& options);

  private:
    bool IsOnHandle(int x, int y) const;
    /** A drag step: the two parameters only, the tables untouched. */
    void StoreCurvePoint(int x, int y);
    /** The end of a curve drag: the tables, from the parameters as last stored, through the hook. */
    void RebuildCurve();

    SampleLoop* loop;
    RebuildHook rebuildHook;
    bool curveDragging = false;
};
} // namespace vyr
