/*
 * Feeds a JUCE table from a background search and turns clicks, selection and drags on its rows
 * into signals, a menu or text. SetQuery stores the query and starts a timer, whose tick reaches
 * StartSearch; that first ends a running search, then clears the rows and starts the thread.
 * Batches come back through OnSearchResults, which appends them and asks for an asynchronous
 * refresh. Until that refresh the table may still count rows that results no longer holds, so row
 * numbers coming from JUCE are checked with IsResultRow before they index it.
 */
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"

#include "Vyr/Database/DatabaseCondition.h"
#include "Vyr/Database/FileDatabase.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/Search/SearchColours.h"

#include <iostream>

namespace vyr
{
namespace
{
// A small first batch puts rows on screen early, and larger ones then keep refreshes few: 1,200
// rows arrive as 30, 500, 500 and 170.
constexpr int kResultsFirstBatchRows = 30;
constexpr int kResultsBatchRows = 500;
constexpr int kResultsTimerMs = 10;
constexpr int kResultsAutoSizeMargin = 10;
constexpr int kResultsStarSize = 12;

juce::String ResultsText(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::string ResultsFolderOf(const Path& volumeRoot, Volume& volume, const char* key)
{
    return volumeRoot.GetChild(Path(volume.GetManifestValue("Sounds", key, ""))).ToString().ToStdString();
}

const juce::Path& ResultsStar()
{
    // Built on the first call and then shared, so painting many rows does not rebuild the shape.
    // Its own coordinates do not matter, as paintCell scales it to the cell.
    static const juce::Path star = []
    {
        const float points[][2] = {{25, 1},  {31, 18}, {49, 18}, {35, 29}, {40, 46},
                                   {25, 36}, {10, 46}, {15, 29}, {1, 18},  {19, 18}};
        juce::Path shape;
        shape.setUsingNonZeroWinding(true);
        shape.startNewSubPath(points[0][0], points[0][1]);
        for (size_t i = 1; i < std::size(points); ++i)
            shape.lineTo(points[i][0], points[i][1]);
        shape.closeSubPath();
        return shape;
    }();
    return star;
}
} // namespace

ResultsView::ResultsView(FileDatabase* database)
    : juce::TableListBox("ResultsView", this), fileDatabase(database),
      searchThread(database->GetPath(), kResultsFirstBatchRows, kResultsBatchRows)
{
    // The column ids are positions in SearchResult::columns, so a cell's id indexes its text
    // directly. JUCE does not allow 0 as a column id, which suits kId, as it has no column here.
    juce::TableHeaderComponent& header = getHeader();
    header.addColumn("name", SearchResult::kName, 200, 30, -1);
    header.addColumn("type", SearchResult::kType, 90, 30, -1);
    header.addColumn("fav", SearchResult::kRating, 40, 30, -1);
    header.addColumn("folder", SearchResult::kFilePath, 200, 30, -1);
    header.addColumn("volume", SearchResult::kVolume, 170, 30, -1);
    header.setColumnVisible(SearchResult::kFilePath, false);
    header.setColumnVisible(SearchResult::kType, false);
    setMultipleSelectionEnabled(true);
    searchThread.resultsReady.Connect(adaptors::MakeDelegate(this, &ResultsView::OnSearchResults));
}

ResultsView::~ResultsView()
{
    stopTimer();
    // This waits for the worker, so no further batch can reach the view. The pending update is
    // cancelled after it because the last batch may have just triggered one.
    searchThread.CloseDatabase();
    cancelPendingUpdate();
    // The table is its own model, so it is detached before its base classes are destroyed.
    setModel(nullptr);
}

void ResultsView::SetQuery(const std::string& text, const std::vector<std::string>& values)
{
    // A later call overwrites the stored query, so a burst of calls runs just its last one.
    pendingQuery = text;
    pendingValues = values;
    searchPending = true;
    // Every call restarts the wait: a timer left running from the first call of a burst can tick in its
    // middle (JUCE's first tick may also come early), and the burst would start two searches.
    startTimer(kResultsTimerMs);
}

void ResultsView::CloseSearchDatabase()
{
    searchThread.CloseDatabase();
}

void ResultsView::timerCallback()
{
    if (searchPending)
        StartSearch();
}

void ResultsView::StartSearch()
{
    if (searchThread.isThreadRunning())
    {
        // The tick after the thread has ended starts the new search.
        searchThread.RequestStop();
        // searchPending and the timer stay on, so the check is repeated every tick without
        // blocking the message thread.
        return;
    }
    searchPending = false;
    stopTimer();
    // The rows go before the new run starts, so batches of two queries never mix. The table is not
    // told yet: the old row count stands until the first batch of the new run, even an empty one,
    // triggers an update.
    results.clear();
    searchThread.Start(pendingQuery, pendingValues);
}

void ResultsView::OnSearchResults(const std::vector<SearchResult>& rows)
{
    // Runs on the search thread, but the message manager's lock is held for the call, so results
    // needs no lock of its own.
    results.insert(results.end(), rows.begin(), rows.end());
    // Several batches before the message loop runs merge into one refresh. An empty batch must
    // trigger it too, or a query without matches would leave the old row count in place.
    triggerAsyncUpdate();
}

void ResultsView::handleAsyncUpdate()
{
    // updateContent takes up the new row count; the repaint covers rows whose number stayed the
    // same while their text changed.
    updateContent();
    repaint();
}

Path ResultsView::RowPath(int row) const
{
    // The row must already have passed IsResultRow, as nothing is checked here.
    return Path(String(results[static_cast<size_t>(row)].columns[SearchResult::kFilePath]));
}

juce::String ResultsView::FolderText(const std::string& filePath) const
{
    std::string text = filePath;
    const Path path{String(filePath)};
    if (const std::shared_ptr<Volume> volume = path.GetVolume())
    {
        // On a known volume the instruments or loops folder is cut from the front: with
        // "/V/Instruments" as the folder, "/V/Instruments/Keys/Piano.hvp" becomes
        // "/Keys/Piano.hvp" before its parent is taken. A file under neither folder keeps its full
        // path.
        const Path root = volume->GetRootPath();
        const std::string instruments = ResultsFolderOf(root, *volume, "Instruments");
        const std::string loops = ResultsFolderOf(root, *volume, "Loops");
        if (text.rfind(instruments, 0) == 0)
            text.erase(0, instruments.size());
        else if (text.rfind(loops, 0) == 0)
            text.erase(0, loops.size());
    }
    else
    {
        // Without a volume, everything through the first "Presets/" goes:
        // "/Data/Presets/Bass/Sub.vyrp" leaves "Bass/Sub.vyrp". If it does not occur, the text
        // stays whole.
        static const std::string presets = "Presets/";
        const size_t found = text.find(presets);
        if (found != std::string::npos)
            text.erase(0, found + presets.size());
    }
    return ResultsText(Path(String(text)).GetParent().ToString().ToStdString());
}

juce::String ResultsView::GetCellText(int columnId, int row) const
{
    if (!IsResultRow(row) || columnId < 0 || columnId >= SearchResult::kColumnCount)
        return {};
    const std::string& text = results[static_cast<size_t>(row)].columns[static_cast<size_t>(columnId)];
    switch (columnId)
    {
        case SearchResult::kName:
        {
            const Path name{String(text)};
            const std::string extension = name.GetExtension().ToStdString();
            // The comparison is case-sensitive, hence both spellings of one extension. "Pad.hvp"
            // shows as "Pad", while "Kick.wav" keeps its extension.
            for (const char* known : {".tzrp", ".hvp", ".Hvp", ".vyrp"})
            {
                if (extension == known)
                    return ResultsText(name.GetFileNameWithoutExtension().ToStdString());
            }
            return ResultsText(text);
        }
        case SearchResult::kVolume:
            return ResultsText(Path(String(text)).GetFileNameWithoutExtension().ToStdString());
        case SearchResult::kFilePath:
            return FolderText(text);
        default:
            return ResultsText(text);
    }
}

int ResultsView::getNumRows()
{
    return static_cast<int>(results.size());
}

void ResultsView::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (row % 2 == 1)
        g.fillAll(FindSearchColour(*this, kSearchOddRowColourId, false));
    // Painted after the stripe, so a selected odd row ends up with the selection colour on top.
    if (selected)
        g.fillAll(FindSearchColour(*this, kSearchSelectedRowColourId, false));
}

void ResultsView::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // JUCE may ask for rows past the end of the list, and the columns are indexed directly below.
    if (columnId > SearchResult::kVolume || !IsResultRow(row))
        return;
    const juce::String text = GetCellText(columnId, row);
    g.setColour(findColour(juce::ListBox::textColourId, true));
    if (columnId == SearchResult::kFilePath || columnId == SearchResult::kVolume)
    {
        const std::string& own = results[static_cast<size_t>(row)].columns[static_cast<size_t>(columnId)];
        // Both columns hold paths, so the same test tells whether the file's volume can be found;
        // if not, the text gets the unmounted colour.
        if (Path(String(own)).GetVolume() == nullptr)
            g.setColour(FindSearchColour(*this, kSearchUnmountedTextColourId, false));
    }
    if (columnId == SearchResult::kRating)
    {
        // The rating is compared as text: any value but "0" draws the star, whatever its size.
        if (results[static_cast<size_t>(row)].columns[SearchResult::kRating] != "0")
        {
            // In a column 40 pixels wide the star starts at (40 - 12) / 2 = 14.
            const juce::Rectangle<float> area(static_cast<float>((width - kResultsStarSize) / 2),
                                              static_cast<float>((height - kResultsStarSize) / 2),
                                              static_cast<float>(kResultsStarSize), static_cast<float>(kResultsStarSize));
            g.fillPath(ResultsStar(), ResultsStar().getTransformToScaleToFit(area, true));
        }
        return;
    }
    g.setFont(font);
    g.drawText(text, 0, 0, width, height, juce::Justification::centredLeft, true);
}

