#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class WheelZoomViewport;
class Path;
class WaveView;

/** A compact, read-only waveform: a wave view in a scrolling viewport, fitted to the width whenever a new
    sample is shown, zoomed with the wheel (Command: time, by 1.2 or with Shift by 1.8; Shift alone:
    amplitude). Hosts reach the inner view for its settings.

    Threads: message thread. */
class SimpleWaveView : public juce::Component
{
  public:
    SimpleWaveView();
    ~SimpleWaveView() override;

    /** Shows the sample of path and fits it to the width at the next layout with a size. */
    void SetSample(const Path& path);

    WaveView& GetWaveView() noexcept { return *view; }
    juce::Viewport& GetViewport() noexcept;
    bool IsFitPending() const noexcept { return fitPending; }

    void resized() override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

  private:

    /** The view's size for the current zoom (its width capped far from int overflow). */
    void SizeViewToZoom(int height);

    WheelZoomViewport* viewport = nullptr;
    WaveView* view = nullptr;
    bool fitPending = true;
};
} // namespace vyr
