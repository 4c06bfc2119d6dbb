#pragma once

#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/Utils/String.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

namespace tzr
{
/*  Mounts the sound banks of the search folders at start, on a thread of its own, so that neither the host's
    creation thread nor the audio thread waits for the disks.

    Every folder marked "automount" is listed (its sub-folders too when marked "recursive"); each ".vyf" file
    in it, and each ".dat" or ".iso" file that a volume creator recognises, is mounted read-only. A folder
    that is missing or cannot be listed (a disk not plugged in) is reported and left as it is: nothing is
    removed from the preferences, the favourites or the library, and the next start looks again. A bank
    that fails to mount is reported once, and the others still mount. Banks already mounted count as
    mounted.

    Threads: made, started and destroyed on the message thread (the host's creation thread); the work and
    the callbacks run on the mounting thread; progress may be read from any thread. */
class SoundBankMounter : private juce::Thread
{
  public:
    /** (title, text) of a problem the user should hear of. */
    using Reporter = std::function<void(const vyr::String& title, const vyr::String& text)>;
    /** The volume name of a bank that is mounted. */
    using MountedListener = std::function<void(const vyr::String& volumeName)>;

    static constexpr const char* kMissingFolderTitle = "Sound Bank Folder Not Found";
    static constexpr const char* kMissingFolderText =
        "The sound bank folder '%1' could not be read. It stays in the list and will be looked at again at "
        "the next start.";
    static constexpr const char* kMountFailedTitle = "Couldn't mount the sound bank";

    SoundBankMounter(std::vector<vyr::SearchPaths::Entry> folders, Reporter reporter,
                     MountedListener mounted);
    /** Stops the work between two banks and waits for the thread. */
    ~SoundBankMounter() override;

    void Start();
    /** Stops the work between two banks and waits for the thread; the mounted banks stay. */
    void Stop();
    /** True once the work has ended (every bank looked at, or stopped). */
    bool IsDone() const noexcept { return done.load(std::memory_order_acquire); }
    /** True when the work ended within the time. */
    bool WaitUntilDone(int timeoutMilliseconds);
    /** True when the work ended by itself, having looked at every folder. */
    bool Completed() const noexcept { return completed.load(std::memory_order_acquire); }

    /** Banks found so far and banks looked at: the progress a window may show. */
    int GetBanksFound() const noexcept { return banksFound.load(std::memory_order_relaxed); }
    int GetBanksDone() const noexcept { return banksDone.load(std::memory_order_relaxed); }

    /** The work on the calling thread; shouldStop is asked between banks. True when it was not stopped. */
    static bool MountFolders(const std::vector<vyr::SearchPaths::Entry>& folders, const Reporter& reporter,
                             const MountedListener& mounted, const std::function<bool()>& shouldStop,
                             std::atomic<int>* found = nullptr, std::atomic<int>* looked = nullptr);
    /** Orders bank files by folder, then name, the number that ends a name compared as a number, so that
        the parts of a split bank mount in part order ("Strings1.dat", "Strings2.dat", "Strings10.dat"): a
        later part joins part 1 only when part 1 is mounted, and folders list in the disk's order. */
    static void SortInPartOrder(std::vector<vyr::Path>& banks);

  private:
    void run() override;

    std::vector<vyr::SearchPaths::Entry> folders;
    Reporter reporter;
    MountedListener mounted;
    juce::WaitableEvent finished{true};
    std::atomic<bool> done{false};
    std::atomic<bool> completed{false};
    std::atomic<int> banksFound{0};
    std::atomic<int> banksDone{0};
};
} // namespace tzr
