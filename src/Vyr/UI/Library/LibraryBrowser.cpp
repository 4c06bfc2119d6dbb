#include "Vyr/UI/Library/LibraryBrowser.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserHeader.h"

#include <algorithm>

namespace vyr
{
namespace
{
const juce::Colour kLibraryBrowserBackground(0xff0a0a0a);
const char* const kLibraryBrowserName = "LibraryBrowser";
const char* const kLibraryBrowserPreviewPath = "/BrowserPreview";
constexpr int kLibraryBrowserResizerWidth = 5;

/** The plug-in's own store when there is one, else the shared one; null when neither exists. */
ConfigFile* LibraryBrowserStore(EngineProxy& proxy)
{
    if (ConfigFile* store = proxy.GetConfigFile())
        return store;
    return ConfigFileHolder::Instance().Get();
}

/** The selected result's file, when the selection points into the results. */
std::optional<Path> LibraryBrowserSelectedFile(const LibraryBrowserContext& context)
{
    if (!context.selectedIndex.has_value())
        return std::nullopt;
    const int index = *context.selectedIndex;
    if (index < 0 || index >= static_cast<int>(context.results.size()))
        return std::nullopt;
    return Path(String(context.results[static_cast<std::size_t>(index)].filepath.c_str()));
}
} // namespace

// ---- Content ---------------------------------------------------------------------------------------------------

LibraryBrowser::Content::Content(EngineProxy& proxy, LibraryBrowserContext& context)
    : filtersView(context), resultsView(proxy, context), resizerBar(&layout, 1, true)
{
    if (ConfigFile* store = LibraryBrowserStore(proxy))
        resizerPosition = std::make_unique<ConfigFile::Value<float>>(*store, kResizerPositionKey, -1.0f);
    addAndMakeVisible(filtersView);
    addAndMakeVisible(resizerBar);
    addAndMakeVisible(resultsView);
    layout.setItemLayout(0, -0.3, -1.0, -0.6);
    layout.setItemLayout(1, kLibraryBrowserResizerWidth, kLibraryBrowserResizerWidth, kLibraryBrowserResizerWidth);
    layout.setItemLayout(2, -0.2, -1.0, -0.4);
    // 1.0, 0 and the default -1 are no divider positions: the preferred split stays.
    const float stored = resizerPosition != nullptr ? resizerPosition->Get() : -1.0f;
    if (stored > 0.0f && stored < 1.0f)
        pendingProportion = stored;
}

LibraryBrowser::Content::~Content()
{
    if (resizerPosition != nullptr && getWidth() > 0 && getHeight() > 0)
        resizerPosition->Set(static_cast<float>(layout.getItemCurrentPosition(1)) / static_cast<float>(getWidth()));
}

void LibraryBrowser::Content::paint(juce::Graphics& g)
{
    g.fillAll(kLibraryBrowserBackground);
}

void LibraryBrowser::Content::resized()
{
    if (getWidth() < 1 || getHeight() < 1)
        return;
    juce::Component* components[] = {&filtersView, &resizerBar, &resultsView};
    layout.layOutComponents(components, 3, 0, 0, getWidth(), getHeight(), false, true);
    if (!pendingProportion.has_value())
        return;
    const int x = proportionOfWidth(*pendingProportion);
    pendingProportion.reset();
    if (x != layout.getItemCurrentPosition(1))
    {
        layout.setItemPosition(1, x);
        layout.layOutComponents(components, 3, 0, 0, getWidth(), getHeight(), false, true);
    }
}

// ---- Page ------------------------------------------------------------------------------------------------------

LibraryBrowser::LibraryBrowser(EngineProxy& proxy) : engineProxy(proxy)
{
    init();
}

LibraryBrowser::~LibraryBrowser()
{
    DisconnectAll();
    StopAudition();
    // As they go, the content keeps the divider, the header the tab, the context the query and selection.
    fileBrowser.reset();
    content.reset();
    header.reset();
    context.reset();
}

void LibraryBrowser::init()
{
    if (header != nullptr)
        removeChildComponent(header.get());
    if (content != nullptr)
        removeChildComponent(content.get());
    header.reset();
    content.reset();
    if (context != nullptr)
        DisconnectAll();
    context.reset();

    context = std::make_shared<LibraryBrowserContext>(LibraryBrowserStore(engineProxy), String(kLibraryBrowserName));
    context->selectionChanged.Connect(this, &LibraryBrowser::OnSelectionChanged);
    context->documentActivated.Connect(this, &LibraryBrowser::OnDocumentActivated);
    header = std::make_shared<Header>(*context);
    header->onTabChanged = [this] { ShowSelectedTab(); };
    addAndMakeVisible(*header);
    content = std::make_shared<Content>(engineProxy, *context);
    addChildComponent(*content);
    if (fileBrowser != nullptr)
        fileBrowser->closeRequested.Connect(this, &LibraryBrowser::OnFileBrowserCloseRequested);
    context->queryRestored.Emit();
    context->queryChanged.Emit();
}

void LibraryBrowser::SetFileBrowser(FileBrowser* browser)
{
    if (fileBrowser != nullptr)
        removeChildComponent(fileBrowser.get());
    fileBrowser.reset(browser);
    if (fileBrowser != nullptr)
    {
        fileBrowser->closeRequested.Connect(this, &LibraryBrowser::OnFileBrowserCloseRequested);
        addChildComponent(*fileBrowser);
    }
    ShowSelectedTab();
    resized();
}

void LibraryBrowser::ShowSelectedTab()
{
    const bool files = header != nullptr && header->filesTab.getToggleState();
    if (fileBrowser != nullptr)
        fileBrowser->setVisible(files);
    if (content != nullptr)
        content->setVisible(!files);
    resized();
}

void LibraryBrowser::RevealFile(const Path& path)
{
    if (fileBrowser != nullptr)
        fileBrowser->SelectPath(path);
    const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->FindVolume(path.ToString());
    if (volume != nullptr && volume->GetKind() == Volume::KindContainer && context != nullptr)
        context->RevealDocument(path.ToString().ToStdString());
}

void LibraryBrowser::OnSelectionChanged()
{
    if (fileBrowser == nullptr || context == nullptr)
        return;
    if (const std::optional<Path> file = LibraryBrowserSelectedFile(*context))
        fileBrowser->OnFileSelected(*file);
}

void LibraryBrowser::OnDocumentActivated()
{
    StopAudition();
    if (fileBrowser == nullptr || context == nullptr)
        return;
    // The selected document, not the row that was activated.
    const std::optional<Path> file = LibraryBrowserSelectedFile(*context);
    if (!file.has_value())
        return;
    if (MountVolumeOfPath(engineProxy, *file, true))
        fileBrowser->OnFileChosen(*file);
}

void LibraryBrowser::OnFileBrowserCloseRequested(bool keep)
{
    closeRequested.Emit(keep);
}

void LibraryBrowser::StopAudition()
{
    if (Element* preview = engineProxy.getElement(String(kLibraryBrowserPreviewPath)))
        preview->SetParameterDeferred(SamplePlayback::GetPlayingId(), false, true);
}

bool LibraryBrowser::keyPressed(const juce::KeyPress& key)
{
    if (!key.isKeyCode(juce::KeyPress::escapeKey) ||
        key.getModifiers().withoutMouseButtons() != juce::ModifierKeys() || header == nullptr)
        return false;
    // The close button's shortcut sees only keys the window system holds down, and clicks as such a key goes
    // up (it holds the button down until then); any other Escape that reaches the page is clicked here.
    if (header->closeButton.getState() != juce::Button::buttonDown)
        header->closeButton.triggerClick();
    return true;
}

void LibraryBrowser::paint(juce::Graphics& g)
{
    g.fillAll(kLibraryBrowserBackground);
}

void LibraryBrowser::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    if (header != nullptr)
        header->setBounds(area.removeFromTop(std::min(area.getHeight(), kHeaderHeight)));
    if (fileBrowser != nullptr)
        fileBrowser->setBounds(area);
    if (content != nullptr)
        content->setBounds(area);
}
} // namespace vyr
