#include "Vyr/FileSystem/FileSearch.h"

#include "Vyr/FileSystem/FolderWalk.h"

#include <string>
#include <unordered_set>

namespace vyr
{
namespace
{
/** The name under which a split sample's first part file lies: the text after the leading '*' up to the
    next '*'. */
String FirstPartName(const String& name)
{
    const String rest = name.Mid(1);
    const std::optional<uint32_t> star = rest.IndexOf('*');
    return star ? rest.Left(*star) : rest;
}

/** Tries the items that are still missing in one folder; true when none is missing afterwards. */
bool SearchFolder(const Path& folder, std::vector<FileSearch::Item>& items)
{
    bool all = true;
    for (FileSearch::Item& item : items)
    {
        if (item.second)
            continue;
        const String name = item.first.GetFileName();
        // An empty name would make the folder itself the answer.
        const bool splitSample = name.Length() > 0 && name[0] == '*';
        const Path probe =
            splitSample ? folder.GetChild(Path(FirstPartName(name))) : folder.GetChild(item.first);
        if (name.IsNotEmpty() && (!splitSample || FirstPartName(name).IsNotEmpty()) &&
            probe.GetAttributes().exists)
        {
            item.first = folder.GetChild(item.first);
            item.second = true;
        }
        else
        {
            all = false;
        }
    }
    return all;
}
} // namespace

bool FileSearch::LocateFiles(const Path& folder, std::vector<Item>& items, bool recursive)
{
    // Depth-first in listing order, on an explicit stack: deep trees cost no call depth.
    std::vector<Path> pending{folder};
    std::unordered_set<std::string> searched;
    while (!pending.empty())
    {
        const Path current = std::move(pending.back());
        pending.pop_back();
        if (!searched.insert(FolderWalk::GetLocationKey(current)).second)
            continue;
        if (SearchFolder(current, items))
            return true;
        if (!recursive)
            return false;

        std::vector<Path> entries;
        current.List(entries);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->GetAttributes().isDirectory)
                pending.push_back(*it);
    }
    return false;
}
} // namespace vyr
