#include "Vyr/UI/Library/ResultsView.h"

#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"

#include <algorithm>

namespace
{
constexpr const char* kResultsInfoPanelOpenKey = "LibraryBrowser.results.infoPanel.open";
constexpr juce::uint32 kResultsBackground = 0xff0f0f0f;
constexpr juce::uint32 kResultsCountText = 0xff8c8c8c;
/** The count keeps clear of the title picture on the left and ends 10 pixels from the right edge. */
constexpr int kResultsCountLeft = 80;
constexpr int kResultsCountRightMargin = 10;

vyr::ConfigFile& ResultsViewStore(std::unique_ptr<vyr::ConfigFile>& own)
{
    if (vyr::ConfigFile* shared = vyr::ConfigFileHolder::Instance().Get())
        return *shared;
    own = std::make_unique<vyr::ConfigFile>(
        std::make_shared<vyr::PreferencesDomainStore>("vyr.resultsview", std::filesystem::path(), false));
    return *own;
}
} // namespace

PresetsPanel::PresetsPanel(vyr::LibraryBrowserContext& browserContext)
    : vyr::Panel("Presets", "resource/tagbrowser/svg/presets.svg", "resource/tagbrowser/svg/presets.svg"),
      context(browserContext), table(browserContext)
{
    setTooltip("Library results");
    addAndMakeVisible(table);
    context.resultsChanged.Connect(this, &PresetsPanel::OnResultsChanged);
}

juce::String PresetsPanel::GetCountText() const
{
    return juce::String(static_cast<juce::int64>(context.results.size())) + " results";
}

void PresetsPanel::resized()
{
    vyr::Panel::resized();
    const int title = TitleHeight();
    table.setBounds(0, title, getWidth(), getHeight() - title);
}

int PresetsPanel::getPreferredHeight(int)
{
    return IsOpen() ? kOpenHeight : kTitleHeight;
}

void PresetsPanel::paintOverChildren(juce::Graphics& g)
{
    g.setColour(juce::Colour(kResultsCountText));
    g.setFont(vyr::LibraryBrowserFonts::Regular(13.0f));
    g.drawText(GetCountText(), kResultsCountLeft, 0,
               getWidth() - kResultsCountLeft - kResultsCountRightMargin, kTitleHeight,
               juce::Justification(juce::Justification::right | juce::Justification::verticallyCentred),
               true);
}

ResultsView::ResultsView(vyr::EngineProxy& proxy, vyr::LibraryBrowserContext& context)
    : presetsPanel(context), infoPanel(proxy, context),
      infoPanelOpen(ResultsViewStore(ownStore), vyr::String(kResultsInfoPanelOpenKey), false)
{
    const bool open = infoPanelOpen.Get();
    addAndMakeVisible(presetsPanel);
    presetsPanel.titleButton.setEnabled(false);
    addAndMakeVisible(infoPanel);
    infoPanel.onOpenStateChanged = [this] { resized(); };
    infoPanel.autoCloseButton.setVisible(true);
    infoPanel.resized();
    infoPanel.titleButton.setToggleState(open, juce::sendNotificationSync);
    infoPanel.closedTitle.setVisible(!infoPanel.IsOpen());
    infoPanel.openTitle.setVisible(infoPanel.IsOpen());
}

ResultsView::~ResultsView()
{
    infoPanelOpen.Set(infoPanel.IsOpen());
}

void ResultsView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kResultsBackground));
}

void ResultsView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int info = std::min(h, infoPanel.getPreferredHeight(w));
    infoPanel.setBounds(0, h - info, w, info);
    presetsPanel.setBounds(0, 0, w, h - info);
}
