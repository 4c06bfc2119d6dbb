/*
 * Indexes sound banks on one worker thread that is fed from two sides: Launch hands over a whole
 * list, and the mount signal queues single bank names. Both are guarded by queueMutex together
 * with workerActive, which tells a producer whether it has to start the thread. The worker takes a
 * waiting list before the queue, writes under the indexing mutex, and posts its results to the
 * message thread, where FinishRun closes the run and calls the caller's function. Progress travels
 * by polling: the worker stores a fraction and a text, and a timer in the window reads them.
 */
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"

#include <cstdlib>
#include <iostream>

namespace vyr
{
namespace
{
/** A start that loses the race with the worker's own exit is retried this often, 1 ms apart: the gap between
    the worker leaving its loop and its handle being released is a few instructions. */
constexpr int kWorkerStartAttempts = 500;

// An unset or empty DISPLAY answers no before juce::Desktop is touched. Launch then runs the same
// indexing without a window.
bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return false;
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

/** The progress window of a start-up or reset run: follows the worker, and its cancel button cancels it. */
class IndexingProgressWindow : public juce::ThreadWithProgressWindow
{
  public:
    // The -1 is the time JUCE allows the window's thread after a cancel: it waits without limit
    // and does not kill the thread. The relay timer starts with the object and polls every 50 ms.
    explicit IndexingProgressWindow(VolumeIndexingThread& indexer)
        : juce::ThreadWithProgressWindow(VolumeIndexingThread::kWindowTitle, true, true, -1, juce::String(), nullptr),
          worker(indexer), relay(*this)
    {
        relay.startTimer(50);
    }

    // Stopped here, while run is still this class's: the base would stop it only after this part is gone.
    ~IndexingProgressWindow() override
    {
        relay.stopTimer();
        stopThread(-1);
    }

    // Does no indexing itself; it only lasts as long as the worker is busy. JUCE's cancel button
    // stops just this window's thread, so the request has to be passed on to the worker here.
    void run() override
    {
        while (!threadShouldExit() && worker.IsBusy())
            wait(50);
        if (threadShouldExit())
            worker.Cancel();
    }

  private:
    /** JUCE's progress value is a plain double that its bar reads on the message thread: it is written there
        too, from the worker's own thread-safe figures. */
    struct ProgressRelay : juce::Timer
    {
        explicit ProgressRelay(IndexingProgressWindow& owner) : window(owner) {}
        void timerCallback() override
        {
            window.setProgress(window.worker.GetProgress());
            window.setStatusMessage(window.worker.GetStatusMessage());
        }
        IndexingProgressWindow& window;
    };

    // The worker owns the window and resets it in its destructor, so this reference stays valid
    // for the window's whole life.
    VolumeIndexingThread& worker;
    ProgressRelay relay;
};

VolumeIndexingThread* VolumeIndexingThread::instance = nullptr;

// The constructor stores the new object in instance, which is why the result of new is not kept.
VolumeIndexingThread& VolumeIndexingThread::GetOrCreate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        new VolumeIndexingThread();
    return *instance;
}

// Deleting null does nothing, so a call without a worker is harmless. The destructor clears
// instance, and a later GetOrCreate makes a fresh worker.
void VolumeIndexingThread::DeleteInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    delete instance;
}

std::mutex& VolumeIndexingThread::GetIndexingMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Position 2 of 5 gives four lines of text, the last one being "(2/5)".
juce::String VolumeIndexingThread::RunMessage(const juce::String& volumeName, int position, int count)
{
    return "Indexing volume\n" + volumeName + "\nmay take a few minutes...\n(" + juce::String(position) + "/" +
           juce::String(count) + ")";
}

juce::String VolumeIndexingThread::GetStatusMessage() const
{
    // The worker may replace the text while the message thread copies it, and a juce::String
    // object does not allow that without a lock.
    std::lock_guard<std::mutex> lock(messageMutex);
    return statusMessage;
}

