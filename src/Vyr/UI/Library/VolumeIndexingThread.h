#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/SignalSlotsMap.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
class FileDatabase;
class DatabaseV2;
class Volume;

/** The one worker that keeps the tag library in step with the sound banks on disk: the start-up indexing of
    the banks found in the indexed sound-bank folders, "Reset database", and every bank mounted later.

    Everything that writes the library runs on this thread, with a connection of its own; a bank mounted by
    another thread is only queued (mounting may happen on the message thread or the mount watcher, and
    indexing a bank can take minutes). Runs started from the message thread show the progress window when a
    display exists; the cancel button (or Cancel) stops promptly, also inside a large bank, whose indexing is
    then rolled back. Whatever was indexed, the search index is rebuilt before the thread ends. The window is a
    ThreadWithProgressWindow of its own that mirrors this worker, so that no window exists without a display.

    Threads: the object is made, used and deleted on the message thread, except OnVolumeMounted (any thread)
    and run (the worker). volumesIndexed is emitted on the message thread. */
class IndexingProgressWindow;

class VolumeIndexingThread : public juce::Thread, public Trackable, private juce::DeletedAtShutdown
{
  public:
    static constexpr const char* kWindowTitle = "Indexing volumes";

    /** The process-wide worker, null until GetOrCreate. Message thread. */
    static VolumeIndexingThread* GetInstance() noexcept { return instance; }
    /** Makes the worker on first use; it collects the banks that need indexing. Message thread. */
    static VolumeIndexingThread& GetOrCreate();
    /** Cancels and joins the worker and deletes it: the last plug-in instance calls this before the host may
        unload the library. Message thread. */
    static void DeleteInstance();
    /** Held by every IndexVolume and RebuildSearchIndex of the process, so that two writers never interleave. */
    static std::mutex& GetIndexingMutex();

    VolumeIndexingThread();
    ~VolumeIndexingThread() override;

    /** Appends the bank files of the folder (sub-folders when recursive) that the library lacks or that
        changed; every recognised bank file when force is set. */
    static void CollectPendingVolumes(DatabaseV2& database, const Path& folder, bool recursive,
                                      std::vector<Path>& list, bool force);

    /** Runs the start-up indexing of volumesToIndex (the window shows while it runs), then calls onDone on
        the message thread. With nothing to index it marks the start-up indexing done at once. In both cases
        banks mounted afterwards are indexed. Message thread; does not wait. */
    void StartInitialIndexing(std::function<void()> onDone);
    /** Collects every bank of the indexed folders again and indexes them all; onDone on the message thread
        when over. Message thread; does not wait. */
    void ReindexAll(std::function<void()> onDone);
    /** Asks the running indexing to stop; the bank under way is rolled back. Any thread. */
    void Cancel() { signalThreadShouldExit(); }
    /** True from a start until the worker has handed its results back (queued banks included). */
    bool IsBusy() const noexcept { return busy.load(); }

    /** Slots on the volume registry's signals. */
    void OnVolumeMounted(Volume* volume);
    void OnVolumeUnmounted(Volume* volume);

    /** What the window shows: the fraction done and the text. Any thread. */
    double GetProgress() const noexcept { return progress.load(); }
    juce::String GetStatusMessage() const;

    /** Called on the worker after each bank of a start-up or reset run, with its position from 0. */
    std::function<void(int)> volumeDoneHookForTesting;

    SignalN<dummy_mutex> volumesIndexed;
    std::vector<Path> volumesToIndex;
    bool initialIndexingDone = false;
    /** Set once the start-up indexing is over (or skipped); read by OnVolumeMounted on any thread. */
    std::atomic<bool> indexMountedVolumes{false};
    bool reindexAll = false;

    /** The text before each bank of a start-up or reset run: name, position from 1, count. */
    static juce::String RunMessage(const juce::String& volumeName, int position, int count);
    /** The text for a bank mounted later. */
    static juce::String MountedMessage(const juce::String& volumeName);

  private:
    void run() override;
    void setProgress(double fraction) { progress = fraction; }
    void setStatusMessage(const juce::String& text);

    void Launch(std::function<void()> onDone);
    void CollectFromFolders(DatabaseV2& database, bool force);
    /** Start-up or reset list; true when something was indexed. */
    bool IndexCollected(DatabaseV2& database, const std::vector<Path>& list, bool everything);
    /** Queued mounted banks until the queue is empty or a stop is asked. */
    void IndexQueued(DatabaseV2& database);
    bool IndexOne(DatabaseV2& database, Volume& volume);
    /** The older file index gets the bank too when it is new there or its size changed. */
    void IndexIntoFileIndex(Volume& volume);
    void FinishRun(bool cancelled);
    void PostToMessageThread(std::function<void(VolumeIndexingThread&)> call);
    void KickWorker();

    static VolumeIndexingThread* instance;
    /** The worker's own connection to the older file index while it runs; null when it cannot open. */
    std::unique_ptr<FileDatabase> fileIndex;

    /** Alive while the object is: calls posted by the worker find out whether it still exists. */
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
    std::mutex queueMutex;
    /** The mounted banks' names as their bytes: only an unchanged name finds its volume again. */
    std::deque<String> mountedQueue;
    /** Under queueMutex: the worker is running or about to run and will look at the queue. */
    bool workerActive = false;
    /** Under queueMutex: a start-up or reset list waits for the worker. */
    bool listPending = false;
    std::vector<Path> runList;
    bool runEverything = false;
    std::atomic<double> progress{0.0};
    mutable std::mutex messageMutex;
    juce::String statusMessage;
    std::unique_ptr<IndexingProgressWindow> window;
    std::function<void()> runDone;
    std::atomic<bool> busy{false};
};
} // namespace vyr
