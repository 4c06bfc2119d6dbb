/*
 * Builds components for the widgets of a script's interface and keeps them in step with the
 * script. The load signals act at once on the message thread; from another thread they leave flags
 * and a link under handOverMutex for handleAsyncUpdate to carry out. RebuildContent attaches to
 * the UI manager, builds the tree from the main panel down and starts the timer, whose ticks apply
 * the queued updates; ReleaseContent undoes all of that. Where both mutexes are held together, the
 * link's is taken first and handOverMutex second.
 */
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"

#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUILnF.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/ViewLink.h"
#include "Vyr/Script/ScriptUI/Viewport.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/LookAndFeel/KeptLayer.h"

#include <algorithm>

namespace vyr::ScriptUI
{
namespace
{
// Asks for the message manager without creating one; when there is none the answer is false and
// the work takes the handed-over way.
bool OnMessageThread()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
           juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread();
}

// A gap anywhere in the chain gives a null link, which RebuildContent takes as nothing to build.
std::shared_ptr<ViewLink> LinkOf(const ScriptProcessor* element)
{
    WidgetManager* widgetManager = element != nullptr ? element->GetWidgetManager() : nullptr;
    UIManager* uiManager = widgetManager != nullptr ? widgetManager->GetUIManager() : nullptr;
    return uiManager != nullptr ? uiManager->GetLink() : nullptr;
}
} // namespace

ScriptUIContent::ScriptUIContent(EngineProxy& proxy, const String& elementPath, bool limit)
    : SimpleElementView(proxy), lookAndFeel(std::make_unique<ScriptUILnF>()), limitToDefaultSize(limit)
{
    setLookAndFeel(lookAndFeel.get());
    SetPath(elementPath);
}

// The order matters: the signals are cut first so that no handler triggers another update after
// the cancel, and the look and feel is unset before the member that owns it is destroyed, because
// the component holds only a plain pointer to it.
ScriptUIContent::~ScriptUIContent()
{
    DisconnectAll();
    cancelPendingUpdate();
    ReleaseContent();
    setLookAndFeel(nullptr);
}

// ---- Following the element
// ----------------------------------------------------------------------------------

void ScriptUIContent::ElementChanged(const ElementChange& change)
{
    // The old element's signals and components go before processor is replaced, so nothing built
    // for one script is left when the next one is followed.
    DisconnectAll();
    ReleaseContent();
    SimpleElementView::ElementChanged(change);
    processor = nullptr;
    Element* element = change.element;
    // A proxy is represented by its first target; a proxy without targets counts as no element,
    // and the view stays empty.
    if (auto* proxy = dynamic_cast<ElementProxy*>(element))
        element = proxy->GetTargets().empty() ? nullptr : *proxy->GetTargets().begin();
    auto* script = dynamic_cast<ScriptProcessor*>(element);
    if (script == nullptr)
        return;
    processor = script;
    script->aboutToLoad.Connect(this, &ScriptUIContent::OnAboutToLoad);
    script->loaded.Connect(this, &ScriptUIContent::OnLoaded);
    script->errorStateChanged.Connect(this, &ScriptUIContent::OnErrorStateChanged);
    RebuildContent(LinkOf(script));
}

void ScriptUIContent::OnAboutToLoad(ScriptProcessor*)
{
    if (OnMessageThread())
    {
        ClearContent();
        return;
    }
    // The reloading thread: stop the queueing and empty the ring now, under the link's lock (the drain, the
    // ring's consumer, holds it too); the components go on the message thread.
    std::shared_ptr<ViewLink> current;
    {
        const std::lock_guard<std::mutex> guard(handOverMutex);
        current = link;
        pendingClear = true;
        // A rebuild still waiting from an earlier load is dropped with its link, since the
        // managers it would show are about to be replaced.
        pendingRebuild = false;
        pendingLink.reset();
    }
    // handOverMutex is already released here. RebuildContent takes it while holding the link's
    // mutex, so taking the two in the opposite order could deadlock. The local copy keeps the link
    // alive meanwhile.
    if (current != nullptr)
    {
        const std::lock_guard<std::mutex> guard(current->GetMutex());
        if (UIManager* uiManager = current->GetUIManager())
            uiManager->DetachView();
    }
    triggerAsyncUpdate();
}

void ScriptUIContent::OnLoaded(ScriptProcessor* element)
{
    if (OnMessageThread())
    {
        RebuildContent(LinkOf(element));
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(handOverMutex);
        // The link is fetched on the loading thread, so the message thread later works from the
        // stored link and does not have to look through the script's managers.
        pendingLink = LinkOf(element);
        pendingRebuild = true;
    }
    triggerAsyncUpdate();
}