void VolumeIndexingThread::setStatusMessage(const juce::String& text)
{
    std::lock_guard<std::mutex> lock(messageMutex);
    statusMessage = text;
}

juce::String VolumeIndexingThread::MountedMessage(const juce::String& volumeName)
{
    return "Indexing volume\n" + volumeName + "\nmay take a few minutes...";
}

VolumeIndexingThread::VolumeIndexingThread()
    : juce::Thread("Volume indexing")
{
    instance = this;
    // A library that cannot be opened must not stop the object from being made. The list then
    // holds what was collected until the failure, and with an empty list StartInitialIndexing
    // finishes at once.
    try
    {
        DatabaseV2 database;
        CollectFromFolders(database, false);
    }
    catch (const std::exception& error)
    {
        std::cerr << "Volume indexing: the tag library cannot be opened: " << error.what() << std::endl;
    }
    VFSHolder* registry = VFSHolder::GetInstance();
    // Volumes can be mounted on other threads, so the signals are locked while the slots are
    // connected.
    VFSHolder::ScopedSignalLock lock(*registry);
    registry->volumeMounted.Connect(this, &VolumeIndexingThread::OnVolumeMounted);
    registry->volumeUnmounted.Connect(this, &VolumeIndexingThread::OnVolumeUnmounted);
}

// The order matters. The window goes first because its thread asks this object whether it is busy.
// The slots are disconnected before the worker is joined, since a bank mounted after the join
// could start the thread again. The token goes last, and calls still waiting in the message queue
// then find it dead.
VolumeIndexingThread::~VolumeIndexingThread()
{
    if (instance == this)
        instance = nullptr;
    window.reset();
    {
        VFSHolder* registry = VFSHolder::GetInstance();
        VFSHolder::ScopedSignalLock lock(*registry);
        DisconnectAll();
    }
    // The cancel check inside IndexVolume makes this prompt even in the middle of a large bank.
    signalThreadShouldExit();
    stopThread(-1);
    aliveToken.reset();
}

void VolumeIndexingThread::CollectFromFolders(DatabaseV2& database, bool force)
{
    for (const SearchPaths::Entry& entry : SearchPaths::ReadEntries("SoundBanksFolders"))
    {
        if (entry.indexed)
            CollectPendingVolumes(database, entry.path, entry.recursive, volumesToIndex, force);
    }
}

void VolumeIndexingThread::CollectPendingVolumes(DatabaseV2& database, const Path& folder, bool recursive,
                                                 std::vector<Path>& list, bool force)
{
    std::vector<Path> files;
    DatabaseV2::CollectVolumeFiles(folder, recursive, files);
    for (const Path& file : files)
    {
        // With force no question is put to the library. Otherwise a bank that is already mounted,
        // found by its file name, is judged by its open volume, and one that is not mounted by its
        // path.
        bool needed = force;
        if (!needed)
        {
            if (const std::shared_ptr<Volume> mounted = VFSHolder::GetInstance()->GetVolumeByName(file.GetFileName()))
                needed = database.NeedsIndexing(*mounted);
            else
                needed = database.VolumeNeedsIndexing(file);
        }
        if (needed)
            list.push_back(file);
    }
}

// With an empty list onDone runs inside this call, before it returns; otherwise it runs later from
// FinishRun. A caller has to cope with both.
void VolumeIndexingThread::StartInitialIndexing(std::function<void()> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (volumesToIndex.empty())
    {
        initialIndexingDone = true;
        indexMountedVolumes = true;
        if (onDone)
            onDone();
        return;
    }
    reindexAll = false;
    Launch(std::move(onDone));
}

