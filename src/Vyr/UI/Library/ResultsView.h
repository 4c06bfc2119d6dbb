#pragma once

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Library/CollapsiblePanel.h"
#include "Vyr/UI/Library/PresetInfoPanel.h"
#include "Vyr/UI/Library/ResultsTableView.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class EngineProxy;
class LibraryBrowserContext;
} // namespace vyr

/** "Presets": the results table under a title bar that counts the results; it cannot be closed. */
class PresetsPanel : public vyr::Panel, public vyr::Trackable
{
  public:
    static constexpr int kOpenHeight = 130;

    explicit PresetsPanel(vyr::LibraryBrowserContext& context);

    /** "N results", exactly so ("1 results"). */
    juce::String GetCountText() const;

    void resized() override;
    int getPreferredHeight(int width) override;
    void paintOverChildren(juce::Graphics& g) override;

    vyr::LibraryBrowserContext& context;
    vyr::ResultsTableView table;

  private:
    void OnResultsChanged() { repaint(); }
};

/*  The right column of the library browser: the presets panel above, the info panel below at its own
    preferred height. The info panel's open state is kept in the shared preferences, read when the view is
    built and written when it goes. Unrelated to vyr::ResultsView of the file index's search page.

    Threads: message thread. */
class ResultsView : public juce::Component
{
  public:
    ResultsView(vyr::EngineProxy& proxy, vyr::LibraryBrowserContext& context);
    ~ResultsView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    PresetsPanel presetsPanel;
    PresetInfoPanel infoPanel;

  private:
    std::unique_ptr<vyr::ConfigFile> ownStore;

  public:
    vyr::ConfigFile::Value<bool> infoPanelOpen;
};
