/*
 * Presents the context's results as table rows and turns clicks, keys, header sorting and stars
 * into calls on that context. News comes back through two signals: resultsChanged makes the table
 * count its rows again and adopt the context's selection, queryRestored makes the header show the
 * query's sort. Rows are looked up by index when a cell is painted or refreshed, so each lookup
 * checks the index against the present size. Column settings are read in the constructor and
 * written back in the destructor.
 */
#include "Vyr/UI/Library/ResultsTableView.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"

#include <functional>

namespace vyr
{
namespace
{
const char* const kStarPicture = "resource/tagbrowser/svg/star.svg";
// Star buttons are reused for other rows, so each carries its present row under this property
// instead of having it fixed in its click handler.
const juce::Identifier kRowProperty("row");
/** Extensions this long or longer are part of a name ("Vol. 2 Strings"), not a file type. */
constexpr int kLongExtension = 6;

vyr::ConfigFile* ResultsTableStore()
{
    return vyr::ConfigFileHolder::Instance().Get();
}
} // namespace

ResultsTableView::ResultsTableView(vyr::LibraryBrowserContext& browserContext)
    : juce::TableListBox("ResultsView", nullptr), context(browserContext)
{
    headerLookAndFeel.setColour(juce::PopupMenu::backgroundColourId, juce::Colour::greyLevel(0.1f));
    setModel(this);
    setMultipleSelectionEnabled(false);
    juce::TableHeaderComponent& header = getHeader();
    header.setLookAndFeel(&headerLookAndFeel);
    // The flags 21 are visible, draggable and sortable: the star column can be neither resized nor
    // switched off in the header's menu. The 31 of the text columns adds both.
    header.addColumn("", kStarColumn, 22, 22, 22, 21);
    header.addColumn("Name", kNameColumn, 150, 120, -1, 31);
    header.addColumn("Soundware", kVolumeColumn, 110, 110, -1, 31);
    header.setColumnVisible(kVolumeColumn, false);
    header.setStretchToFitActive(true);
    header.setColour(juce::TableHeaderComponent::textColourId, juce::Colour(0xff8c8c8c));
    header.setColour(juce::TableHeaderComponent::backgroundColourId, juce::Colour(0xff171717));
    header.setColour(juce::TableHeaderComponent::outlineColourId, juce::Colour(0xff171717));
    header.setColour(juce::TableHeaderComponent::highlightColourId, juce::Colour(0xff222222));
    addMouseListener(this, true);
    setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff0f0f0f));
    context.resultsChanged.Connect(this, &ResultsTableView::OnResultsChanged);
    context.queryRestored.Connect(this, &ResultsTableView::OnQueryRestored);
    // Stored values replace the defaults above. The header raises a width below a column's
    // minimum, so a stored 50 for the name column becomes 120.
    if (const vyr::ConfigFile* store = ResultsTableStore())
    {
        header.setColumnVisible(kVolumeColumn, store->GetBool(Key(".results.showVolume"), false));
        header.setColumnWidth(kVolumeColumn, store->GetInt(Key(".results.volumeWidth"), 110));
        header.setColumnWidth(kNameColumn, store->GetInt(Key(".results.nameWidth"), 150));
    }
}

ResultsTableView::~ResultsTableView()
{
    juce::TableHeaderComponent& header = getHeader();
    header.setLookAndFeel(nullptr);
    // The star buttons belong to the rows, which outlive this class's members.
    std::function<void(juce::Component&)> releaseStars = [&](juce::Component& parent)
    {
        for (juce::Component* child : parent.getChildren())
        {
            if (&child->getLookAndFeel() == &ratingLookAndFeel)
                child->setLookAndFeel(nullptr);
            releaseStars(*child);
        }
    };
    releaseStars(*this);
    if (vyr::ConfigFile* store = ResultsTableStore())
    {
        store->SetBool(Key(".results.showVolume"), header.isColumnVisible(kVolumeColumn));
        store->SetInt(Key(".results.volumeWidth"), header.getColumnWidth(kVolumeColumn));
        store->SetInt(Key(".results.nameWidth"), header.getColumnWidth(kNameColumn));
    }
    removeMouseListener(this);
    // The model base is destroyed before the table base, whose destructor must not find a pointer
    // to it.
    setModel(nullptr);
}

