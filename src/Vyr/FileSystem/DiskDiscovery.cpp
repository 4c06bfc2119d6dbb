/*
 * Keeps the registry's native volumes in step with the system's mount table. Start sets up the
 * watcher, mounts the root volume and runs the first Rescan; later mount changes come back to
 * Rescan through the watcher. A rescan reads the table, picks the disks under the candidate roots,
 * unmounts native volumes whose folder is no longer among them and mounts the new ones. The two
 * registry methods at the end either install a discovery object or reuse the installed one, with a
 * temporary object as the fallback.
 */
#include "Vyr/FileSystem/DiskDiscovery.h"

#include "Vyr/FileSystem/MountTableSource.h"
#include "Vyr/FileSystem/MountWatcher.h"
#include "Vyr/FileSystem/NativeFS.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vyr
{
namespace
{
std::string CurrentUserName()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // pw_name points into the local buffer, so it has to be copied into the returned string before
    // the function ends.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return found->pw_name;
    const char* fromEnvironment = std::getenv("USER");
    return fromEnvironment != nullptr ? fromEnvironment : "";
}

/** The path with every symbolic link resolved; empty when it does not exist. */
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** A udev link name with its "\xHH" escapes (blanks, slashes) decoded. */
std::string DecodeLabel(const std::string& linkName)
{
    std::string label;
    for (size_t i = 0; i < linkName.size(); ++i)
    {
        // The length test comes first so that an escape cut off at the end is kept as plain text.
        // "My\x20Disk" becomes "My Disk": 2 * 16 + 0 = 32, a blank.
        if (linkName[i] == '\\' && i + 3 < linkName.size() && linkName[i + 1] == 'x' &&
            HexValue(linkName[i + 2]) >= 0 && HexValue(linkName[i + 3]) >= 0)
        {
            label.push_back(static_cast<char>(HexValue(linkName[i + 2]) * 16 + HexValue(linkName[i + 3])));
            // Skips three characters; the loop's own increment skips the fourth.
            i += 3;
            continue;
        }
        label.push_back(linkName[i]);
    }
    return label;
}

Volume::MediaType MediaTypeOf(const DiskFolder& disk)
{
    return disk.optical ? Volume::MediaOpticalDisc : Volume::MediaFixedDisk;
}
} // namespace

DiskDiscovery::Settings DiskDiscovery::DefaultSettings()
{
    Settings settings;
    settings.source = std::make_shared<MountTableFile>(MountTableFile::kProcessMountTable, true);
    settings.candidateRoots = DefaultCandidateRoots();
    return settings;
}

std::vector<std::string> DiskDiscovery::DefaultCandidateRoots()
{
    std::vector<std::string> roots;
    const std::string user = CurrentUserName();
    // With an empty name the two paths would become /media/ and /run/media/ themselves, the
    // parents of the users' folders.
    if (!user.empty())
    {
        roots.push_back("/media/" + user);
        roots.push_back("/run/media/" + user);
    }
    roots.push_back("/mnt");
    return roots;
}

DiskDiscovery::DiskDiscovery(VFSHolder& registry, Settings settings)
    : registry_(registry), settings_(std::move(settings))
{
}

DiskDiscovery::~DiskDiscovery()
{
    // The watcher's callback calls Rescan on this object, so the watcher is destroyed first, while
    // the lock and the settings still exist.
    watcher_.reset();
}

void DiskDiscovery::Install(VFSHolder& registry, Settings settings)
{
    auto discovery = std::make_unique<DiskDiscovery>(registry, std::move(settings));
    // Taken before ownership moves to the registry, because the unique_ptr is empty afterwards.
    // Start is called only once the registry holds the object.
    DiskDiscovery& started = *discovery;
    registry.SetDriveObserver(std::move(discovery));
    started.Start();
}

void DiskDiscovery::Start()
{
    // Watch first: a disk that comes or goes during the first scan still leads to a rescan.
    if (settings_.watch && settings_.source != nullptr && watcher_ == nullptr)
        watcher_ = std::make_unique<MountWatcher>(
            settings_.source, [this] { Rescan(); }, settings_.tick);

    auto root = std::make_shared<NativeFS>("/", Path("/"), Volume::MediaFixedDisk);
    if (const std::optional<std::vector<MountEntry>> entries = ReadTable())
    {
        // The label is optional: without a readable table or a matching link, the root volume is
        // mounted all the same, with no display name set here.
        const std::string label = FindRootLabel(*entries);
        if (!label.empty())
            root->SetDisplayName(String(label));
    }
    registry_.Mount(std::move(root));
    Rescan();
}

