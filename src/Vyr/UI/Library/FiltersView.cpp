/*
 * Stacks three collapsible panels in a column and remembers which of them are open. The
 * constructor reads the stored states and applies them through the title buttons, and the
 * destructor writes them back. Opening or closing a panel recomputes the heights and lays the
 * column out again.
 */
#include "Vyr/UI/Library/FiltersView.h"

#include "Vyr/FileSystem/ConfigFileHolder.h"

namespace vyr
{
namespace
{
// Dereferences the holder's pointer unchecked, so the store has to exist both when the view is
// built and when it is destroyed.
vyr::ConfigFile& FiltersStore()
{
    return *vyr::ConfigFileHolder::Instance().Get();
}

constexpr int kMinimumVolumePanelHeight = 100;
} // namespace

FiltersView::FiltersView(vyr::LibraryBrowserContext& context)
    : instrumentTagsPanel(context), timbreTagsPanel(context), volumePanel(context),
      hideUnusedTags(FiltersStore(), "LibraryBrowser.hideUnusedTags", true),
      instrumentTagsOpen(FiltersStore(), "LibraryBrowser.filters.instrumentTags.open", true),
      timbreTagsOpen(FiltersStore(), "LibraryBrowser.filters.timbreTags.open", true),
      volumesOpen(FiltersStore(), "LibraryBrowser.filters.volumes.open", true)
{
    addAndMakeVisible(instrumentTagsPanel);
    addAndMakeVisible(timbreTagsPanel);
    addAndMakeVisible(volumePanel);
    const bool hide = hideUnusedTags.Get();
    instrumentTagsPanel.instrumentCloud.setHideUnusedTags(hide);
    instrumentTagsPanel.subTypeCloud.setHideUnusedTags(hide);
    timbreTagsPanel.timbreCloud.setHideUnusedTags(hide);
    for (Panel* panel : {static_cast<Panel*>(&instrumentTagsPanel), static_cast<Panel*>(&timbreTagsPanel),
                         static_cast<Panel*>(&volumePanel)})
    {
        // Installed before the stored states are applied below, so that a panel restored as closed
        // already triggers a new layout.
        panel->onOpenStateChanged = [this]
        {
            updateLayout();
            resized();
        };
    }
    // Panels start open and a button notifies only on a change: a stored true does nothing here,
    // while a stored false runs the full click handler and closes the panel.
    instrumentTagsPanel.titleButton.setToggleState(instrumentTagsOpen.Get(), juce::sendNotification);
    timbreTagsPanel.titleButton.setToggleState(timbreTagsOpen.Get(), juce::sendNotification);
    volumePanel.titleButton.setToggleState(volumesOpen.Get(), juce::sendNotification);
}

FiltersView::~FiltersView()
{
    // Runs while the panels still exist, as members are destroyed after this body. The keys must
    // match those in the constructor, or the states would not be found again.
    vyr::ConfigFile& store = FiltersStore();
    store.SetBool("LibraryBrowser.filters.instrumentTags.open", instrumentTagsPanel.IsOpen());
    store.SetBool("LibraryBrowser.filters.timbreTags.open", timbreTagsPanel.IsOpen());
    store.SetBool("LibraryBrowser.filters.volumes.open", volumePanel.IsOpen());
}

// Equal minimum, maximum and preferred sizes fix the tag panels' heights. Negative sizes are
// fractions of the total, so -1.0 lets the last panel grow into what is left: with a height of 700
// and tag panels of 200 and 150, it gets 350.
void FiltersView::updateLayout()
{
    const double instruments = instrumentTagsPanel.getPreferredHeight(getWidth());
    const double timbres = timbreTagsPanel.getPreferredHeight(getWidth());
    layout.setItemLayout(0, instruments, instruments, instruments);
    layout.setItemLayout(1, timbres, timbres, timbres);
    layout.setItemLayout(2, kMinimumVolumePanelHeight, -1.0, -1.0);
}

void FiltersView::resized()
{
    // Preferred heights are asked for with the current width, so they are refreshed before each
    // layout.
    updateLayout();
    juce::Component* panels[] = {&instrumentTagsPanel, &timbreTagsPanel, &volumePanel};
    layout.layOutComponents(panels, 3, 0, 0, getWidth(), getHeight(), true, true);
}

void FiltersView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff18191a));
}
} // namespace vyr