// The context's name comes first, so browsers with different names keep separate settings: a
// context named "A" uses "A.results.nameWidth".
vyr::String ResultsTableView::Key(const char* suffix) const
{
    return context.name + suffix;
}

// The length tested counts the dot. "Pad.abc" gives 7 - 3 = 4 and shows as "Pad"; "Vol. 2 Strings"
// gives 14 - 3 = 11 and stays whole.
juce::String ResultsTableView::NameText(const std::string& documentName)
{
    const vyr::Path path{vyr::String(documentName)};
    const juce::String name = path.GetFileName().ToJuceString();
    const int dot = name.lastIndexOfChar('.');
    if (dot >= 0 && name.length() - dot >= kLongExtension)
        return name;
    return path.GetFileNameWithoutExtension().ToJuceString();
}

juce::String ResultsTableView::VolumeText(const std::string& filepath)
{
    const vyr::Path path{vyr::String(filepath)};
    return vyr::Path(path.GetVolumeName()).GetFileNameWithoutExtension().ToJuceString();
}

// Column ids and sortBy numbers differ: the star is column 1 but sortBy 2, the sound bank column 3
// but sortBy 1. The name column takes the default.
int ResultsTableView::SortByForColumn(int columnId)
{
    switch (columnId)
    {
        case kVolumeColumn:
            return 1;
        case kStarColumn:
            return 2;
        default:
            return 0;
    }
}

int ResultsTableView::ColumnForSortBy(int sortBy)
{
    return sortBy == 1 ? kVolumeColumn : sortBy == 2 ? kStarColumn : kNameColumn;
}

void ResultsTableView::OnResultsChanged()
{
    // The new row count must be known before a row is selected or scrolled to.
    updateContent();
    int row = 0;
    if (context.selectedIndex)
    {
        row = *context.selectedIndex;
        juce::SparseSet<int> rows;
        rows.addRange({row, row + 1});
        // Silent, because the selection came from the context; a notification would run
        // selectedRowsChanged and send it straight back.
        setSelectedRows(rows, juce::dontSendNotification);
    }
    else
    {
        setSelectedRows({}, juce::dontSendNotification);
    }
    scrollToEnsureRowIsOnscreen(row);
}

// If the header's sort changes here, JUCE reports it later through sortOrderChanged, so the same
// sort is handed to the context once more.
void ResultsTableView::OnQueryRestored()
{
    getHeader().setSortColumnId(ColumnForSortBy(context.query.sortBy), context.query.sortAsc);
}

// The caller owns the returned button. Its look-and-feel is a member of this view, which is why
// the destructor walks the rows to detach it.
juce::DrawableButton* ResultsTableView::CreateRatingButton()
{
    auto* button = new juce::DrawableButton("Fav", juce::DrawableButton::ImageFitted);
    button->setLookAndFeel(&ratingLookAndFeel);
    button->setClickingTogglesState(true);
    button->setWantsKeyboardFocus(false);
    button->setEdgeIndent(5);
    const juce::Colour light(0xffd9d9d9);
    const auto plain = makeColouredDrawable(kStarPicture, {{juce::Colours::transparentBlack, juce::Colours::transparentBlack}});
    const auto faint = makeColouredDrawable(kStarPicture, {{light, juce::Colour(0x11ffffff)}});
    const auto dim = makeColouredDrawable(kStarPicture, {{light, juce::Colour(0x22ffffff)}});
    const auto bright = makeColouredDrawable(kStarPicture, {{light, juce::Colours::white}});
    // The first four pictures serve a star that is off (normal, hovered, pressed, disabled), the
    // last four one that is on. The button keeps its own copies, so the local drawables may go.
    button->setImages(dim.get(), plain.get(), bright.get(), faint.get(), plain.get(), bright.get(), bright.get(),
                      faint.get());
    button->setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    return button;
}

