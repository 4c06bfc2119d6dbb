/*
 * Turns the general wave editor into a passive display by switching off its editing flags and
 * mouse handling and reducing its markers to a play cursor. Clicks pass through the inner view and
 * marker layer to this component, where mouseDown ignores them.
 */
#include "Vyr/Script/ScriptUI/WaveViewComponent.h"

#include "Vyr/Script/ScriptUI/WaveView.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/MarkerItem.h"
#include "Vyr/UI/Wave/WaveView.h"

namespace vyr::ScriptUI
{
WaveViewComponent::WaveViewComponent(EngineProxy& proxy) : WaveEditor(proxy)
{
    // Called from a constructor, this runs the version in this class even when a derived class
    // overrides it.
    MakeReadOnly();
}

void WaveViewComponent::MakeReadOnly()
{
    editingEnabled = false;
    wheelZoomEnabled = false;
    // The editor's keys would edit the sample (Command+X cuts it): a read-only view never takes the focus
    // they need.
    setWantsKeyboardFocus(false);
    vyr::WaveView& view = GetView();
    view.SetTimeViewHeight(0);
    view.selectable = false;
    view.setInterceptsMouseClicks(false, false);
    MarkerView& markers = view.GetMarkerView();
    markers.editable = false;
    markers.setInterceptsMouseClicks(false, false);
}

void WaveViewComponent::RebuildMarkers()
{
    ClearMarkers();
    if (GetOscillator() != nullptr)
        AddPlayCursor()->setInterceptsMouseClicks(false, false);
}

void WaveViewComponent::mouseDown(const juce::MouseEvent&) {}

void WaveViewComponent::colourChanged()
{
    // Qualified because plain WaveView names the script widget in this namespace, which supplies
    // the colour ids below.
    vyr::WaveView& view = GetView();
    for (const int id : {WaveView::kHiWaveColourId, WaveView::kLowWaveColourId, WaveView::kChannelSeparatorColourId,
                         WaveView::kAxisColourId})
        view.setColour(id, findColour(id));
    view.GetMarkerView().setColour(WaveView::kPlaybackCursorColourId, findColour(WaveView::kPlaybackCursorColourId));
    WaveEditor::colourChanged();
}
} // namespace vyr::ScriptUI
