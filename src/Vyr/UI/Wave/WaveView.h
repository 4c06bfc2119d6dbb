#pragma once

#include "Vyr/Samples/Sample.h"
#include "Vyr/UI/Wave/WaveViewConstants.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vyr
{
class ConfigFile;
class MarkerView;
class MemorySample;
class Path;
class SampleRef;
class TimeView;

/** The waveform of one in-memory sample, one lane per channel, at a zoom in frames per pixel, with a mouse
    selection of frames. It owns a time ruler along its top and the marker layer below it, and is as wide
    as the whole sample at its zoom (hosts put it in a viewport).

    Peaks are computed for the visible clip only, when its position or width changes or the data changed;
    at 64 or more frames per pixel a column costs one look-up in the sample's 128-frame summary. Every read
    is bounded by the sample's last frame, whatever the clip.

    Threads: message thread, including the slot of the sample's modification signal. */
class WaveView : public juce::Component, public Trackable
{
  public:
    /** How the columns of the current zoom are drawn. */
    enum class DrawingPath
    {
        PeakSummary, // 64 or more frames per pixel: the sample's block peaks
        PeakScan,    // 2 to 64: every frame of the column read
        FrameLine,   // below 2, a frame at most 5 pixels wide: a line through the frames
        FrameBars,   // a frame wider than 5 pixels: one bar per frame
    };

    /** preferences: the store that keeps the ruler's unit ("TimeView.displayFormat"); null keeps none.
        Read here, written back by the destructor; it must outlive the view. */
    explicit WaveView(ConfigFile* preferences = DefaultPreferences());
    ~WaveView() override;

    /** The product's shared preferences store, null before the product made it. */
    static ConfigFile* DefaultPreferences();

    SignalN<dummy_mutex> selectionChanged;
    /** The user drags the selection out (Shift and Alt held inside it). */
    SignalN<dummy_mutex> dragOut;

    /** Shows the sample of path from the pool (memory mode); an empty path or a sample that does not load
        leaves the view empty. The reference is held until the next sample or the view's end. */
    void SetSample(const Path& path);
    /** Shows sample (not owned; null clears) and releases any held reference afterwards. */
    void SetMemorySample(MemorySample* sample);
    /** Slot of the sample's modification signal. */
    void OnSampleModified(Sample* sample, Sample::SampleModification modification);

    MemorySample* GetMemorySample() const noexcept { return sample; }
    SampleRef* GetSampleRef() const noexcept { return sampleRef; }
    bool HasSample() const noexcept { return hasSample; }

    /** Without a sample the outputs stay; an empty selection gives 0 and the frame count when asked. */
    void GetSelection(unsigned& start, unsigned& end, bool wholeWhenEmpty) const;
    void SetSelection(unsigned a, unsigned b);
    bool HasSelection() const noexcept { return hasSelection; }
    unsigned GetCursor() const noexcept { return cursor; }
    bool IsDraggingSelection() const noexcept { return dragging; }
    /** "[start - end] length: n", shown while dragging. */
    juce::String GetSelectionLabelText() const;
    /** Both ends forward to the next rising zero crossing of the first channel. */
    void SnapSelectionToZeroCrossings();

    void SetTimeViewHeight(int height);
    int GetTimeViewHeight() const noexcept { return rulerHeight; }
    void SetMarkerAreaHeight(int height);
    int GetMarkerAreaHeight() const noexcept { return markerAreaHeight; }

    void SetTimeZoom(float zoom);
    void StepTimeZoom(bool out, float step);
    void SetAmplitudeZoom(float zoom);
    void StepAmplitudeZoom(bool up, float step);
    /** Sets the scale directly (the amplitude at least 1); the zoom factors stay. */
    void SetScale(float framesPerPixel, float amplitude);
    double GetFramesPerPixel() const noexcept { return framesPerPixel; }
    double GetAmplitude() const noexcept { return amplitude; }
    double GetTimeZoom() const noexcept { return timeZoom; }
    double GetAmplitudeZoom() const noexcept { return amplitudeZoom; }
    DrawingPath GetDrawingPath() const noexcept;
    /** The peaks are rebuilt at the next paint. */
    void InvalidatePeaks() noexcept { peaksStale = true; }

    /** Up and down arrows: time zoom, or amplitude zoom with Shift. */
    virtual bool HandleZoomKey(const juce::KeyPress& key);

    MarkerView& GetMarkerView() noexcept { return *markerView; }
    TimeView& GetTimeView() noexcept { return *timeView; }

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

    /** 0 linear, 1 logarithmic (dB). */
    int amplitudeDisplay = 0;
    bool mono = false;
    /** Lanes around their centre; false draws magnitudes up from the lane bottom. */
    bool centred = true;
    bool selectable = true;
    bool showSelectionLabel = true;
    /** SetMemorySample adds locked markers for the sample's own start, end and loop. */
    bool showSampleMarkers = true;

  private:
    struct LaneGeometry;

    void ReleaseSampleRef();
    void AddOwnSampleMarkers();
    unsigned FrameCount() const noexcept;
    /** The frame under x: x times frames per pixel, within [0, frame count]. */
    unsigned FrameAtPixel(float x) const noexcept;
    int SelectionPixel(unsigned frame) const noexcept;
    void BuildPeaks(juce::Rectangle<int> clip);
    float MapValue(float value) const noexcept;
    void PaintWaveform(juce::Graphics& g, juce::Rectangle<int> clip);
    void PaintPeakLane(juce::Graphics& g, juce::Rectangle<int> clip, const LaneGeometry& lane, int columns);
    void PaintFrameLane(juce::Graphics& g, juce::Rectangle<int> clip, const LaneGeometry& lane, int columns);
    void PaintOverlays(juce::Graphics& g, juce::Rectangle<int> clip, int lanes);

    ConfigFile* preferences;
    bool peaksStale = true;
    bool hasSample = false;
    MemorySample* sample = nullptr;
    bool hasSelection = false;
    std::vector<std::vector<float>> maxima;
    std::vector<std::vector<float>> minima;
    std::vector<float> frameScratch;
    std::vector<float> columnMaxima;
    std::vector<float> columnMinima;
    double timeZoom = 1.0;
    double amplitudeZoom = 1.0;
    double framesPerPixel = wave::kDefaultFramesPerPixel;
    double amplitude = 1.0;
    unsigned selectionStart = 0;
    unsigned selectionEnd = 0;
    unsigned anchor = 0;
    unsigned cursor = 0;
    SampleRef* sampleRef = nullptr;
    bool dragging = false;
    juce::Rectangle<int> peakClip;
    /** The first frame of the peak arrays' first column. */
    double peakFirstFrame = 0.0;
    std::unique_ptr<MarkerView> markerView;
    std::unique_ptr<TimeView> timeView;
    int rulerHeight = wave::kRulerHeight;
    int markerAreaHeight = wave::kMarkerAreaHeight;
};
} // namespace vyr
