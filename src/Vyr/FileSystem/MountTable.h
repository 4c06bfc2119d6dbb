#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyr
{
/** One line of the kernel's mount table (/proc/self/mountinfo), with its escapes decoded. */
struct MountEntry
{
    std::string mountPoint;
    std::string fileSystemType;
    /** The mounted device or source ("/dev/sdb1", "tmpfs"). */
    std::string source;
};

/** A mounted disk the volume registry should show: a mount point directly inside one of the folders that
    hold removable media. */
struct DiskFolder
{
    /** The mount point's own name, which becomes the volume name. */
    std::string name;
    std::string folder;
    bool optical = false;
};

/** Reading the kernel's mount table. Pure functions over its text. Threads: any. */
class MountTable
{
  public:
    /** The mount table entries in table order. Lines that do not have the mountinfo layout (six fields,
        optional fields, "-", type, source) are skipped. */
    static std::vector<MountEntry> Parse(std::string_view text);

    /** The field with the kernel's octal escapes ("\040" for a blank, "\134" for '\') decoded; anything
        else stays as it is. */
    static std::string Unescape(std::string_view field);

    /** Whether a file-system type is one of optical discs (case-insensitive). */
    static bool IsOpticalFileSystem(std::string_view type);

    /** The disks among entries: mount points whose parent folder is one of candidateRoots (given without
        a trailing '/'), not "/" and not hidden (a name beginning with '.'). A mount point listed more than
        once counts once, with the type of its last (topmost) mount. Ordered by first appearance. */
    static std::vector<DiskFolder> FindDisks(const std::vector<MountEntry>& entries,
                                             const std::vector<std::string>& candidateRoots);

    /** The entry mounted last at mountPoint, or null. */
    static const MountEntry* FindMount(const std::vector<MountEntry>& entries, std::string_view mountPoint);
};
} // namespace vyr
