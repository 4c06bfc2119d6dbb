#pragma once

#include "Vyr/UI/Library/CollapsiblePanel.h"
#include "Vyr/UI/Library/TagCloud.h"
#include "Vyr/Utils/Trackable.h"

namespace vyr
{
class LibraryBrowserContext;

/** "Instruments": the instrument types as one cloud and the sub-types of the selected types below it. At each
    search start the tags that no file matching the other filters carries are hidden or dimmed. */
class InstrumentTagsPanel : public Panel, public vyr::Trackable
{
  public:
    explicit InstrumentTagsPanel(vyr::LibraryBrowserContext& context);

    int getPreferredHeight(int width) override;
    void openStateChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    /** At a search start: the sub-types of the selected instruments. */
    void refreshSubTypes();
    /** When the search's results arrive: its used tags. */
    void refreshUsedTags();
    void syncSelection();
    void syncAfterClear();

    vyr::LibraryBrowserContext& context;
    TagCloud instrumentCloud;
    TagCloud subTypeCloud;
};

/** "Timbre": the timbre tags as one cloud, and the AND/OR button in the title bar. */
class TimbreTagsPanel : public Panel, public vyr::Trackable
{
  public:
    explicit TimbreTagsPanel(vyr::LibraryBrowserContext& context);

    int getPreferredHeight(int width) override;
    void openStateChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void refreshUsedTags();
    void syncSelection();

    vyr::LibraryBrowserContext& context;
    TagCloud timbreCloud;
    juce::DrawableButton operatorButton{"Operator", juce::DrawableButton::ImageFitted};
};
} // namespace vyr