bool ResultsTableView::keyPressed(const juce::KeyPress& key)
{
    if (juce::ListBox::keyPressed(key))
        return true;
    // Sends the selected row to the context again even if the selection has not changed, where the
    // list itself would stay silent. With nothing selected the row is -1.
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        context.SelectDocument(getLastRowSelected());
        return true;
    }
    return false;
}

void ResultsTableView::resized()
{
    juce::TableListBox::resized();
    getHeader().resizeAllColumnsToFit(getWidth() - getLookAndFeel().getDefaultScrollbarWidth());
    const int row = getSelectedRow(0);
    if (row > 0 && row < static_cast<int>(context.results.size()))
    {
        juce::Viewport* view = getViewport();
        const int h = getRowHeight();
        const juce::Point<int> position = view->getViewPosition();
        const int top = row * h;
        if (top < position.y || position.y + view->getViewHeight() < top + h)
        {
            const int m = view->getMaximumVisibleHeight();
            // Halfway between the positions that put the row at the top edge and at the bottom
            // edge, which centres it. With h = 20, m = 200 and row 50: top is 1000, the other 1020
            // - 200 = 820, their mean 910, leaving 90 pixels above and below. The max keeps the
            // second position from going negative for early rows.
            view->setViewPosition(position.x, (top + std::max(0, (row + 1) * h - m)) / 2);
        }
    }
}

int ResultsTableView::getNumRows()
{
    return static_cast<int>(context.results.size());
}

// OnResultsChanged selects silently and does not come through here. An emptied selection arrives
// as -1.
void ResultsTableView::selectedRowsChanged(int lastRowSelected)
{
    context.SelectDocument(lastRowSelected);
}

void ResultsTableView::returnKeyPressed(int row)
{
    context.ActivateDocument(row);
}

void ResultsTableView::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    context.ActivateDocument(row);
}

void ResultsTableView::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    context.SetSort(SortByForColumn(newSortColumnId), isForwards, true);
}

void ResultsTableView::paintRowBackground(juce::Graphics& g, int, int width, int height, bool selected)
{
    g.setColour(juce::Colour(selected ? 0xff4d5151 : 0xff0f0f0f));
    g.fillRect(0, 0, width, height);
}

void ResultsTableView::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // The results may have shrunk since the last updateContent(), so an old row number can still
    // arrive. The star column is drawn by its button.
    if (row < 0 || row >= static_cast<int>(context.results.size()) || columnId == kStarColumn)
        return;
    const vyr::DatabaseV2::Document& document = context.results[static_cast<size_t>(row)];
    juce::String text;
    if (columnId == kVolumeColumn)
    {
        g.setFont(LibraryBrowserFonts::Regular(14.0f));
        g.setColour(juce::Colour(0xff666666));
        text = VolumeText(document.filepath);
    }
    else
    {
        g.setFont(LibraryBrowserFonts::Medium(16.0f));
        g.setColour(juce::Colour(0xffa6a6a6));
        text = NameText(document.name);
    }
    g.drawText(text, 5, 0, width - 10, height, juce::Justification::left, true);
}

// The table hands over existingComponent and owns whatever is returned, so a component that is not
// returned must be deleted here. Star cells alone get one, which makes the cast below valid.
juce::Component* ResultsTableView::refreshComponentForCell(int row, int columnId, bool isRowSelected,
                                                           juce::Component* existingComponent)
{
    if (columnId != kStarColumn)
    {
        delete existingComponent;
        return nullptr;
    }
    auto* button = static_cast<juce::DrawableButton*>(existingComponent);
    if (button == nullptr)
    {
        button = CreateRatingButton();
        button->onClick = [this, button] { OnStarClicked(*button); };
    }
    button->setColour(juce::DrawableButton::backgroundColourId,
                      isRowSelected ? juce::Colour(0xff4f4f4f) : juce::Colours::transparentBlack);
    button->getProperties().set(kRowProperty, row);
    if (row >= 0 && row < static_cast<int>(context.results.size()))
        button->setToggleState(context.results[static_cast<size_t>(row)].rating > 0, juce::dontSendNotification);
    return button;
}

