#pragma once

#include "Vyr/UI/Wave/MarkerItem.h"

namespace vyr
{
class SamplePlaybackOptions;

/** A start, end, loop or play-cursor marker (kinds 1 to 5): it stands for one point of a sample's playback
    options, which bound its drags; the play cursor has none.

    Threads: message thread. */
class SampleMarkerItem : public MarkerItem
{
  public:
    /** options: not owned; null for the play cursor and slices. */
    SampleMarkerItem(int markerKind, SamplePlaybackOptions* playbackOptions, double frames = 0.0);

    void GetDragLimits(double& min, double& max, bool keepLoopLength) override;
    int GetKind() const override { return kind; }
    void paint(juce::Graphics& g) override;

    SamplePlaybackOptions* GetOptions() const noexcept { return options; }

  protected:
    int kind;
    SamplePlaybackOptions* options;
};

/** The letter on a marker's tag: "S", "E", "L", "R", "X" for kinds 1 to 4 and 8; null for the others. */
const char* SampleMarkerTag(int kind);

/** The options' stop as a frame: a stop of 0 or below counts from the end of a sample of length frames. */
double ResolvedStopFrame(const SamplePlaybackOptions& options, double length);
} // namespace vyr
