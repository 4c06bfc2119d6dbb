/*
 * Holds the state of an editable wave display: the sample on show, its scale, the selection, and
 * the child views for ruler and markers. SetSample acquires a reference and passes the sample to
 * SetMemorySample, which resets everything tied to the old sample before letting that one go.
 * Changes of scale, size or sample content mark the peaks stale and lead to a repaint. Mouse
 * handlers turn pixels into frames and go through SetSelection, which orders and clamps the ends
 * and signals listeners.
 */
#include "Vyr/UI/Wave/WaveView.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/SampleMarkerItem.h"
#include "Vyr/UI/Wave/TimeView.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr
{
namespace
{
constexpr float kZoomKeyIn = 0.9090909f;
constexpr float kZoomKeyOut = 1.1f;

// False for zero, negative, infinite and undefined values, so the zoom setters ignore them and
// keep the current scale.
bool IsUsableFactor(float value) noexcept
{
    return value > 0.0f && std::isfinite(value);
}
} // namespace

ConfigFile* WaveView::DefaultPreferences()
{
    return ConfigFileHolder::Instance().Get();
}

WaveView::WaveView(ConfigFile* preferencesStore) : preferences(preferencesStore)
{
    markerView = std::make_unique<MarkerView>(wave::kHandleStripHeight);
    // The sample rate holds until SetMemorySample passes on that of a real sample.
    timeView = std::make_unique<TimeView>(TimeSignature{4, 4, 120.0}, 44100.0);
    addAndMakeVisible(*markerView);
    addAndMakeVisible(*timeView);
    if (preferences != nullptr)
        timeView->SetDisplayFormat(preferences->GetInt(String(wave::kDisplayFormatKey), TimeView::kSeconds));
}

WaveView::~WaveView()
{
    // Must come before timeView is reset, since the format is read from it. Without a preferences
    // store the format is neither loaded nor saved.
    if (preferences != nullptr)
        preferences->SetInt(String(wave::kDisplayFormatKey), timeView->GetDisplayFormat());
    DisconnectAll();
    // The markers point into the sample's options: they go before the reference that keeps the sample.
    markerView.reset();
    timeView.reset();
    sample = nullptr;
    ReleaseSampleRef();
}

void WaveView::ReleaseSampleRef()
{
    if (sampleRef == nullptr)
        return;
    SampleRef* released = sampleRef;
    // Cleared before the release, so the field never holds a reference already given back and a
    // second call does nothing.
    sampleRef = nullptr;
    SampleRef::Release(released, SampleRef::kInMemory);
}

// An empty path, or a sample that did not load, leaves the view empty. A reference that was
// acquired is kept even when loading failed, and is released with the next sample or the view.
void WaveView::SetSample(const Path& path)
{
    DisconnectAll();
    SampleRef* acquired = nullptr;
    MemorySample* memory = nullptr;
    if (!path.IsEmpty())
    {
        acquired = SampleRef::Acquire(path, SampleRef::kInMemory);
        if (acquired->IsLoaded())
            memory = acquired->GetMemorySample();
    }
    // The new reference is stored only now: SetMemorySample releases whatever reference the view holds, and
    // that must be the old one (the sample on show), never the one just acquired.
    SetMemorySample(memory);
    sampleRef = acquired;
}

// Also usable on its own: the view then stores only the pointer and holds no reference, so the
// caller must keep the sample alive for as long as it is shown.
void WaveView::SetMemorySample(MemorySample* newSample)
{
    markerView->removeAllMarkers();
    DisconnectAll();
    selectionStart = 0;
    selectionEnd = 0;
    anchor = 0;
    cursor = 0;
    // The scale and the zooms are reset together because the zoom setters divide one by the other
    // to find the scale at zoom 1.
    framesPerPixel = wave::kDefaultFramesPerPixel;
    amplitude = 1.0;
    timeZoom = 1.0;
    amplitudeZoom = 1.0;
    hasSelection = false;
    dragging = false;
    // Everything that pointed into the old sample is gone: its reference may go now.
    ReleaseSampleRef();

    sample = newSample;
    hasSample = sample != nullptr;
    if (sample != nullptr)
    {
        const SampleInfo& info = sample->GetInfo();
        sample->modified.Connect(this, &WaveView::OnSampleModified);
        markerView->SetLength(info.frames);
        timeView->SetSampleRate(info.sampleRate);
        timeView->SetRange(TimeView::kSamples, TimeRange{0.0, static_cast<double>(info.frames)});
        if (showSampleMarkers)
            AddOwnSampleMarkers();
    }
    else
    {
        markerView->SetLength(0.0);
        timeView->SetRange(TimeView::kSamples, TimeRange{});
    }
    peaksStale = true;
    repaint();
}

// Needs a sample. The markers keep a pointer to the options inside it, which is why they are
// removed before its reference is released. They are locked without notifying, and loop markers
// appear only for an enabled loop that is not one-shot.
void WaveView::AddOwnSampleMarkers()
{
    SamplePlaybackOptions* options = &sample->GetInfo().playbackOptions;
    const double frames = FrameCount();
    auto add = [this, options](int kind, double position)
    {
        auto* marker = new SampleMarkerItem(kind, options, position);
        marker->SetLocked(true, false);
        markerView->AddMarker(marker);
    };
    add(wave::kStartMarker, options->start);
    add(wave::kEndMarker, ResolvedStopFrame(*options, frames));
    if (options->loopEnabled && options->loop.type != SampleLoop::OneShot)
    {
        add(wave::kLoopStartMarker, options->loop.start);
        add(wave::kLoopEndMarker, options->loop.end);
    }
}

void WaveView::OnSampleModified(Sample*, Sample::SampleModification)
{
    peaksStale = true;
    const unsigned frames = FrameCount();
    markerView->SetLength(frames);
    timeView->SetRange(TimeView::kSamples, TimeRange{0.0, static_cast<double>(frames)});
    // A removal may leave the selection past the end: callers cut and copy what GetSelection gives.
    selectionStart = std::min(selectionStart, frames);
    selectionEnd = std::min(selectionEnd, frames);
    anchor = std::min(anchor, frames);
    cursor = std::min(cursor, frames);
    hasSelection = selectionStart != selectionEnd;
    repaint();
}

unsigned WaveView::FrameCount() const noexcept
{
    return sample != nullptr ? sample->GetInfo().frames : 0u;
}

// Without a sample both arguments are left untouched, so callers should initialise them. With no
// selection and wholeWhenEmpty false, the two ends come back equal.
void WaveView::GetSelection(unsigned& start, unsigned& end, bool wholeWhenEmpty) const
{
    if (!hasSample)
        return;
    if (!hasSelection && wholeWhenEmpty)
    {
        start = 0;
        end = FrameCount();
        return;
    }
    start = selectionStart;
    end = selectionEnd;
}

// The ends may come in either order: 500 and 200 in a sample of 400 frames give 200 to 400. The
// signal goes out on each call that has a sample, even if the selection stays the same.
void WaveView::SetSelection(unsigned a, unsigned b)
{
    if (!hasSample)
        return;
    const unsigned frames = FrameCount();
    selectionStart = std::min({a, b, frames});
    selectionEnd = std::min(std::max(a, b), frames);
    hasSelection = selectionStart != selectionEnd;
    selectionChanged.Emit();
    repaint();
}

juce::String WaveView::GetSelectionLabelText() const
{
    return "[" + juce::String(selectionStart) + " - " + juce::String(selectionEnd) +
           "] length: " + juce::String(selectionEnd - selectionStart);
}

// Moves each end forward to the next frame at or below zero whose successor is above it, judged by
// channel 0 alone; an end with no such frame ahead stays put. Values 0.2, -0.1, 0.3 searched from
// frame 0 give frame 1.
void WaveView::SnapSelectionToZeroCrossings()
{
    if (!hasSample || !selectable || !hasSelection || sample->GetInfo().channels == 0)
        return;
    const unsigned frames = FrameCount();
    auto nextRisingCrossing = [this, frames](unsigned from)
    {
        float value = 0.0f;
        float next = 0.0f;
        // The 64-bit index keeps j + 1 from wrapping to 0 near the largest frame number.
        for (uint64_t j = from; j + 1 < frames; ++j)
        {
            sample->GetValue(static_cast<uint32_t>(j), 0, value);
            sample->GetValue(static_cast<uint32_t>(j + 1), 0, next);
            if (value <= 0.0f && next > 0.0f)
                return static_cast<unsigned>(j);
        }
        return from;
    };
    selectionStart = nextRisingCrossing(selectionStart);
    // The start may have moved past the end. For 10 to 12 with the next crossing at 50 both ends
    // become 50, and the selection is empty.
    selectionEnd = std::max(selectionEnd, selectionStart);
    selectionEnd = nextRisingCrossing(selectionEnd);
    hasSelection = selectionStart != selectionEnd;
    repaint();
}

void WaveView::SetTimeViewHeight(int height)
{
    rulerHeight = std::max(0, height);
    // The view's own bounds do not change here, so JUCE would not call resized by itself.
    resized();
}

void WaveView::SetMarkerAreaHeight(int height)
{
    markerAreaHeight = std::max(0, height);
    markerView->handleStripHeight = markerAreaHeight;
    markerView->repaint();
    repaint();
}

void WaveView::SetTimeZoom(float zoom)
{
    if (!IsUsableFactor(zoom))
        return;
    // The scale at zoom 1. At 200 frames per pixel and zoom 2 it is 100, so a zoom of 0.5 gives
    // 50; larger zooms show more frames per pixel.
    const float reference = static_cast<float>(framesPerPixel) / static_cast<float>(timeZoom);
    const float scale = std::max(zoom * reference, wave::kMinFramesPerPixel);
    framesPerPixel = scale;
    // Taken from the limited scale, not from the request. Otherwise the next reference would be
    // off after each zoom that hit the minimum.
    timeZoom = scale / reference;
    peaksStale = true;
    repaint();
}

// Zooming in divides by the factor that zooming out multiplies by, so opposite steps cancel except
// for rounding or the minimum scale.
void WaveView::StepTimeZoom(bool out, float step)
{
    const auto zoom = static_cast<float>(timeZoom);
    SetTimeZoom(out ? zoom * (1.0f + step) : zoom / (1.0f + step));
}

void WaveView::SetAmplitudeZoom(float zoom)
{
    // A zoom of 0 would make every later reference amplitude infinite.
    if (!IsUsableFactor(zoom))
        return;
    const float reference = static_cast<float>(amplitude) / static_cast<float>(amplitudeZoom);
    amplitudeZoom = zoom;
    amplitude = std::max(zoom * reference, 1.0f);
    peaksStale = true;
    repaint();
}

void WaveView::StepAmplitudeZoom(bool up, float step)
{
    const auto zoom = static_cast<float>(amplitudeZoom);
    SetAmplitudeZoom(up ? zoom * (1.0f + step) : zoom / (1.0f + step));
}

// Sets the scale itself and leaves the zooms alone. Right after a new sample they are 1, so the
// scale set here becomes the reference for later zooms.
void WaveView::SetScale(float scale, float newAmplitude)
{
    if (!IsUsableFactor(scale) || !std::isfinite(newAmplitude))
        return;
    framesPerPixel = scale;
    amplitude = std::max(newAmplitude, 1.0f);
    peaksStale = true;
    repaint();
}

// Goes from coarse to fine, so each test may assume the ones above failed. The last one turns the
// scale round into pixels per frame: 0.1 frames per pixel are 10 pixels for each frame.
WaveView::DrawingPath WaveView::GetDrawingPath() const noexcept
{
    if (framesPerPixel >= wave::kSummaryFramesPerPixel)
        return DrawingPath::PeakSummary;
    if (framesPerPixel >= wave::kPeakFramesPerPixel)
        return DrawingPath::PeakScan;
    return 1.0 / framesPerPixel <= wave::kFrameBarPixels ? DrawingPath::FrameLine : DrawingPath::FrameBars;
}

bool WaveView::HandleZoomKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;
    const bool up = code == juce::KeyPress::upKey;
    if (key.getModifiers().isShiftDown())
        SetAmplitudeZoom(static_cast<float>(amplitudeZoom) * (up ? kZoomKeyOut : kZoomKeyIn));
    else
        SetTimeZoom(static_cast<float>(timeZoom) * (up ? kZoomKeyIn : kZoomKeyOut));
    repaint();
    return true;
}