int ResultsView::getColumnAutoSizeWidth(int columnId)
{
    // Measures the displayed text of all rows, on screen or not, so the cost grows with the result
    // count. A widest text of 120 pixels gives 130; no rows give 10.
    int widest = 0;
    for (int row = 0; row < getNumRows(); ++row)
        widest = std::max(widest, font.getStringWidth(GetCellText(columnId, row)));
    return kResultsAutoSizeMargin + widest;
}

void ResultsView::cellClicked(int row, int, const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu() || getNumSelectedRows() == 0 || !IsResultRow(row))
        return;
    juce::PopupMenu menu;
    menu.addItem(kFavouriteMenuItem, "add/remove favorite", true, false);
    // Modal loops are off: the answer comes later, when the view may be gone.
    juce::Component::SafePointer<ResultsView> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(),
                       [self](int result)
                       {
                           if (self != nullptr && result == kFavouriteMenuItem)
                               self->ToggleSelectedFavourites();
                       });
}

void ResultsView::ToggleSelectedFavourites()
{
    FileModel model(fileDatabase);
    const juce::SparseSet<int> selected = getSelectedRows();
    try
    {
        // Each file flips from its own state, so a selection rated "0" and "5" ends as "5" and
        // "0". Rows whose path the database does not find are skipped.
        for (int i = 0; i < selected.size(); ++i)
        {
            const int row = selected[i];
            if (!IsResultRow(row))
                continue;
            SearchResult& result = results[static_cast<size_t>(row)];
            if (!model.Load(DatabaseCondition::Equals(DatabaseCondition("filepath", false),
                                                      DatabaseCondition(result.columns[SearchResult::kFilePath]))))
                continue;
            // The database is written before the row's text, so a throw leaves this row and the
            // remaining ones as they were, while earlier flips stay.
            model.SetFavourite(!model.IsFavourite());
            result.columns[SearchResult::kRating].assign(1, model.IsFavourite() ? '5' : '0');
            repaintRow(row);
        }
    }
    catch (const std::exception& error)
    {
        // The model has written the statement; the marks shown stay those saved.
        std::cerr << "File search: the favourite mark cannot be saved: " << error.what() << '\n';
    }
}

