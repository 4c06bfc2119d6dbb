#pragma once

#include "Vyr/UI/Library/LibraryBrowserLooks.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class LibraryBrowserContext;

/** The matches of the library browser's current search: a star (favourite), the name and the sound bank.
    Rows are the context's results (no copy); selection, sorting, activation and stars go through the
    context. The sound-bank column's visibility and the two text columns' widths are kept in the shared
    preferences. Threads: message thread. */
class ResultsTableView : public juce::TableListBox, public juce::TableListBoxModel, public vyr::Trackable
{
  public:
    enum ColumnId
    {
        kStarColumn = 1,
        kNameColumn = 2,
        kVolumeColumn = 3,
    };

    /** Draws the header's columns with the sort letters and arrow. */
    class LnF : public juce::LookAndFeel_V4
    {
      public:
        void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
        void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                   const juce::String& columnName, int columnId, int width, int height,
                                   bool isMouseOver, bool isMouseDown, int columnFlags) override;
    };

    explicit ResultsTableView(vyr::LibraryBrowserContext& context);
    ~ResultsTableView() override;

    void OnResultsChanged();
    void OnQueryRestored();
    juce::DrawableButton* CreateRatingButton();

    /** The name column's text for a document name: without its extension unless that is 6 characters or
        longer (then it is part of the name, as in "Vol. 2 Strings"). */
    static juce::String NameText(const std::string& documentName);
    /** The sound-bank column's text for a file path: its volume name without extension. */
    static juce::String VolumeText(const std::string& filepath);
    /** The query's sortBy for a header column id (0 without a sort column), and back. */
    static int SortByForColumn(int columnId);
    static int ColumnForSortBy(int sortBy);

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    int getNumRows() override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int row) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& event) override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool isRowSelected,
                                             juce::Component* existingComponent) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

  private:
    void OnStarClicked(juce::Button& button);
    vyr::String Key(const char* suffix) const;

    vyr::LibraryBrowserContext& context;
    FavouriteButtonLookAndFeel ratingLookAndFeel;
    LnF headerLookAndFeel;
};
} // namespace vyr
