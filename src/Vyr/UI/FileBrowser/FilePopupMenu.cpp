#include "Vyr/UI/FileBrowser/FilePopupMenu.h"

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
/** The path's text without its extension; a "." before the last "/" belongs to a folder and stays. */
String FilePopupMenuSortKey(const Path& path)
{
    const String& text = path.ToString();
    const std::optional<uint32_t> dot = text.LastIndexOf('.');
    const std::optional<uint32_t> slash = text.LastIndexOf('/');
    if (!dot.has_value() || (slash.has_value() && *dot < *slash))
        return text;
    return text.Left(*dot);
}

bool FilePopupMenuWantsExtension(const Path& path, const std::vector<String>& wanted)
{
    if (wanted.empty())
        return true;
    const String extension = path.GetExtension().ToLower();
    for (const String& part : wanted)
    {
        const String lowered = part.ToLower();
        if (lowered == String(".*") || lowered == extension)
            return true;
    }
    return false;
}
} // namespace

bool FilePopupMenu::AnyFile(const Path&)
{
    return true;
}

bool FilePopupMenu::VisibleFiles(const Path& path)
{
    return !path.GetFileName().StartsWith(String("."));
}

FilePopupMenu::FilePopupMenu(const Path& current) : currentPath(current) {}

void FilePopupMenu::AddFolder(int& nextId, const Path& folder, const String& extensions, const Filter& filter)
{
    Fill(*this, nextId, folder, extensions, filter ? filter : Filter(AnyFile));
}

void FilePopupMenu::Fill(juce::PopupMenu& target, int& nextId, const Path& folder, const String& extensions,
                         const Filter& filter)
{
    std::vector<Path> entries;
    folder.List(entries);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Path& a, const Path& b)
                     {
                         const int byKey = FilePopupMenuSortKey(a).Compare(FilePopupMenuSortKey(b), false);
                         if (byKey != 0)
                             return byKey < 0;
                         return a.ToString().Compare(b.ToString(), false) < 0;
                     });
    std::vector<String> wanted;
    if (!extensions.IsEmpty())
        extensions.Split(';', wanted);
    const bool named = !extensions.IsEmpty();
    const String& current = currentPath.ToString();

    for (const Path& entry : entries)
    {
        if (!filter(entry) || !entry.IsDirectory())
            continue;
        juce::PopupMenu subMenu;
        Fill(subMenu, nextId, entry, extensions, filter);
        const String title = named ? entry.GetFileNameWithoutExtension() : entry.GetFileName();
        const bool ticked = !current.IsEmpty() && current.StartsWith(entry.ToString() + String("/"));
        target.addSubMenu(title.ToJuceString(), subMenu, true, nullptr, ticked, 0);
    }
    for (const Path& entry : entries)
    {
        if (!filter(entry) || entry.IsDirectory() || !FilePopupMenuWantsExtension(entry, wanted))
            continue;
        const int id = nextId++;
        itemPaths.emplace(id, entry);
        const String title = named ? entry.GetFileNameWithoutExtension() : entry.GetFileName();
        const bool ticked = !current.IsEmpty() && current.StartsWith(entry.ToString());
        target.addItem(id, title.ToJuceString(), true, ticked);
    }
}

Path FilePopupMenu::GetPath(int itemId) const
{
    const auto found = itemPaths.find(itemId);
    return found != itemPaths.end() ? found->second : Path();
}
} // namespace vyr
