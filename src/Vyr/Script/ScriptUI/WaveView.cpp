/*
 * Holds the source of a waveform display as two published strings, a sample path and an oscillator
 * path, where setting one clears the other. Either change queues a full update, and
 * ApplyToComponent then points the component at the source, looking at the sample path first.
 * Files are searched for at that moment, not when the script sets the path.
 */
#include "Vyr/Script/ScriptUI/WaveView.h"

#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/ScriptResourceSearch.h"
#include "Vyr/Script/ScriptUI/WaveViewComponent.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

namespace vyr::ScriptUI
{
WaveView::WaveView(const String& name) : Widget(name)
{
    SetSize(350, 95);
    SetShowLabel(false);
}

void WaveView::SetSample(const String& path)
{
    if (GetSample().View() == path.View())
        return;
    // The other source is cleared before the new one is stored, so a reader in between finds
    // neither rather than both. Bind keeps the same order.
    boundElementPath.Set(String(""));
    sample.Set(path);
    QueueUpdate();
}

void WaveView::Bind(const Element* element)
{
    String path("");
    if (element != nullptr)
    {
        if (dynamic_cast<const SampleBasedOscillator*>(element) == nullptr)
            throw std::runtime_error("not a valid sample based oscillator");
        path = element->GetPath();
    }
    // Null and empty count as equal.
    if (GetBoundElementPath().View() == path.View())
        return;
    sample.Set(String(""));
    boundElementPath.Set(path);
    QueueUpdate();
}

Path WaveView::ResolveSample() const
{
    const String path = GetSample();
    if (path.IsEmpty())
        return Path();
    const ScriptProcessor* processor =
        GetWidgetManager() != nullptr ? GetWidgetManager()->GetProcessor() : nullptr;
    return ScriptResourceSearch::FindExisting(processor, path);
}

std::shared_ptr<WidgetWrapper> WaveView::CreateComponent(EngineProxy& proxy, const String&)
{
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), std::make_shared<WaveViewComponent>(proxy));
}

void WaveView::ApplyToComponent(WidgetWrapper& wrapper, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(wrapper, entry);
    auto* view = dynamic_cast<WaveViewComponent*>(wrapper.GetContent());
    // Only a full update touches the source; a move or a colour change must not reload the sample
    // or rebind the oscillator.
    if (view == nullptr || entry.kind != kFullUpdate)
        return;
    view->MakeReadOnly();
    if (!GetSample().IsEmpty())
    {
        // A sample found nowhere leaves the view showing what it showed.
        const Path found = ResolveSample();
        if (!found.IsEmpty())
            view->SetSamplePath(found);
        return;
    }
    const String bound = GetBoundElementPath();
    if (bound.IsEmpty())
        return;
    // Each full update binds afresh: the old bindings and sample are dropped before the new path
    // is set and bound.
    view->UnbindAll();
    view->ClearSample();
    view->oscillatorPath = bound;
    view->Bind(bound);
}
} // namespace vyr::ScriptUI
