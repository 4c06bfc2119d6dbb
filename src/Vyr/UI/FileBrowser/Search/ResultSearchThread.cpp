#include "Vyr/UI/FileBrowser/Search/ResultSearchThread.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <juce_events/juce_events.h>
#include <sqlite3.h>

#include <iostream>
#include <utility>

namespace vyr
{
ResultSearchThread::ResultSearchThread(std::string databasePath, int firstBatch, int batch)
    : juce::Thread("SearchThread"), path(std::move(databasePath)), firstBatchRows(firstBatch), batchRows(batch)
{
}

ResultSearchThread::~ResultSearchThread()
{
    CloseDatabase();
}

void ResultSearchThread::Start(const std::string& text, const std::vector<std::string>& values)
{
    queryText = text;
    queryValues = values;
    startThread();
}

void ResultSearchThread::RequestStop()
{
    signalThreadShouldExit();
    const std::lock_guard<std::mutex> lock(handleLock);
    if (interruptibleHandle != nullptr)
        sqlite3_interrupt(interruptibleHandle);
}

void ResultSearchThread::CloseDatabase()
{
    if (isThreadRunning())
    {
        RequestStop();
        waitForThreadToExit(-1);
    }
    SetInterruptibleHandle(nullptr);
    database.reset();
}

void ResultSearchThread::SetInterruptibleHandle(sqlite3* handle)
{
    const std::lock_guard<std::mutex> lock(handleLock);
    interruptibleHandle = handle;
}

void ResultSearchThread::run()
{
    try
    {
        Search();
    }
    catch (const std::exception& error)
    {
        // A stopped run ends through the interrupt's error: that is no failure.
        if (!threadShouldExit())
            std::cerr << "File search: " << error.what() << '\n';
    }
    pendingRows.clear();
}

void ResultSearchThread::Search()
{
    if (database == nullptr)
    {
        database = std::make_unique<FileDatabase>(path, database::kWorkerBusyTimeoutMs);
        SetInterruptibleHandle(database->connection.db());
    }
    {
        sqlite3x::sqlite3_command command(database->connection, queryText);
        for (size_t i = 0; i < queryValues.size(); ++i)
            command.bind(static_cast<int>(i) + 1, queryValues[i]);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        const int columns = std::min(cursor.colcount(), SearchResult::kColumnCount);
        int rowsRead = 0;
        while (!threadShouldExit() && cursor.step())
        {
            SearchResult row;
            for (int column = 0; column < columns; ++column)
                row.columns[static_cast<size_t>(column)] = cursor.getstring(column);
            pendingRows.push_back(std::move(row));
            ++rowsRead;
            if (!threadShouldExit() &&
                (static_cast<int>(pendingRows.size()) >= batchRows || rowsRead == firstBatchRows))
                Deliver();
        }
    }
    if (!threadShouldExit())
        Deliver();
}

bool ResultSearchThread::Deliver()
{
    const juce::MessageManagerLock lock(this);
    if (!lock.lockWasGained() || threadShouldExit())
        return false;
    resultsReady.Emit(pendingRows);
    pendingRows.clear();
    return true;
}
} // namespace vyr