void DiskDiscovery::Rescan()
{
    // Rescan can be called by the watcher and directly. The lock covers reading the table as well
    // as applying it, so an older reading cannot be applied after a newer one. It is taken before
    // the registry's lock, and that order must be kept to avoid a deadlock.
    const std::lock_guard<std::mutex> scanning(scanLock_);
    const std::optional<std::vector<MountEntry>> entries = ReadTable();
    // Without a table every disk would look gone: better to change nothing.
    if (!entries.has_value())
        return;
    std::vector<DiskFolder> disks = MountTable::FindDisks(*entries, settings_.candidateRoots);
    // A listed folder that is not a directory counts as absent, so a volume already mounted on it
    // is removed by the first pass below.
    disks.erase(std::remove_if(disks.begin(), disks.end(),
                               [](const DiskFolder& disk)
                               { return !NativeFS::FileFromText(String(disk.folder)).isDirectory(); }),
                disks.end());

    // One lock over both passes so that the registry sees the rescan as one change; the registry announces
    // the mounts and unmounts after this lock is released.
    const VFSHolder::ScopedLock lock(registry_);
    for (const std::shared_ptr<Volume>& volume : registry_.GetVolumes())
    {
        // Other kinds of volume are not this scan's to remove, and the root volume comes from
        // Start rather than from the disk list.
        if (volume->GetKind() != Volume::KindNative || volume->GetName() == "/")
            continue;
        const Path root = volume->GetRootPath();
        // Disks are matched by folder, not by name: one that moves from /mnt/a to /mnt/b is
        // unmounted here and mounted as a new volume below.
        const bool present =
            std::any_of(disks.begin(), disks.end(),
                        [&root](const DiskFolder& disk) { return Path(String(disk.folder)) == root; });
        if (!present)
            registry_.Unmount(volume.get());
    }

    // Fetched again after the unmounts, so that volumes just removed do not count as known.
    const std::vector<std::shared_ptr<Volume>> mounted = registry_.GetVolumes();
    for (const DiskFolder& disk : disks)
    {
        const Path folder(String(disk.folder));
        // Volumes of every kind count here, unlike in the first pass, so a folder that another
        // kind of volume already has as its root is not mounted a second time.
        const bool known = std::any_of(mounted.begin(), mounted.end(),
                                       [&folder](const std::shared_ptr<Volume>& volume)
                                       { return volume->GetRootPath() == folder; });
        // A favourite or container that already bears the disk's name keeps it: Mount refuses the disk.
        if (!known)
            registry_.Mount(std::make_shared<NativeFS>(String(disk.name), folder, MediaTypeOf(disk)));
    }
}

std::optional<std::vector<MountEntry>> DiskDiscovery::ReadTable() const
{
    // An absent result means that the mounts are unknown, and Rescan then changes nothing; a list
    // that is present but empty is taken as the real state.
    if (settings_.source == nullptr)
        return std::nullopt;
    const std::optional<std::string> text = settings_.source->Read();
    if (!text.has_value())
        return std::nullopt;
    return MountTable::Parse(*text);
}

std::string DiskDiscovery::FindRootLabel(const std::vector<MountEntry>& entries) const
{
    const MountEntry* root = MountTable::FindMount(entries, "/");
    // Sources such as tmpfs or overlay are not device paths, so no link could lead to them.
    if (root == nullptr || root->source.empty() || root->source[0] != '/')
        return {};
    // Both the mount's source and the links are resolved before comparing, since either may be a
    // symbolic link: a source /dev/mapper/x and a label link match when both end at the same
    // device node.
    const std::string device = RealPath(root->source);
    if (device.empty())
        return {};
    const juce::File folder(juce::String::fromUTF8(settings_.labelFolder.c_str()));
    if (!folder.isDirectory())
        return {};
    for (const juce::DirectoryEntry& link : juce::RangedDirectoryIterator(
             folder, false, "*", juce::File::findFiles | juce::File::findDirectories))
    {
        // The first link that leads to the device decides; its file name, not its target, carries
        // the label.
        if (RealPath(link.getFile().getFullPathName().toStdString()) == device)
            return DecodeLabel(link.getFile().getFileName().toStdString());
    }
    return {};
}

void VFSHolder::MountNativeVolumes()
{
    DiskDiscovery::Install(*this, DiskDiscovery::DefaultSettings());
}

void VFSHolder::RescanNativeVolumes()
{
    // Reusing the installed object keeps its own settings and its scan lock, so this call takes
    // turns with the watcher's rescans.
    if (auto* discovery = dynamic_cast<DiskDiscovery*>(GetDriveObserver()))
    {
        discovery->Rescan();
        return;
    }
    DiskDiscovery::Settings settings = DiskDiscovery::DefaultSettings();
    settings.watch = false;
    // Only Rescan runs on the temporary object, not Start, so this path neither mounts the root
    // volume nor creates a watcher.
    DiskDiscovery(*this, std::move(settings)).Rescan();
}
} // namespace vyr
