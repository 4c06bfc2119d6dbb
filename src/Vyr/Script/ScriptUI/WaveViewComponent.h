#pragma once

#include "Vyr/UI/SampleEditor/WaveEditor.h"

namespace vyr::ScriptUI
{
/*  The script wave view's component: the wave editor made read-only. It shows the sample and, while an
    oscillator is bound, only the play cursor; it has no ruler, no selection, no wheel zoom, no marker drags
    and no menu. The script's colours reach the inner view and the marker layer.

    Threads: message thread. */
class WaveViewComponent : public WaveEditor
{
  public:
    explicit WaveViewComponent(EngineProxy& proxy);

    /** Hides the ruler and stops the view, the markers and the wheel from answering the mouse. */
    virtual void MakeReadOnly();

    void RebuildMarkers() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void colourChanged() override;
};
} // namespace vyr::ScriptUI