// Sets no flag, so the update that follows comes down to the repaint, in which paintOverChildren
// asks the script for its error state again.
void ScriptUIContent::OnErrorStateChanged(ScriptProcessor*, bool)
{
    triggerAsyncUpdate();
}

void ScriptUIContent::handleAsyncUpdate()
{
    bool clear = false;
    bool rebuild = false;
    std::shared_ptr<ViewLink> rebuildLink;
    {
        const std::lock_guard<std::mutex> guard(handOverMutex);
        // Swapping with false takes each request and resets it in one step under the lock. Several
        // triggers may end in a single callback, which is why the work is kept in flags: a whole
        // reload before the callback arrives with both set, and the clearing has to run before the
        // rebuild.
        std::swap(clear, pendingClear);
        std::swap(rebuild, pendingRebuild);
        rebuildLink = std::move(pendingLink);
    }
    if (clear)
        ClearContent();
    if (rebuild)
        RebuildContent(std::move(rebuildLink));
    repaint();
}

// ---- Building ---------------------------------------------------------------------------------------------

void ScriptUIContent::ReleaseContent()
{
    // Stopped first, so that no tick drains updates into components that are going away.
    stopTimer();
    removeAllChildren();
    // Children first: each leaves its parent's view before that dies.
    while (!components.empty())
        components.pop_back();
    std::shared_ptr<ViewLink> current;
    {
        const std::lock_guard<std::mutex> guard(handOverMutex);
        // The link is moved out under handOverMutex and detached afterwards under its own mutex,
        // so the two locks are not nested here.
        current = std::move(link);
    }
    if (current != nullptr)
    {
        const std::lock_guard<std::mutex> guard(current->GetMutex());
        if (UIManager* uiManager = current->GetUIManager())
            uiManager->DetachView();
    }
}

void ScriptUIContent::ClearContent()
{
    ReleaseContent();
}

// Needs link and generation to be set already, as both go into the wrapper's message target. The
// components list holds the wrapper, while the widget gives out a weak pointer to it. A null
// result means the widget has no component, and the callers then skip whatever lies below it.
std::shared_ptr<WidgetWrapper> ScriptUIContent::BuildComponent(Widget& widget, UIManager&)
{
    std::shared_ptr<WidgetWrapper> wrapper = widget.CreateComponent(GetEngineProxy(), GetPath());
    if (wrapper == nullptr)
        return nullptr;
    widget.SetComponent(wrapper);
    wrapper->SetMessageTarget(link, widget.GetIndex(), generation);
    wrapper->SetLabelText(widget.GetLabelText());
    components.emplace_back(&widget, wrapper);
    return wrapper;
}

void ScriptUIContent::BuildChild(Widget& child, juce::Component& parent, UIManager& uiManager)
{
    std::shared_ptr<WidgetWrapper> wrapper = BuildComponent(child, uiManager);
    if (wrapper == nullptr)
        return;
    // The index -1 puts the component in front of its siblings, so widgets later in the panel's
    // list cover earlier ones.
    parent.addAndMakeVisible(*wrapper, -1);
    child.ApplyToComponent(*wrapper, UpdateEntry{kFullUpdate, &child, 0});
    if (auto* panel = dynamic_cast<Panel*>(&child))
    {
        // Children go into the wrapper's inner component, not into the wrapper itself; without an
        // inner component they are not built.
        if (juce::Component* inner = wrapper->GetContent())
            CreateChildComponents(*panel, *inner, uiManager);
        return;
    }
    auto* viewport = dynamic_cast<Viewport*>(&child);
    Widget* viewed = viewport != nullptr ? viewport->GetContent() : nullptr;
    auto* view = dynamic_cast<juce::Viewport*>(wrapper->GetContent());
    if (viewed == nullptr || view == nullptr)
        return;
    std::shared_ptr<WidgetWrapper> viewedWrapper = BuildComponent(*viewed, uiManager);
    if (viewedWrapper == nullptr)
        return;
    // The false keeps the viewport from deleting the viewed component, which is owned through the
    // components list.
    view->setViewedComponent(viewedWrapper.get(), false);
    viewed->ApplyToComponent(*viewedWrapper, UpdateEntry{kFullUpdate, viewed, 0});
    if (auto* viewedPanel = dynamic_cast<Panel*>(viewed))
        if (juce::Component* inner = viewedWrapper->GetContent())
            CreateChildComponents(*viewedPanel, *inner, uiManager);
}

