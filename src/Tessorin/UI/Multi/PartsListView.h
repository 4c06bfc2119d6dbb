#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class BasicSynthElement;
class Element;
class PartsContainer;
class Plugin;
class Synth;
} // namespace vyr

namespace tzr
{
/*  The table of the multi page: one row per part of the synth ("/vyr") in the synth's order, one column
    per per-part control, in a mixer set or a settings set chosen at construction. Every cell is a widget
    bound to a path and parameter of its part (or its program), so the table stores no values; each refresh
    of a row builds its cells anew. Selecting a row points the synth's "Selected Part" at that part, and
    the table follows the alias when it moves elsewhere.

    Threads: message thread. */
class PartsListView : public juce::TableListBox,
                      public juce::TableListBoxModel,
                      public vyr::ElementView,
                      public vyr::Trackable
{
  public:
    static constexpr int kHeaderHeight = 20;
    static constexpr int kRowHeight = 20;
    /** The first and last column ids; each id selects one cell widget. */
    static constexpr int kFirstColumnId = 1;
    static constexpr int kLastColumnId = 25;
    static constexpr juce::uint32 kSelectedRowColour = 0xFF0F3B5F;
    static constexpr juce::uint32 kOddRowColour = 0xFF262626;
    static constexpr juce::uint32 kEvenRowColour = 0xFF303030;
    /** The arpeggiator page in its call-out box, which adds this much on every side. */
    static constexpr int kArpViewWidth = 680;
    static constexpr int kArpViewHeight = 460;
    static constexpr int kArpBoxMargin = 15;
    static constexpr int kClearPartItem = 1;

    PartsListView(vyr::EngineProxy& proxy, bool settingsMode);
    ~PartsListView() override;

    /** Emitted when the program name of a row is double-clicked. */
    vyr::SignalN<vyr::dummy_mutex> BrowseRequested;

    bool IsSettingsMode() const noexcept { return settingsMode; }
    vyr::Synth* GetSynth() const noexcept { return synth; }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected,
                                             juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void paint(juce::Graphics& g) override;

    void OnPartInserted(vyr::PartsContainer* container, vyr::BasicSynthElement* part);
    void OnPartRemoved(vyr::PartsContainer* container, vyr::BasicSynthElement* part);
    void OnChildAliasChanged(vyr::Element* element, const vyr::String& alias);
    void OnProgramDoubleClicked();
    void SyncSelectionFromEngine();
    void StoreSelectedPart();

    /** Opens the arpeggiator page of the part at partPath in a call-out box over the editor's content
        component (nothing outside an editor). */
    void ShowArpeggiator(const vyr::String& partPath);

    /** The program cell's context menu: "Clear Part" alone. */
    static juce::PopupMenu BuildClearPartMenu();
    /** Its result: kClearPartItem empties the part at partPath; anything else (a dismissed menu) nothing. */
    static void ApplyClearPartResult(vyr::EngineProxy& proxy, const vyr::String& partPath, int result);
    /** The output cell's menu: "Main Out", then the plug-in's other output buses by name, each enabled only
        while the host has it enabled. */
    static juce::PopupMenu BuildOutputMenu(const vyr::Plugin* plugin);
    /** Its result: item 1 routes the part to the main output, item k to bus k - 1; r <= 0 (dismissed) or
        an item without a bus changes nothing. */
    static void ApplyOutputMenuResult(vyr::EngineProxy& proxy, const vyr::String& partPath, int result);

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void AddColumns();
    juce::Component* CreateCell(int row, int columnId);

    const bool settingsMode;
    vyr::Synth* synth = nullptr;
    bool updating = false;
    bool selecting = false;
};
} // namespace tzr
