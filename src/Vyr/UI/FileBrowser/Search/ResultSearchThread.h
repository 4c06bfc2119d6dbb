#pragma once

#include "Vyr/UI/FileBrowser/Search/SearchResult.h"
#include "Vyr/Utils/Signal.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace vyr
{
class FileDatabase;

/** Runs one search of the older index per start, on a connection of its own to the index file (opened by
    the worker on its first run, closed with the thread or by CloseDatabase), and hands the rows over in
    batches: the first when firstBatchRows rows have been read, then whenever batchRows or more are pending,
    and the remainder (possibly none) at the end of a run that was not stopped.

    Batches are emitted on the worker while it holds the message manager's lock for itself, so the slots
    run while the message thread is held; the lock gives up when the thread is asked to stop, and a stopped
    run delivers nothing more. RequestStop also interrupts the running statement, so stopping never waits
    for a slow query. Threads: Start, RequestStop and CloseDatabase on the message thread. */
class ResultSearchThread : public juce::Thread
{
  public:
    ResultSearchThread(std::string databasePath, int firstBatchRows, int batchRows);
    /** Stops a running search (waiting for it) and closes the connection. */
    ~ResultSearchThread() override;

    /** Starts a run of the text with the values bound in order; the thread must not be running. */
    void Start(const std::string& text, const std::vector<std::string>& values);
    /** Asks the run to end and interrupts its statement; returns at once. */
    void RequestStop();
    /** Stops a run (waiting for it) and closes the worker's connection; the next run opens it again. */
    void CloseDatabase();

    void run() override;

    SignalN<dummy_mutex, const std::vector<SearchResult>&> resultsReady;

  private:
    void Search();
    /** Emits the pending rows under the message manager's lock; false (rows kept) when stopping. */
    bool Deliver();
    void SetInterruptibleHandle(sqlite3* handle);

    const std::string path;
    const int firstBatchRows;
    const int batchRows;
    std::string queryText;
    std::vector<std::string> queryValues;
    std::vector<SearchResult> pendingRows;
    std::unique_ptr<FileDatabase> database;
    /** The worker connection's handle while it is open, for RequestStop's interrupt. */
    std::mutex handleLock;
    sqlite3* interruptibleHandle = nullptr;
};
} // namespace vyr
