/*
 * Connects a JUCE table to a vyr::SearchPathsEditor, which holds the entries and judges each edit.
 * The table asks this class for its row count and cell widgets; a picker is tagged with its row, a
 * button with its row and column. The listener callbacks read those tags, pass the edit to the
 * editor and, when it returns true, call updateContent() so that the cells are made again from the
 * entries.
 */
#include "Tessorin/UI/SearchFoldersTable.h"

#include "Vyr/FileSystem/Path.h"

namespace tzr
{
namespace
{
constexpr const char* kIndexProperty = "index";
constexpr const char* kRowProperty = "row";
constexpr const char* kColumnProperty = "col";
constexpr float kEvenRowBrightness = 0.2f;
constexpr float kOddRowBrightness = 0.15f;
/** Rows shown before the box scrolls. */
constexpr int kVisibleRows = 8;

// Meant for the three toggle columns: the default branch gives the automount text for any other
// id, so a new toggle column needs its own case.
const char* TooltipOf(int column)
{
    switch (column)
    {
    case vyr::SearchPathsEditor::kRecursiveColumn:
        return vyr::SearchPathsEditor::kRecursiveTooltip;
    case vyr::SearchPathsEditor::kIndexedColumn:
        return vyr::SearchPathsEditor::kIndexedTooltip;
    default:
        return vyr::SearchPathsEditor::kAutomountTooltip;
    }
}
} // namespace

SearchFoldersTable::SearchFoldersTable(const vyr::String& key) : editor(key)
{
    SetUpColumns();
}

SearchFoldersTable::SearchFoldersTable(vyr::ConfigFile* store, const vyr::String& key) : editor(store, key)
{
    SetUpColumns();
}

SearchFoldersTable::~SearchFoldersTable()
{
    // The cells go before the model they call back; the editor writes the list as it goes.
    setModel(nullptr);
}

void SearchFoldersTable::SetUpColumns()
{
    setName(vyr::SearchPathsEditor::kComponentName);
    setModel(this);
    for (const vyr::SearchPathsEditor::Column& column : vyr::SearchPathsEditor::kColumns)
        getHeader().addColumn(column.header, column.id, column.width, column.minimumWidth,
                              column.maximumWidth, column.flags);
}

// Sums the same kColumns that SetUpColumns() adds, so a changed width carries over: columns of
// 200, 60 and 40 would give 300.
int SearchFoldersTable::GetPreferredWidth()
{
    int width = 0;
    for (const vyr::SearchPathsEditor::Column& column : vyr::SearchPathsEditor::kColumns)
        width += column.width;
    return width;
}

int SearchFoldersTable::getNumRows()
{
    return editor.GetNumRows();
}

void SearchFoldersTable::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    // Saturation 0 leaves a plain grey whatever the hue: row 0 gets brightness 0.2, row 1 gets
    // 0.15. The selected flag is ignored, so selection does not show in the background.
    g.fillAll(juce::Colour::fromHSV(0.0f, 0.0f, row % 2 == 0 ? kEvenRowBrightness : kOddRowBrightness, 1.0f));
}

void SearchFoldersTable::paintCell(juce::Graphics&, int, int, int, int, bool) {}

juce::Component* SearchFoldersTable::refreshComponentForCell(int row, int column, bool,
                                                             juce::Component* existing)
{
    // JUCE leaves it to this method to delete existing when it returns something else. Building
    // each cell anew also keeps the row tags right after a deletion shifts later rows up.
    delete existing;
    // This test must stay ahead of the code below: the toggle branch indexes GetEntries() by row
    // without checking for the add row, which has no entry.
    if (!editor.HasCellComponent(row, column))
        return nullptr;
    if (column == vyr::SearchPathsEditor::kPathColumn)
    {
        const juce::File folder = editor.IsAddRow(row)
                                      ? juce::File()
                                      : juce::File(editor.GetEntries()[static_cast<std::size_t>(row)]
                                                       .path.GetAbsolutePath()
                                                       .ToString()
                                                       .ToJuceString());
        auto* picker = new juce::FilenameComponent(vyr::SearchPathsEditor::kPickerName, folder, false, true,
                                                   false, "*", {}, vyr::SearchPathsEditor::kEmptyPickerText);
        picker->getProperties().set(kIndexProperty, row);
        picker->addListener(this);
        return picker;
    }
    juce::Button* button = nullptr;
    if (column == vyr::SearchPathsEditor::kDeleteColumn)
    {
        button = new juce::TextButton(vyr::SearchPathsEditor::kDeleteButtonText,
                                      vyr::SearchPathsEditor::kDeleteTooltip);
    }
    else
    {
        const vyr::SearchPaths::Entry& entry = editor.GetEntries()[static_cast<std::size_t>(row)];
        auto* toggle = new juce::ToggleButton();
        toggle->setClickingTogglesState(true);
        // Set without notification, since filling in the stored value is not an edit.
        toggle->setToggleState(column == vyr::SearchPathsEditor::kRecursiveColumn ? entry.recursive
                               : column == vyr::SearchPathsEditor::kIndexedColumn ? entry.indexed
                                                                                  : entry.automount,
                               juce::dontSendNotification);
        toggle->setTooltip(TooltipOf(column));
        button = toggle;
    }
    button->getProperties().set(kRowProperty, row);
    button->getProperties().set(kColumnProperty, column);
    button->addListener(this);
    return button;
}

void SearchFoldersTable::filenameComponentChanged(juce::FilenameComponent* picker)
{
    const int row = picker->getProperties().getWithDefault(kIndexProperty, -1);
    const juce::File folder = picker->getCurrentFile();
    if (editor.FolderPicked(row, vyr::String(picker->getCurrentFileText().toRawUTF8()),
                            vyr::Path(folder.getFullPathName().toRawUTF8())))
        updateContent();
}

void SearchFoldersTable::buttonClicked(juce::Button* button)
{
    const int row = button->getProperties().getWithDefault(kRowProperty, -1);
    const int column = button->getProperties().getWithDefault(kColumnProperty, -1);
    // A toggle flips before its listeners run, so getToggleState() is already the new value; the
    // delete button does not toggle and passes false.
    if (editor.ButtonClicked(row, column, button->getToggleState()))
        updateContent();
}

void ShowSearchFoldersTable(juce::Component& target)
{
    auto table = std::make_unique<SearchFoldersTable>(vyr::String("SoundBanksFolders"));
    table->setSize(SearchFoldersTable::GetPreferredWidth() + 4,
                   table->getHeaderHeight() + kVisibleRows * table->getRowHeight() + 4);
    // The box owns the table from here and deletes it on closing, which is what gets the list
    // stored. With no parent component the box sits on the desktop, hence the target's screen
    // bounds.
    juce::CallOutBox::launchAsynchronously(std::move(table), target.getScreenBounds(), nullptr);
}
} // namespace tzr
