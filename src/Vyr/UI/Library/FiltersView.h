#pragma once

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Library/TagPanels.h"
#include "Vyr/UI/Library/VolumePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
/** The browser's left column: the instrument, timbre and sound-bank panels stacked; the tag panels take the
    height their content needs, the sound-bank panel the rest (at least 100 pixels). Open states are kept in
    the shared preferences. Message thread; the shared preferences store must exist. */
class FiltersView : public juce::Component
{
  public:
    explicit FiltersView(vyr::LibraryBrowserContext& context);
    ~FiltersView() override;

    void updateLayout();
    void resized() override;
    void paint(juce::Graphics& g) override;

    InstrumentTagsPanel instrumentTagsPanel;
    TimbreTagsPanel timbreTagsPanel;
    VolumePanel volumePanel;
    juce::StretchableLayoutManager layout;
    vyr::ConfigFile::Value<bool> hideUnusedTags;
    vyr::ConfigFile::Value<bool> instrumentTagsOpen;
    vyr::ConfigFile::Value<bool> timbreTagsOpen;
    vyr::ConfigFile::Value<bool> volumesOpen;
};
} // namespace vyr