void ScriptUIContent::CreateChildComponents(const Panel& panel, juce::Component& parent, UIManager& uiManager)
{
    for (Widget* child : panel.GetChildren())
        if (child != nullptr)
            BuildChild(*child, parent, uiManager);
}

// A height of 0 stands for one to be computed: children reaching down to 300 give 300, children
// reaching 30 give the minimum of 55. The result is written to the panel, so later calls return it
// without measuring the children again.
int ScriptUIContent::ResolveHeight(Panel& mainPanel)
{
    int height = mainPanel.GetHeight();
    if (height == 0)
    {
        height = std::max(mainPanel.GetChildrenExtent().second, kMinimumHeight);
        mainPanel.SetSizeFromView(mainPanel.GetWidth(), height);
    }
    return height;
}

void ScriptUIContent::RebuildContent(std::shared_ptr<ViewLink> viewLink)
{
    ReleaseContent();
    if (processor == nullptr || viewLink == nullptr)
        return;
    // Held for the whole build, so that another thread that needs this mutex to take the managers
    // down has to wait until the widgets have been walked.
    const std::lock_guard<std::mutex> guard(viewLink->GetMutex());
    UIManager* uiManager = viewLink->GetUIManager();
    WidgetManager* widgetManager = uiManager != nullptr ? uiManager->GetWidgetManager() : nullptr;
    if (widgetManager == nullptr || widgetManager->GetMainPanel() == nullptr)
        return;
    {
        // Stored before any component is built, because BuildComponent passes link on to each
        // wrapper.
        const std::lock_guard<std::mutex> handOver(handOverMutex);
        link = viewLink;
    }
    // Has to come before the first BuildComponent, which hands this number to the wrapper.
    generation = uiManager->AttachView();

    Panel& mainPanel = *widgetManager->GetMainPanel();
    std::shared_ptr<WidgetWrapper> mainWrapper = BuildComponent(mainPanel, *uiManager);
    if (mainWrapper == nullptr)
        return;
    addAndMakeVisible(*mainWrapper, -1);
    mainPanel.ApplyToComponent(*mainWrapper, UpdateEntry{kFullUpdate, &mainPanel, 0});
    if (juce::Component* inner = mainWrapper->GetContent())
        CreateChildComponents(mainPanel, *inner, *uiManager);

    // The message thread writes the main panel's size itself: the ring's only producer is the script's
    // thread.
    const int width = mainPanel.GetWidth() == 0 ? kDefaultWidth : mainPanel.GetWidth();
    const int height = ResolveHeight(mainPanel);
    // With the limit, 1000 x 600 becomes 720 x 480 and 50 x 30 becomes 120 x 55; without it only
    // the minimum applies and 1000 x 600 stays.
    if (limitToDefaultSize)
        setSize(std::max(std::min(width, kDefaultWidth), kMinimumWidth),
                std::min(std::max(height, kMinimumHeight), kDefaultHeight));
    else
        setSize(std::max(width, kMinimumWidth), std::max(height, kMinimumHeight));
    // The panel gets the size after clamping, so the widget, its wrapper and this view agree on
    // it.
    mainPanel.SetSizeFromView(getWidth(), getHeight());
    mainWrapper->setSize(getWidth(), getHeight());
    // Started last, so the first drain finds a finished tree; the early returns above leave the
    // timer stopped.
    startTimer(kDrainIntervalMs);
}

// ---- Size
// ---------------------------------------------------------------------------------------------------

int ScriptUIContent::GetScriptWidth() const
{
    WidgetManager* widgetManager = processor != nullptr ? processor->GetWidgetManager() : nullptr;
    if (widgetManager == nullptr || widgetManager->GetMainPanel() == nullptr)
        return kDefaultWidth;
    // Once the content is built this is the clamped width that RebuildContent wrote to the panel.
    // A width of 0 means the script chose none.
    const int width = widgetManager->GetMainPanel()->GetWidth();
    if (width == 0)
        return kDefaultWidth;
    return limitToDefaultSize ? std::clamp(width, kMinimumWidth, kDefaultWidth) : width;
}

int ScriptUIContent::GetScriptHeight() const
{
    WidgetManager* widgetManager = processor != nullptr ? processor->GetWidgetManager() : nullptr;
    if (widgetManager == nullptr || widgetManager->GetMainPanel() == nullptr)
        return kDefaultHeight;
    // Although the method is const, this call may write a computed height into the main panel.
    const int height = ResolveHeight(*widgetManager->GetMainPanel());
    return limitToDefaultSize ? std::clamp(height, kMinimumHeight, kDefaultHeight) : height;
}

// ---- Updates
// ------------------------------------------------------------------------------------------------

void ScriptUIContent::timerCallback()
{
    ProcessWidgetUpdates();
}

