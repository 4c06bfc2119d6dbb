/*
 * Fills a one-column list box from a database query and reports its selection. SetQuery and a
 * change of the watched table only request an update, so several requests made before the message
 * loop gets to them cost one Refresh. Refresh replaces the rows, which painting and selection then
 * read by index behind a range check.
 */
#include "Vyr/UI/FileBrowser/Search/SimpleTableList.h"

#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/UI/FileBrowser/Search/SearchColours.h"

#include <iostream>

namespace vyr
{
SimpleTableList::SimpleTableList(Database* listDatabase, const juce::String& title, const std::string& table,
                                 const std::string& column)
    : juce::ListBox("SimpleTableList", this), database(listDatabase), columnName(column), watchedTable(table)
{
    setMultipleSelectionEnabled(true);
    auto label = std::make_unique<juce::Label>("Label", title);
    label->setSize(100, 28);
    label->setColour(juce::Label::backgroundColourId, juce::Colour(0xffadd8e6));
    setHeaderComponent(std::move(label));
    database->UpdateSignal.Connect(adaptors::MakeDelegate(this, &SimpleTableList::OnDatabaseUpdate));
}

SimpleTableList::~SimpleTableList()
{
    // An update still pending must not reach handleAsyncUpdate once destruction has begun.
    cancelPendingUpdate();
    // The list is its own model; the list box base must let go of it before the overrides it calls
    // are gone.
    setModel(nullptr);
}

void SimpleTableList::SetQuery(const std::string& text, const std::vector<std::string>& values)
{
    query = text;
    queryValues = values;
    triggerAsyncUpdate();
}

void SimpleTableList::OnDatabaseUpdate(const Database::UpdateParams& params)
{
    // The null test comes first because a std::string cannot be compared with a null pointer. The
    // refresh is only requested here, as rows belongs to the message thread.
    if (params.tableName != nullptr && watchedTable == params.tableName)
        triggerAsyncUpdate();
}

void SimpleTableList::handleAsyncUpdate()
{
    Refresh();
}

void SimpleTableList::Refresh()
{
    rows.clear();
    if (query.empty())
        return;
    try
    {
        sqlite3x::sqlite3_command command(database->connection, query);
        // SQLite numbers parameters from 1, so queryValues[0] is bound to parameter 1.
        for (size_t i = 0; i < queryValues.size(); ++i)
            command.bind(static_cast<int>(i) + 1, queryValues[i]);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
        {
            const std::string_view text = cursor.getview(0);
            // The row keeps its own copy, because SQLite's column text lasts only until the next
            // step.
            rows.push_back(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "Value list: " << error.what() << '\n';
    }
    // Also after a failure, so that the list box shows the rows read before it.
    updateContent();
    repaint();
}

std::vector<std::string> SimpleTableList::GetSelectedTexts() const
{
    std::vector<std::string> texts;
    const juce::SparseSet<int> selected = getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
    {
        const int row = selected[i];
        if (row >= 0 && row < static_cast<int>(rows.size()))
            texts.push_back(rows[static_cast<size_t>(row)].toStdString());
    }
    return texts;
}

int SimpleTableList::getNumRows()
{
    return static_cast<int>(rows.size());
}

void SimpleTableList::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row % 2 == 1)
        g.fillAll(FindSearchColour(*this, kSearchOddRowColourId, true));
    if (selected)
        g.fillAll(FindSearchColour(*this, kSearchSelectedRowColourId, true));
    // JUCE may paint row numbers past the last row; those get their background but no text.
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    g.setColour(juce::Colour(0xff000000));
    g.drawText(rows[static_cast<size_t>(row)], 0, 0, width, height, juce::Justification::centredLeft, false);
}

void SimpleTableList::backgroundClicked(const juce::MouseEvent&)
{
    deselectAllRows();
}

void SimpleTableList::selectedRowsChanged(int)
{
    selectionChanged.Emit(this);
}
} // namespace vyr
