#pragma once

#include "Tessorin/UI/Multi/MultiPanel.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class EngineProxy;
}

namespace tzr
{
class MultiModeFXView;
class PartsListView;

/** The 30-pixel strip on top of the multi mode page: the multi panel across its whole width. */
class MultiModeViewHeader : public juce::Component
{
  public:
    explicit MultiModeViewHeader(vyr::EngineProxy& proxy);

    MultiPanel& GetPanel() noexcept { return panel; }
    void resized() override;

  private:
    MultiPanel panel;
};

/*  The page the editor shows in its "Multi" view: the multi panel on top, the parts table (mixer or settings
    form, rebuilt whenever the panel switches) and the effects racks of the selected part below it. A double
    click on a part's program in the table asks the editor for the library browser.

    Threads: message thread. */
class MultiModeView : public juce::Component, public vyr::Trackable
{
  public:
    static constexpr int kHeaderHeight = 30;

    explicit MultiModeView(vyr::EngineProxy& proxy);
    ~MultiModeView() override;

    /** The slot of Tessorin::SettingsModeChanged: a new parts table in that form replaces the current one. */
    void RebuildPartsList(bool settingsMode);
    /** The slot of the table's BrowseRequested: the editor opens the browser on the selected part. */
    void OnBrowseRequested();
    /** The effects page's bounds in this page, where the editor lays its compact file browser. */
    juce::Rectangle<int> GetFXViewBounds() const;

    MultiModeViewHeader& GetHeader() noexcept { return *header; }
    PartsListView& GetPartsList() noexcept { return *partsList; }
    MultiModeFXView& GetFXView() noexcept { return *fxView; }
    /** The form the current parts table was built in. */
    bool IsSettingsMode() const noexcept { return settingsMode; }

    void resized() override;

  private:
    vyr::EngineProxy& engineProxy;
    std::unique_ptr<MultiModeViewHeader> header;
    std::unique_ptr<PartsListView> partsList;
    std::unique_ptr<MultiModeFXView> fxView;
    bool settingsMode = false;
};
} // namespace tzr
