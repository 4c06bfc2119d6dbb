#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VolumeCreator.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr
{
/** The registry of mounted volumes: owns them by name, finds the volume that holds a path, keeps the
    container creators, and announces volumes that come and go.

    Locking: one recursive registry lock guards the volume map. volumeMounted and volumeUnmounted are never
    emitted under it: a mount or unmount queues its announcement, and after releasing the lock the thread
    delivers the queue, in the order the registry changed, under a separate signal lock, so receivers may
    call back into the registry and two threads never emit at once. Nothing waits for a delivery: while
    another thread delivers, a change made here is announced by that thread (so Mount may return before
    its announcement), and a look-up never waits for receivers. A change made while the caller holds a
    ScopedLock is announced when that lock is released; one made from inside a receiver after that
    receiver returns. Receivers that connect or disconnect on a thread other than the message thread do it
    under a ScopedSignalLock, taken while the thread holds no registry lock (a receiver under way may be
    waiting for that lock).

    Look-ups hand out a share of the volume, so a volume another thread unmounts stays alive until the
    operation on it returns.

    Threads: any thread but the audio thread. Creators are registered at start-up, before other threads use
    the registry. */
class VFSHolder
{
  public:
    using VolumeSignal = SignalN<dummy_mutex, Volume*>;
    using VolumeMap = std::map<String, std::shared_ptr<Volume>>;

    /** Something that watches for disks coming and going (disk discovery); it stops when destroyed. */
    class DriveObserver
    {
      public:
        virtual ~DriveObserver() = default;
    };

    /** Holds the registry lock for a scope (walking the volumes, a rescan of several changes); queued
        announcements are delivered when the outermost lock of the thread is released. */
    class ScopedLock
    {
      public:
        explicit ScopedLock(const VFSHolder& holder) : holder_(holder) { holder_.Lock(); }
        ~ScopedLock() { holder_.Unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

      private:
        const VFSHolder& holder_;
    };

    /** Holds the signal lock: no announcement is emitted meanwhile; those queued are delivered after it. */
    class ScopedSignalLock
    {
      public:
        explicit ScopedSignalLock(const VFSHolder& holder) : holder_(holder) { holder_.signalMutex_.lock(); }
        ~ScopedSignalLock()
        {
            holder_.signalMutex_.unlock();
            holder_.DeliverAnnouncements();
        }
        ScopedSignalLock(const ScopedSignalLock&) = delete;
        ScopedSignalLock& operator=(const ScopedSignalLock&) = delete;

      private:
        const VFSHolder& holder_;
    };

    /** An empty registry; the process uses the one of GetInstance, tests may make their own. */
    VFSHolder();
    /** Destroys the drive observer, the creators (last registered first), then the volumes, announcing
        nothing. */
    ~VFSHolder();

    VFSHolder(const VFSHolder&) = delete;
    VFSHolder& operator=(const VFSHolder&) = delete;

    /** The process-wide registry, made on first call and deleted at shutdown with JUCE's
        DeletedAtShutdown objects. */
    static VFSHolder* GetInstance();

    /** Takes the volume in; false (volume untouched, nothing announced) when it is not valid, a volume of
        its name is mounted, or it is marked as favourite and its name or base path is not valid UTF-8 text
        (or holds a NUL byte): the favourites are stored as text and must come back unchanged. */
    bool Mount(std::shared_ptr<Volume> volume);
    /** Removes the volume (found by pointer); it is announced while still alive and deleted afterwards
        unless someone shares it. False when it is not mounted. */
    bool Unmount(Volume* volume);

    /** The mounted volume of exactly that name, or null. */
    std::shared_ptr<Volume> GetVolumeByName(const String& name) const;
    /** The volume that holds a path text: one named by the whole text, else the one with the longest name
        (after a leading '$') or native root path that the text begins with at a component boundary (the
        text ends there or goes on with '/'). Null when none. */
    std::shared_ptr<Volume> FindVolume(const String& pathText) const;
    /** A snapshot of the mounted volumes in name order. */
    std::vector<std::shared_ptr<Volume>> GetVolumes() const;

    /** Takes ownership; start-up only. */
    void RegisterVolumeCreator(std::unique_ptr<VolumeCreator> creator);
    /** The creators in the order they are asked. */
    std::vector<const VolumeCreator*> GetVolumeCreators() const;
    bool CanMount(const Path& path) const;
    /** The first non-null volume of the creators that recognise the file, not mounted; null when none. */
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool readOnly) const;

    /** Disk discovery and mount watching define these (with the native disk layer). */
    void MountNativeVolumes();
    void RescanNativeVolumes();
    /** The resource volume "$Resource" over the product's archive; defined with the resource volume. */
    bool MountResourceVolume(const String& archiveName, bool archiveFlag, const String& folder);
    /** The favourite places in the preferences domain "<makerPrefix>.<productName>"; defined with them
        (FavouritePlaces). */
    void MountStandardPlaces(const String& makerPrefix, const String& productName);
    void LoadFavorites(const String& makerPrefix, const String& productName);
    void SaveFavorites(const String& makerPrefix, const String& productName);

    /** Takes ownership of the disk watcher; the registry destroys it first when it dies. */
    void SetDriveObserver(std::unique_ptr<DriveObserver> observer);
    DriveObserver* GetDriveObserver() const noexcept { return driveObserver_.get(); }

    /** Emitted with a volume after it entered the registry. */
    VolumeSignal volumeMounted;
    /** Emitted with a volume after it left the registry, while it still exists. */
    VolumeSignal volumeUnmounted;

  private:
    struct Announcement
    {
        bool mounted = false;
        std::shared_ptr<Volume> volume;
    };

    void Lock() const;
    /** Releases; when the thread no longer holds the lock, delivers queued announcements. */
    void Unlock() const;
    /** Releases without delivering; true when the thread no longer holds the lock. */
    bool Release() const;
    /** Emits queued announcements unless another thread is doing so (it then emits them itself). */
    void DeliverAnnouncements() const;
    bool TakeAnnouncement(Announcement& announcement) const;
    bool HasAnnouncements() const;

    VolumeMap volumes_;
    std::vector<std::unique_ptr<VolumeCreator>> creators_;
    std::unique_ptr<DriveObserver> driveObserver_;

    // Recursive registry lock: a mutex, its owning thread and a depth count, so that the last release of a
    // thread is known and can deliver the queue.
    mutable std::mutex mutex_;
    mutable std::atomic<std::thread::id> owner_{};
    mutable uint32_t depth_ = 0;
    mutable std::deque<Announcement> pending_;

    mutable std::recursive_mutex signalMutex_;
    mutable bool delivering_ = false;
};
} // namespace vyr
