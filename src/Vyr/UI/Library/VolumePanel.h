#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/UI/Library/CollapsiblePanel.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class LibraryBrowserContext;

/** The sound banks of the tag library as picture tiles; the selected tiles are the query's volume filter.
    At each search start the banks without a matching file are hidden. Message thread. */
class VolumeGrid : public juce::Component, public juce::AsyncUpdater, public vyr::Trackable
{
  public:
    class VolumeComponent : public juce::Component, public juce::SettableTooltipClient
    {
      public:
        /** pictures: the connection that finds the bank's banner (none: name or logo only). */
        VolumeComponent(const vyr::DatabaseV2::Volume& volume, vyr::DatabaseV2* pictures);
        void paint(juce::Graphics& g) override;

        const std::int64_t volumeId;
        const std::string name;
        bool selected = false;
        juce::Image image;
        std::unique_ptr<juce::Drawable> logo;
    };

    /** Never shown as tiles (support volumes, not sound banks). */
    static bool IsHiddenVolumeName(const std::string& name);

    explicit VolumeGrid(vyr::LibraryBrowserContext& context);
    ~VolumeGrid() override;

    std::vector<vyr::DatabaseV2::Volume> getShownVolumes() const;
    void setVolumes(const std::vector<vyr::DatabaseV2::Volume>& volumes);
    void rebuild();
    void refreshUsedVolumes();
    void commitSelection(bool search);
    int layoutTiles(int width, bool measureOnly, bool scrollBar);
    bool moveSelection(int rowStep, int columnStep);
    void scrollToFirstSelected();

    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** The tile under a click: Command flips it, a plain click selects it alone or unselects it. */
    void ClickTile(VolumeComponent& tile, bool command);

    juce::Viewport viewport;
    juce::Component content;
    vyr::LibraryBrowserContext& context;
    std::vector<std::shared_ptr<VolumeComponent>> tiles;
    int tileSize = 150;
};

/** "Soundware": the volume grid with the mosaic-size button in its title bar. */
class VolumePanel : public Panel, public vyr::Trackable
{
  public:
    static constexpr const char* kMosaicSizeKey = "LibraryBrowser.filters.volumePanel.mosaicSize";

    explicit VolumePanel(vyr::LibraryBrowserContext& context);

    int getPreferredHeight(int width) override;
    void openStateChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void syncSelection();

    vyr::LibraryBrowserContext& context;
    juce::DrawableButton mosaicButton{"Mosaic Size", juce::DrawableButton::ImageFitted};
    VolumeGrid grid;
};
} // namespace vyr
