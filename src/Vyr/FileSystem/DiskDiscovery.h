#pragma once

#include "Vyr/FileSystem/MountTable.h"
#include "Vyr/FileSystem/VFSHolder.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyr
{
class MountTableSource;
class MountWatcher;

/** Keeps the registry's native volumes in line with the mounted disks: "/" as the volume named "/", and
    one volume per disk mounted directly inside a removable-media folder (/media/<user>, /run/media/<user>,
    /mnt by default), named after its mount folder. A watcher thread rescans whenever the mount table
    changes; the registry owns the discovery as its drive observer and so stops the watcher first when it
    dies.

    A rescan changes the registry under its lock but announces the changes only after releasing it, so
    receivers on the watcher thread may wait for other threads that use the registry.

    Threads: any thread but the audio thread; rescans run one at a time. */
class DiskDiscovery : public VFSHolder::DriveObserver
{
  public:
    struct Settings
    {
        /** Where the mount table comes from. */
        std::shared_ptr<MountTableSource> source;
        /** Folders whose direct subfolders are disks when something is mounted on them. */
        std::vector<std::string> candidateRoots;
        /** Where udev lists disks by label (the label of "/" becomes its display name). */
        std::string labelFolder = "/dev/disk/by-label";
        /** How long the watcher sleeps between checks of a source that cannot signal changes. */
        std::chrono::milliseconds tick{1000};
        /** Whether to start a watcher thread. */
        bool watch = true;
    };

    /** The kernel's mount table of this process and the default candidate roots. */
    static Settings DefaultSettings();
    /** /media/<user>, /run/media/<user> and /mnt, for the user the process runs as. */
    static std::vector<std::string> DefaultCandidateRoots();

    /** Mounts nothing yet; see Start. */
    DiskDiscovery(VFSHolder& registry, Settings settings);
    /** Stops the watcher and waits for a rescan under way. */
    ~DiskDiscovery() override;

    /** Mounts "/" and the disks of the table, then starts the watcher when the settings ask for one. */
    void Start();
    /** Unmounts the native volumes whose disk is gone ("/" always stays) and mounts new disks that no
        mounted volume stands on yet; a disk whose name is taken is left out. An unreadable table changes
        nothing. */
    void Rescan();

    /** Makes a discovery the registry's drive observer (replacing any earlier one) and starts it. */
    static void Install(VFSHolder& registry, Settings settings);

  private:
    std::string FindRootLabel(const std::vector<MountEntry>& entries) const;
    std::optional<std::vector<MountEntry>> ReadTable() const;

    VFSHolder& registry_;
    Settings settings_;
    std::mutex scanLock_;
    /** Declared last: destroyed first, so no rescan runs on a half-destroyed discovery. */
    std::unique_ptr<MountWatcher> watcher_;
};
} // namespace vyr
