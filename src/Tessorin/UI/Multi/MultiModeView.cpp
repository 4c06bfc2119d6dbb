#include "Tessorin/UI/Multi/MultiModeView.h"

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/Multi/MultiModeFXView.h"
#include "Tessorin/UI/Multi/PartsListView.h"
#include "Vyr/UI/Binding/EngineProxy.h"

#include <algorithm>

namespace tzr
{
namespace
{
const char* const kMultiModeSelectedPart = "/vyr/Selected Part";
} // namespace

MultiModeViewHeader::MultiModeViewHeader(vyr::EngineProxy& proxy) : panel(proxy)
{
    addAndMakeVisible(panel);
}

void MultiModeViewHeader::resized()
{
    panel.setBounds(getLocalBounds());
}

MultiModeView::MultiModeView(vyr::EngineProxy& proxy) : engineProxy(proxy)
{
    setName("MultiModeView");
    header = std::make_unique<MultiModeViewHeader>(proxy);
    addAndMakeVisible(*header);
    fxView = std::make_unique<MultiModeFXView>(proxy);
    addAndMakeVisible(*fxView);
    if (auto* product = dynamic_cast<Tessorin*>(proxy.GetProcessor()))
        product->SettingsModeChanged.Connect(this, &MultiModeView::RebuildPartsList);
    // The panel's "mixer" tab starts selected.
    RebuildPartsList(false);
}

MultiModeView::~MultiModeView()
{
    // No slot of a page half gone may run.
    DisconnectAll();
    fxView.reset();
    partsList.reset();
    header.reset();
}

void MultiModeView::RebuildPartsList(bool settings)
{
    auto fresh = std::make_unique<PartsListView>(engineProxy, settings);
    partsList = std::move(fresh);
    settingsMode = settings;
    addAndMakeVisible(*partsList);
    partsList->BrowseRequested.Connect(this, &MultiModeView::OnBrowseRequested);
    // The first table comes before the editor sizes the page.
    if (getWidth() > 0 && getHeight() > 0)
        resized();
}

void MultiModeView::OnBrowseRequested()
{
    if (auto* product = dynamic_cast<Tessorin*>(engineProxy.GetProcessor()))
        product->BrowseRequested.Emit(vyr::String(kMultiModeSelectedPart), false);
}

juce::Rectangle<int> MultiModeView::GetFXViewBounds() const
{
    return fxView->getBounds();
}

void MultiModeView::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Below the header's height (never in the editor) the table and the effects get nothing.
    const int below = std::max(0, height - kHeaderHeight);
    const int half = below / 2;
    header->setBounds(0, 0, width, kHeaderHeight);
    partsList->setBounds(0, header->getBottom(), width, below - half);
    fxView->setBounds(0, partsList->getBottom(), width, half);
}
} // namespace tzr