// Pixels left of the sample, or not a number, give frame 0. Those past the end give the frame
// count, one beyond the last frame, so a selection can include it. The comparison comes before the
// cast, which would be undefined for a value out of range.
unsigned WaveView::FrameAtPixel(float x) const noexcept
{
    const float frame = x * static_cast<float>(framesPerPixel);
    if (!(frame > 0.0f))
        return 0;
    const unsigned frames = FrameCount();
    return frame >= static_cast<float>(frames) ? frames : static_cast<unsigned>(frame);
}

int WaveView::SelectionPixel(unsigned frame) const noexcept
{
    const double pixel = static_cast<double>(frame) / framesPerPixel;
    return static_cast<int>(std::clamp(pixel, -static_cast<double>(wave::kMaxViewWidth),
                                       static_cast<double>(wave::kMaxViewWidth)));
}

void WaveView::mouseMove(const juce::MouseEvent& event)
{
    if (!selectable)
        return;
    const bool nearEdge = std::abs(event.x - SelectionPixel(selectionStart)) < wave::kSelectionEdgePixels ||
                          std::abs(event.x - SelectionPixel(selectionEnd)) < wave::kSelectionEdgePixels;
    setMouseCursor(nearEdge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void WaveView::mouseDown(const juce::MouseEvent& event)
{
    if (!selectable || !hasSample || IsPopupMenuClick(event.mods) || event.mods.isAltDown())
        return;
    const unsigned pressed = FrameAtPixel(event.position.x);
    // Pressing near an edge anchors the opposite one, so the grabbed edge follows the mouse. With
    // 100 to 500 grabbed at its start, the anchor is 500 and dragging to 600 selects 500 to 600.
    // The start is tested first and wins when both edges are near.
    if (hasSelection && std::abs(event.x - SelectionPixel(selectionStart)) < wave::kSelectionEdgePixels)
        anchor = selectionEnd;
    else if (hasSelection && std::abs(event.x - SelectionPixel(selectionEnd)) < wave::kSelectionEdgePixels)
        anchor = selectionStart;
    else
        anchor = pressed;
    cursor = pressed;
    dragging = true;
    // A press away from the edges has anchor and frame equal, which clears the selection.
    SetSelection(anchor, pressed);
}

void WaveView::mouseDrag(const juce::MouseEvent& event)
{
    if (!selectable || !hasSample)
        return;
    // Comes before the dragging test because a press with Alt held does not start a selection
    // drag.
    if (hasSelection && event.mods.isShiftDown() && event.mods.isAltDown())
    {
        // Signed: a selection ending before frame 10 must not wrap its inner bound to a huge frame.
        const auto frame = static_cast<int64_t>(event.position.x * static_cast<float>(framesPerPixel));
        if (static_cast<int64_t>(selectionStart) + wave::kDragOutMarginFrames < frame &&
            frame < static_cast<int64_t>(selectionEnd) - wave::kDragOutMarginFrames)
        {
            dragOut.Emit();
            return;
        }
    }
    if (!dragging)
        return;
    cursor = FrameAtPixel(event.position.x);
    SetSelection(anchor, cursor);
}

void WaveView::mouseUp(const juce::MouseEvent& event)
{
    if (!selectable || !hasSample || IsPopupMenuClick(event.mods) || !dragging)
        return;
    cursor = FrameAtPixel(event.position.x);
    dragging = false;
    SetSelection(anchor, cursor);
}

void WaveView::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (!selectable || !hasSample || event.mods.isRightButtonDown())
        return;
    unsigned from = 0;
    unsigned to = 0;
    // The marker view has its own origin, hence the subtraction. If from and to stay 0, the double
    // click selects the whole sample.
    markerView->GetRegionAt(event.x - markerView->getX(), event.y - markerView->getY(), from, to);
    if (from >= to)
        to = FrameCount();
    anchor = from;
    cursor = to;
    SetSelection(from, to);
}

void WaveView::resized()
{
    peaksStale = true;
    markerView->setBounds(0, rulerHeight, getWidth(), getHeight());
    timeView->setBounds(0, 0, getWidth(), rulerHeight);
}

void WaveView::colourChanged()
{
    repaint();
}
} // namespace vyr