void VolumeIndexingThread::ReindexAll(std::function<void()> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    initialIndexingDone = false;
    // CollectFromFolders appends, so the list of an earlier run has to go first.
    volumesToIndex.clear();
    try
    {
        DatabaseV2 database;
        CollectFromFolders(database, true);
    }
    catch (const std::exception& error)
    {
        std::cerr << "Volume indexing: the tag library cannot be opened: " << error.what() << std::endl;
    }
    if (volumesToIndex.empty())
    {
        initialIndexingDone = true;
        if (onDone)
            onDone();
        return;
    }
    // Forcing the collection is not enough: this flag also tells the worker to skip its own check
    // whether an unmounted bank needs indexing.
    reindexAll = true;
    Launch(std::move(onDone));
}

// The callback and busy are set before the worker can start. If busy came later, the window's
// thread could find the worker idle and end at once.
void VolumeIndexingThread::Launch(std::function<void()> onDone)
{
    runDone = std::move(onDone);
    busy = true;
    progress = 0.0;
    bool startNeeded = false;
    {
        // The list, its flag and the claim on the worker change under one lock. A worker that is
        // already active finds the list on its next round; otherwise this call claims it and
        // starts the thread. The worker gets a copy, so volumesToIndex stays with the message
        // thread.
        std::lock_guard<std::mutex> lock(queueMutex);
        runList = volumesToIndex;
        runEverything = reindexAll;
        listPending = true;
        startNeeded = !workerActive;
        workerActive = true;
    }
    if (startNeeded)
        KickWorker();
    if (HasDisplay())
    {
        window = std::make_unique<IndexingProgressWindow>(*this);
        window->launchThread();
    }
}

// startThread fails while JUCE still holds the handle of a run that is just ending. With 500
// attempts, 1 ms apart, the caller is held up for about half a second before the start is given
// up.
void VolumeIndexingThread::KickWorker()
{
    for (int attempt = 0; attempt < kWorkerStartAttempts; ++attempt)
    {
        if (startThread())
            return;
        juce::Thread::sleep(1);
    }
    std::cerr << "Volume indexing: the worker thread cannot be started" << std::endl;
    bool hadList = false;
    {
        // Gives back the claim so that a later bank or list can try a new start. A waiting list is
        // dropped and reported as cancelled; queued names stay. FinishRun is called after the lock
        // is released, because its callback may start a new run, which takes the same mutex.
        std::lock_guard<std::mutex> lock(queueMutex);
        workerActive = false;
        hadList = listPending;
        listPending = false;
    }
    if (hadList)
        FinishRun(true);
}

void VolumeIndexingThread::OnVolumeMounted(Volume* volume)
{
    // Banks the worker mounts for its own run are being indexed already.
    if (volume == nullptr || juce::Thread::getCurrentThread() == this || !indexMountedVolumes)
        return;
    bool startNeeded = false;
    {
        // The name is queued and not the pointer, since the bank may be unmounted before its turn
        // comes.
        std::lock_guard<std::mutex> lock(queueMutex);
        mountedQueue.push_back(volume->GetName());
        startNeeded = !workerActive;
        workerActive = true;
    }
    if (startNeeded)
        KickWorker();
}

// Nothing to undo here: IndexQueued looks each name up again and skips a bank that is gone.
void VolumeIndexingThread::OnVolumeUnmounted(Volume*)
{
}

