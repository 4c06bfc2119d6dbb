/*
 * Turns the text of the kernel's mount table into entries and picks from them the disks to show.
 * Parse splits each line into fields and decodes them with Unescape; FindDisks and FindMount then
 * work on those entries alone. Nothing here touches the file system or keeps state. Where several
 * mounts share a mount point, the later entry wins, since it covers the earlier one.
 */
#include "Vyr/FileSystem/MountTable.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vyr
{
namespace
{
/** Number of fields before the optional ones: id, parent id, major:minor, root, mount point, options. */
constexpr size_t kFixedFields = 6;

// Collects the runs between blanks; several blanks in a row yield no empty field. The views point
// into line, so its text must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size())
    {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > start)
            fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // tolower is undefined for negative values other
                                                  // than EOF, hence the casts to unsigned char.
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// "/media/usb" gives "/media", "/media" gives "/", and a name without a slash gives an empty view.
std::string_view ParentOf(std::string_view folder)
{
    const size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? std::string_view("/") : folder.substr(0, slash);
}

std::string_view WithoutTrailingSlash(std::string_view folder)
{
    // Stops at one character, so that "/" stays "/" instead of becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder;
}
} // namespace

std::vector<MountEntry> MountTable::Parse(std::string_view text)
{
    std::vector<MountEntry> entries;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
        // Advanced before the checks below, because their continue would otherwise read the same
        // line forever.
        start = end + 1;

        // The optional fields end with a lone "-"; the type and the source follow it.
        const auto separator =
            std::find(fields.begin() + std::min(fields.size(), kFixedFields), fields.end(), "-");
        // In "41 28 8:17 / /media/usb rw shared:9 - vfat /dev/sdb1 rw" the separator is field 7,
        // with the type at 8 and the source at 9. The search starts at field 6, so a "-" among the
        // fixed fields is not mistaken for it, and the last test makes sure both fields behind it
        // exist.
        if (fields.size() < kFixedFields || separator == fields.end() || fields.end() - separator < 3)
            continue;
        MountEntry entry;
        // Decoding waits until the line is split, so that an escaped blank in a path does not cut
        // the field in two.
        entry.mountPoint = Unescape(fields[4]);
        entry.fileSystemType = Unescape(*(separator + 1));
        entry.source = Unescape(*(separator + 2));
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string MountTable::Unescape(std::string_view field)
{
    std::string result;
    result.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
            IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3]))
        {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Three octal digits can reach 511; a
            // value above 255 does not fit a byte, so its backslash is copied as ordinary text.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF)
            {
                result.push_back(static_cast<char>(value));
                // Skips the three digits, and the loop's own step passes the backslash. Decoded
                // output is not scanned again: "\134040" becomes a backslash followed by "040",
                // not a blank.
                i += 3;
                continue;
            }
        }
        result.push_back(field[i]);
    }
    return result;
}

bool MountTable::IsOpticalFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 5> kOpticalTypes{"iso9660", "udf", "cd9660", "cdfs",
                                                                   "cddafs"};
    return std::any_of(kOpticalTypes.begin(), kOpticalTypes.end(),
                       [type](std::string_view optical) { return EqualsIgnoringCase(type, optical); });
}

std::vector<DiskFolder> MountTable::FindDisks(const std::vector<MountEntry>& entries,
                                              const std::vector<std::string>& candidateRoots)
{
    std::vector<DiskFolder> disks;
    for (const MountEntry& entry : entries)
    {
        // A view into the entry's own string, so "/media/usb/" and "/media/usb" count as the same
        // folder below.
        const std::string_view folder = WithoutTrailingSlash(entry.mountPoint);
        if (folder == "/")
            continue;
        const std::string_view parent = ParentOf(folder);
        // Only direct children qualify: with the root "/media", "/media/usb" is taken and
        // "/media/usb/data" is not. Empty roots are ignored.
        const bool underRoot = std::any_of(candidateRoots.begin(), candidateRoots.end(),
                                           [parent](const std::string& root)
                                           { return !root.empty() && WithoutTrailingSlash(root) == parent; });
        const std::string_view name = folder.substr(folder.rfind('/') + 1);
        if (!underRoot || name.empty() || name[0] == '.')
            continue;

        const bool optical = IsOpticalFileSystem(entry.fileSystemType);
        const auto known = std::find_if(disks.begin(), disks.end(),
                                        [folder](const DiskFolder& disk) { return disk.folder == folder; });
        // A second mount on the same folder changes only the kind of disk and keeps its place:
        // vfat followed by iso9660 leaves one entry, marked optical.
        if (known != disks.end())
            known->optical = optical;
        else
            disks.push_back(DiskFolder{std::string(name), std::string(folder), optical});
    }
    return disks;
}

// The result points into entries and is valid only while that vector is left unchanged. The scan
// runs to the end so that the last match wins.
const MountEntry* MountTable::FindMount(const std::vector<MountEntry>& entries, std::string_view mountPoint)
{
    const MountEntry* found = nullptr;
    for (const MountEntry& entry : entries)
        if (WithoutTrailingSlash(entry.mountPoint) == WithoutTrailingSlash(mountPoint))
            found = &entry;
    return found;
}
} // namespace vyr