void ResultsView::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    if (IsResultRow(row))
        fileOpened.Emit(RowPath(row));
}

void ResultsView::sortOrderChanged(int, bool)
{
    // Nothing is reordered here: the rows keep the query's order until SetQuery brings a new one.
    sortChanged.Emit();
}

void ResultsView::selectedRowsChanged(int lastRowSelected)
{
    // Clearing the selection also calls this, and then no file is announced.
    if (getNumSelectedRows() > 0 && IsResultRow(lastRowSelected))
        fileSelected.Emit(RowPath(lastRowSelected), true);
}

void ResultsView::returnKeyPressed(int lastRowSelected)
{
    if (IsResultRow(lastRowSelected))
        fileOpened.Emit(RowPath(lastRowSelected));
}

juce::var ResultsView::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    juce::String text;
    for (int i = 0; i < rows.size(); ++i)
    {
        const int row = rows[i];
        if (!IsResultRow(row))
            continue;
        // The break goes between entries, so two files give two prefixed lines with none trailing.
        // If no row is valid the text stays empty, and JUCE starts no drag.
        if (text.isNotEmpty())
            text << "\n";
        text << FileColumnView::kDragPrefix << ResultsText(results[static_cast<size_t>(row)].columns[SearchResult::kFilePath]);
    }
    return text;
}
} // namespace vyr
