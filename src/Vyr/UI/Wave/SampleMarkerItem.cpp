/*
 * Ties a marker to the playback options and derives from them how far each kind may be dragged.
 * BeginDrag asks for these limits, and a stop counted from the sample's end is first resolved to a
 * frame.
 */
#include "Vyr/UI/Wave/SampleMarkerItem.h"

#include "Vyr/Samples/SamplePlaybackOptions.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/MarkerView.h"

#include <algorithm>

namespace vyr
{
const char* SampleMarkerTag(int kind)
{
    switch (kind)
    {
    case wave::kStartMarker:
        return "S";
    case wave::kEndMarker:
        return "E";
    case wave::kLoopStartMarker:
        return "L";
    case wave::kLoopEndMarker:
        return "R";
    case wave::kCrossfadeMarker:
        return "X";
    default:
        return nullptr;
    }
}

double ResolvedStopFrame(const SamplePlaybackOptions& options, double length)
{
    if (options.stop > 0)
        return static_cast<double>(options.stop);
    // With 48000 frames, a stop of 0 gives 48000, -1000 gives 47000, and anything below -48000
    // gives 0.
    return std::max(0.0, length + static_cast<double>(options.stop));
}

SampleMarkerItem::SampleMarkerItem(int markerKind, SamplePlaybackOptions* playbackOptions, double frames)
    : kind(markerKind), options(playbackOptions)
{
    position = frames;
}

void SampleMarkerItem::GetDragLimits(double& min, double& max, bool keepLoopLength)
{
    // The caller's range stays as it is.
    if (options == nullptr)
        return;
    const double viewLength = view != nullptr ? view->GetLength() : max;
    const double start = options->start;
    const double stop = ResolvedStopFrame(*options, viewLength);
    const double loopStart = options->loop.start;
    const double loopEnd = options->loop.end;
    switch (kind)
    {
    case wave::kStartMarker:
        min = 0.0;
        max = stop;
        break;
    case wave::kEndMarker:
        // While looping is in effect the end may not cut into the loop.
        min = options->loopEnabled && options->loop.type != SampleLoop::OneShot ? loopEnd : start;
        max = viewLength;
        break;
    case wave::kLoopStartMarker:
        min = 0.0;
        // Leaves room for the loop end to travel along: with a loop from 1000 to 5000 and a stop
        // at 8000, the start may reach 4000.
        max = keepLoopLength ? stop - loopEnd + loopStart : loopEnd;
        break;
    case wave::kLoopEndMarker:
        // At this minimum the loop start has arrived at 0.
        min = keepLoopLength ? loopEnd - loopStart : loopStart;
        max = stop;
        break;
    default:
        break;
    }
}

void SampleMarkerItem::paint(juce::Graphics& g)
{
    PaintLine(g);
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        look->DrawSampleMarker(g, *this);
}
} // namespace vyr