void ResultsTableView::OnStarClicked(juce::Button& button)
{
    const int row = static_cast<int>(button.getProperties().getWithDefault(kRowProperty, 0));
    if (row >= 0 && row < static_cast<int>(context.results.size()))
    {
        vyr::DatabaseV2::Document& document = context.results[static_cast<size_t>(row)];
        // The stored rating decides, not the button's toggle state: 0 becomes 5, while 1 to 5
        // become 0.
        const int rating = document.rating < 1 ? 5 : 0;
        if (vyr::DatabaseV2* database = context.GetDatabase())
            document.SetRating(*database, rating);
        else
            document.rating = rating;
    }
    // Refreshes the visible cells, which brings each star's toggle state in line with its rating.
    updateContent();
}

juce::var ResultsTableView::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    if (rows.isEmpty() || rows[0] < 0 || rows[0] >= static_cast<int>(context.results.size()))
        return {};
    return juce::var(juce::String("vyr::Path ") +
                     vyr::ToJuceString(context.results[static_cast<size_t>(rows[0])].filepath));
}

void ResultsTableView::LnF::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    juce::LookAndFeel_V4::drawTableHeaderBackground(g, header);
}

void ResultsTableView::LnF::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                                  const juce::String& columnName, int, int width, int height,
                                                  bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const juce::Colour highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
    if (isMouseDown)
        g.fillAll(highlight);
    else if (isMouseOver)
        g.fillAll(highlight.withMultipliedAlpha(0.625f));
    const int span = std::max(width, 8);
    juce::Rectangle<int> area(4, 0, span - 8, height);
    const juce::Colour text = header.findColour(juce::TableHeaderComponent::textColourId);
    // Takes a square for the sort mark off the right end, so the name is fitted into what remains.
    // At width 150 and height 24, area is 142 wide, s = 24, x = 122, both inner sizes are 16 and
    // the name keeps 118.
    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        const int s = std::min(area.getWidth(), height);
        area.removeFromRight(s);
        const int x = span - 4 - s;
        const int innerWidth = std::max(s - 8, 0);
        const int innerHeight = std::max(height - 8, 0);
        const int letterHeight = innerHeight / 2;
        const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        g.setColour(text);
        g.setFont(juce::Font(static_cast<float>(letterHeight)));
        // The letters take the right end of the square, the arrow the rest. In the same example t
        // = 8, the letters start at 122 + 4 + 16 - 8 = 134, a = 6 and the arrow stands at 122 + 5
        // + 3 = 130.
        const int t = std::min(innerWidth, letterHeight);
        g.drawFittedText(forwards ? "A\nZ" : "Z\nA", x + 4 + innerWidth - t, 4, t, innerHeight,
                         juce::Justification::centred, 1);
        const int a = std::max(innerWidth - t - 2, 0);
        const float arrowX = static_cast<float>(x + 5 + a / 2);
        // The arrow points down for both sort directions; the order of the letters tells them
        // apart. The lower limit of 12 keeps its end from rising above its start in flat headers.
        g.drawArrow(juce::Line<float>(arrowX, 6.0f, arrowX, static_cast<float>(std::max(height, 12) - 6)), 1.5f,
                    static_cast<float>(a), static_cast<float>(a / 2));
    }
    g.setColour(text);
    g.setFont(juce::Font(static_cast<float>(height) * 0.5f));
    g.drawFittedText(columnName, 4, 0, area.getWidth(), std::max(height, 0), juce::Justification::centredLeft, 1);
}
} // namespace vyr