// Opens its connections on the worker, then loops over lists and queued banks. Without the library
// a list still passes through to FinishRun, so the caller's function is called; without the file
// index only that second step is left out.
void VolumeIndexingThread::run()
{
    std::unique_ptr<DatabaseV2> database;
    try
    {
        database = std::make_unique<DatabaseV2>(database::kWorkerBusyTimeoutMs);
    }
    catch (const std::exception& error)
    {
        std::cerr << "Volume indexing: the tag library cannot be opened: " << error.what() << std::endl;
    }
    try
    {
        fileIndex = std::make_unique<FileDatabase>(FileDatabase::GetDefaultPath(), database::kWorkerBusyTimeoutMs);
    }
    catch (const std::exception& error)
    {
        std::cerr << "Volume indexing: the file index cannot be opened: " << error.what() << std::endl;
    }
    // Closed on the worker whichever way the run ends.
    struct FileIndexCloser
    {
        std::unique_ptr<FileDatabase>& index;
        ~FileIndexCloser() { index.reset(); }
    } closer{fileIndex};
    for (;;)
    {
        std::vector<Path> list;
        bool hasList = false;
        bool everything = false;
        {
            // The worker decides to leave and clears workerActive under the same lock the
            // producers use. A bank queued just before is therefore seen here, and one queued just
            // after finds workerActive false and starts a new run, so none is stranded between the
            // two.
            std::lock_guard<std::mutex> lock(queueMutex);
            if (listPending)
            {
                list.swap(runList);
                everything = runEverything;
                listPending = false;
                hasList = true;
            }
            else if (mountedQueue.empty() || threadShouldExit() || database == nullptr)
            {
                // Without a library the names could not be worked off, so they are dropped.
                if (database == nullptr)
                    mountedQueue.clear();
                workerActive = false;
                return;
            }
        }
        if (hasList)
        {
            // The search index is rebuilt once for the whole list. The indexing mutex is taken
            // only here because IndexOne locks it for each bank and std::mutex cannot be locked
            // twice by one thread.
            if (database != nullptr && IndexCollected(*database, list, everything))
            {
                std::lock_guard<std::mutex> lock(GetIndexingMutex());
                database->RebuildSearchIndex();
            }
            // Read now and passed by value: when the posted call runs, the thread may have ended
            // or started again.
            const bool cancelled = threadShouldExit();
            PostToMessageThread([cancelled](VolumeIndexingThread& self) { self.FinishRun(cancelled); });
            continue;
        }
        IndexQueued(*database);
    }
}

// A bank that is not mounted is mounted for the time of its indexing and unmounted afterwards; one
// that was mounted before stays so. Banks that cannot be created, are not valid or need no
// indexing are passed over, and the rest of the list goes on.
bool VolumeIndexingThread::IndexCollected(DatabaseV2& database, const std::vector<Path>& list, bool everything)
{
    VFSHolder* registry = VFSHolder::GetInstance();
    const int count = static_cast<int>(list.size());
    bool indexedSomething = false;
    for (int i = 0; i < count; ++i)
    {
        if (threadShouldExit())
            break;
        const Path& file = list[static_cast<size_t>(i)];
        std::shared_ptr<Volume> volume = registry->GetVolumeByName(file.GetFileName());
        std::shared_ptr<Volume> mountedHere;
        if (volume == nullptr)
        {
            std::unique_ptr<Volume> created = registry->CreateVolume(file, true);
            if (created == nullptr)
                continue;
            if (!created->IsValid() || !(everything || database.NeedsIndexing(*created)))
                continue;
            std::shared_ptr<Volume> shared(std::move(created));
            // If the registry refuses the mount, the volume it holds under that name is used
            // instead. mountedHere stays null in that case, so a bank that belongs to someone else
            // is not unmounted below.
            if (registry->Mount(shared))
                volume = mountedHere = shared;
            else
                volume = registry->GetVolumeByName(file.GetFileName());
            if (volume == nullptr)
                continue;
        }
        if (volume->IsValid())
        {
            // Starts the bank at its place in the list, for example 1 / 4 = 0.25 for the second of
            // four; the callback in IndexOne then overwrites it with the fraction for the bank
            // itself. Skipped banks keep their number, so the text can go from (1/5) to (3/5).
            setProgress(static_cast<double>(i) / count);
            setStatusMessage(RunMessage(volume->GetName().ToJuceString(), i + 1, count));
            // A bank rolled back by a cancel still counts: banks before it may have been written.
            IndexOne(database, *volume);
            indexedSomething = true;
        }
        if (mountedHere != nullptr)
            registry->Unmount(mountedHere.get());
        if (volumeDoneHookForTesting)
            volumeDoneHookForTesting(i);
    }
    return indexedSomething;
}

