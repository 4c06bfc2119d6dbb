/*
 * Shows one sample inside a scrolling viewport and keeps the inner view's size in step with its
 * zoom. SetSample marks a fit as pending and resized carries it out once there is a size; later
 * layouts keep a zoom that is wider than the component and refit the rest. Wheel zooms change the
 * scale first and then resize the view from it.
 */
#include "Vyr/UI/Wave/SimpleWaveView.h"

#include "Vyr/UI/Wave/WheelZoomViewport.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/UI/Wave/WaveView.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kWheelTimeZoom = 1.2f;
constexpr float kWheelFastTimeZoom = 1.8f;
constexpr float kWheelAmplitudeUp = 1.2f;
constexpr float kWheelAmplitudeDown = 0.8333333f;
} // namespace


SimpleWaveView::SimpleWaveView()
{
    viewport = new WheelZoomViewport();
    addAndMakeVisible(viewport);
    view = new WaveView();
    // Passing true hands the view to the viewport, which deletes it; the destructor therefore only
    // has to delete the viewport as a child.
    viewport->setViewedComponent(view, true);
}

SimpleWaveView::~SimpleWaveView()
{
    deleteAllChildren();
}

juce::Viewport& SimpleWaveView::GetViewport() noexcept
{
    return *viewport;
}

void SimpleWaveView::SetSample(const Path& path)
{
    view->SetSample(path);
    fitPending = true;
    if (getWidth() != 0 && getHeight() != 0)
        resized();
}

// Needs a loaded sample, which the callers check first. 48000 frames at 100 frames per pixel give
// a width of 480; the clamp comes before the cast to int.
void SimpleWaveView::SizeViewToZoom(int height)
{
    const double frames = view->GetMemorySample()->GetInfo().frames;
    const double width = std::clamp(std::trunc(frames / view->GetFramesPerPixel()), 0.0,
                                    static_cast<double>(wave::kMaxViewWidth));
    view->setSize(static_cast<int>(width), std::max(0, height));
}

void SimpleWaveView::resized()
{
    viewport->setBounds(getLocalBounds());
    MemorySample* sample = view->GetMemorySample();
    if (sample == nullptr || sample->GetInfo().frames == 0)
        return;
    const auto frames = static_cast<float>(sample->GetInfo().frames);
    const int width = getWidth();
    // A zoomed-in view keeps its scale when the component changes size, and gives up the scroll
    // bar's height.
    if (!fitPending && frames / static_cast<float>(view->GetFramesPerPixel()) > static_cast<float>(width))
    {
        SizeViewToZoom(viewport->getHeight() - viewport->getScrollBarThickness());
        return;
    }
    // Nothing to fit into yet: the first layout with a size does it.
    if (width <= 0 || getHeight() <= 0)
        return;
    fitPending = false;
    view->SetScale(frames / static_cast<float>(width), 1.0f);
    view->InvalidatePeaks();
    view->repaint();
    SizeViewToZoom(viewport->getHeight());
}

void SimpleWaveView::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const bool command = event.mods.isCommandDown();
    const bool shift = event.mods.isShiftDown();
    if (command)
    {
        const float factor = shift ? kWheelFastTimeZoom : kWheelTimeZoom;
        const auto zoom = static_cast<float>(view->GetTimeZoom());
        view->SetTimeZoom(wheel.deltaY > 0.0f ? zoom / factor : zoom * factor);
    }
    else if (shift)
    {
        const auto zoom = static_cast<float>(view->GetAmplitudeZoom());
        view->SetAmplitudeZoom(zoom * (wheel.deltaY >= 0.0f ? kWheelAmplitudeUp : kWheelAmplitudeDown));
    }
    else
    {
        return;
    }
    view->InvalidatePeaks();
    view->repaint();
    if (MemorySample* sample = view->GetMemorySample())
    {
        // The width at the new zoom decides whether a horizontal scroll bar needs room.
        const double wide =
            std::trunc(static_cast<double>(sample->GetInfo().frames) / view->GetFramesPerPixel());
        SizeViewToZoom(getHeight() - (wide > getWidth() ? viewport->getScrollBarThickness() : 0));
    }
}
} // namespace vyr