void ScriptUIContent::ProcessWidgetUpdates()
{
    std::shared_ptr<ViewLink> current;
    {
        const std::lock_guard<std::mutex> guard(handOverMutex);
        current = link;
    }
    if (processor == nullptr || current == nullptr)
    {
        // With no script or no link there is nothing to poll, and the next successful rebuild
        // starts the timer again.
        stopTimer();
        return;
    }
    std::unique_lock<std::mutex> guard(current->GetMutex());
    UIManager* uiManager = current->GetUIManager();
    if (uiManager == nullptr)
    {
        // The managers are gone: their components go here, on the message thread.
        guard.unlock();
        ClearContent();
        return;
    }
    // Read before the drain but carried out after it, so the full update of each component comes
    // on top of the queued entries.
    const bool applyAll = uiManager->TakeRebuildRequest();
    uiManager->Drain(
        [](const UpdateEntry& entry)
        {
            // An entry may name a widget whose component was not built or is already gone; it is
            // then skipped.
            const std::shared_ptr<WidgetWrapper> component = entry.widget->GetComponent().lock();
            if (component == nullptr)
                return;
            if (entry.kind == kEventUpdate)
                entry.widget->ApplyEventToComponent(entry, *component);
            else
                entry.widget->ApplyToComponent(*component, entry);
        });
    if (applyAll)
        for (const auto& [widget, component] : components)
            widget->ApplyToComponent(*component, UpdateEntry{kFullUpdate, widget, 0});
}

// A linear search by pointer; the widget is only compared, not dereferenced.
std::shared_ptr<WidgetWrapper> ScriptUIContent::FindComponent(const Widget* widget) const
{
    for (const auto& [built, component] : components)
        if (built == widget)
            return component;
    return nullptr;
}

// ---- Painting
// -----------------------------------------------------------------------------------------------

void ScriptUIContent::paint(juce::Graphics& g)
{
    // Drawn at the device's pixel scale, so that the copy maps one to one onto the pixels it covers.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The image is sized in physical pixels: a view of 720 x 480 at scale 2 needs 1440 x 960.
    const int width = juce::roundToInt(static_cast<float>(getWidth()) * scale);
    const int height = juce::roundToInt(static_cast<float>(getHeight()) * scale);
    if (width <= 0 || height <= 0)
        return;
    const juce::FillType fill(juce::ColourGradient(juce::Colour(0xff464343), 0.0f, 0.0f,
                                                   juce::Colour(0xff201f1f), 0.0f, static_cast<float>(height),
                                                   false));
    // At one pixel a point the rows of the gradient are filled as solid rows, which are cheaper than the
    // copy.
    if (FillVerticalGradientRows(g, getLocalBounds(), fill))
        return;
    // Only a change of size redraws the copy, which is enough while the two gradient colours are
    // constants. Colours that could change would need a check here as well.
    if (background.getWidth() != width || background.getHeight() != height)
    {
        background = juce::Image(juce::Image::RGB, width, height, false);
        juce::Graphics target(background);
        target.setFillType(fill);
        target.fillAll();
    }
    g.drawImage(background, getLocalBounds().toFloat());
}

void ScriptUIContent::paintOverChildren(juce::Graphics& g)
{
    // Painted after the children, so that the frame lies over widgets that reach the edge.
    if (processor == nullptr || !processor->HasError())
        return;
    g.setColour(juce::Colour(kErrorFrameColour));
    g.drawRect(getLocalBounds().toFloat(), kErrorFrameThickness);
}

// ---- Path drags
// ---------------------------------------------------------------------------------------------

void ScriptUIContent::SetDragActive(bool active)
{
    if (WidgetManager* widgetManager = processor != nullptr ? processor->GetWidgetManager() : nullptr)
        widgetManager->pathDragActive = active;
}

// Accepts any paths, because the handlers below look at none of them and only track whether a drag
// is over the view.
bool ScriptUIContent::IsInterestedInPaths(const std::vector<Path>&)
{
    return true;
}

void ScriptUIContent::PathDragEnter(const std::vector<Path>&, int, int)
{
    SetDragActive(true);
}

void ScriptUIContent::PathDragExit(const std::vector<Path>&)
{
    SetDragActive(false);
}

void ScriptUIContent::PathDragMove(const std::vector<Path>&, int, int) {}

// A drop ends the drag just as leaving does, so the flag is cleared here too; the dropped paths
// themselves are not used.
void ScriptUIContent::PathDropped(const std::vector<Path>&, int, int)
{
    SetDragActive(false);
}
} // namespace vyr::ScriptUI