// Takes one name per lock, so a thread that mounts a bank does not wait for the indexing of
// another. A list launched meanwhile has its turn once the queue is empty.
void VolumeIndexingThread::IndexQueued(DatabaseV2& database)
{
    for (;;)
    {
        String name;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (mountedQueue.empty() || threadShouldExit())
                return;
            name = mountedQueue.front();
            mountedQueue.pop_front();
        }
        const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(name);
        // A bank that is gone or up to date causes neither a rebuild nor a signal.
        if (volume == nullptr || !database.NeedsIndexing(*volume))
            continue;
        setStatusMessage(MountedMessage(name.ToJuceString()));
        const bool complete = IndexOne(database, *volume);
        {
            std::lock_guard<std::mutex> lock(GetIndexingMutex());
            database.RebuildSearchIndex();
        }
        // The rebuild above also follows a failed or cancelled bank, but listeners hear only of a
        // complete one.
        if (complete)
            PostToMessageThread([](VolumeIndexingThread& self) { self.volumesIndexed.Emit(); });
    }
}

// Returns false both when the bank throws and when IndexVolume reports that it did not finish, so
// one bad bank does not end the run. The indexing mutex is held until the file index is done too;
// a caller must not hold it already.
bool VolumeIndexingThread::IndexOne(DatabaseV2& database, Volume& volume)
{
    std::lock_guard<std::mutex> lock(GetIndexingMutex());
    bool indexed = false;
    try
    {
        indexed = database.IndexVolume(
            volume, [this](double fraction) { setProgress(fraction); }, [this] { return threadShouldExit(); });
    }
    catch (const std::exception& error)
    {
        std::cerr << "Volume indexing: " << volume.GetName().CStr() << ": " << error.what() << std::endl;
        return false;
    }
    if (indexed)
        IndexIntoFileIndex(volume);
    return indexed;
}

void VolumeIndexingThread::IndexIntoFileIndex(Volume& volume)
{
    if (fileIndex == nullptr || threadShouldExit())
        return;
    try
    {
        sqlite3x::sqlite3_command size(fileIndex->connection, "select byteSize from vsb_volume where name = ?");
        size.bind(1, volume.GetName().ToStdString());
        sqlite3x::sqlite3_cursor row = size.executecursor();
        // Without a row the size is not read, and the bank counts as unknown.
        const bool known = row.step() && row.getint64(0) == volume.GetSize();
        // Closed before the indexing below, so that no read is left open on the connection that is
        // about to write.
        row.close();
        if (!known)
            fileIndex->IndexVolume(volume, [this] { return threadShouldExit(); });
    }
    catch (const std::exception& error)
    {
        std::cerr << "Volume indexing: " << volume.GetName().CStr() << " (file index): " << error.what() << std::endl;
    }
}

// After a cancel initialIndexingDone keeps its value, yet banks mounted from now on are still
// queued.
void VolumeIndexingThread::FinishRun(bool cancelled)
{
    if (!cancelled)
        initialIndexingDone = true;
    indexMountedVolumes = true;
    reindexAll = false;
    busy = false;
    // Its own thread ends now that the worker is no longer busy.
    window.reset();
    // Moved out before the call, because the callback may start another run, which stores a new
    // runDone.
    if (std::function<void()> done = std::move(runDone))
        done();
}

void VolumeIndexingThread::PostToMessageThread(std::function<void(VolumeIndexingThread&)> call)
{
    // A weak pointer, since a shared one would keep the token alive in the message queue and the
    // check below would pass after the object is gone.
    std::weak_ptr<int> alive = aliveToken;
    juce::MessageManager::callAsync(
        [this, alive, call = std::move(call)]
        {
            // The token dies with the object, on this same thread, so a live token means a live object.
            if (alive.lock() != nullptr)
                call(*this);
        });
}
} // namespace vyr
