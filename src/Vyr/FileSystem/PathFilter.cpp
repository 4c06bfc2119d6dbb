/*
 * Tests one entry of a folder listing against accept flags packed into a single byte. Accepts asks
 * the path's volume for the attributes and passes the kind on to the virtual AcceptsEntry, so a
 * subclass that narrows AcceptsEntry narrows both ways of asking.
 */
#include "Vyr/FileSystem/PathFilter.h"

#include "Vyr/FileSystem/Path.h"

#include <juce_core/juce_core.h>

namespace vyr
{
PathFilter::PathFilter(bool acceptFiles, bool acceptFolders, bool acceptHidden)
{
    if (acceptFiles)
        flags |= kAcceptFiles;
    if (acceptFolders)
        flags |= kAcceptFolders;
    if (acceptHidden)
        flags |= kAcceptHidden;
}

PathFilter::~PathFilter() = default;

bool PathFilter::Accepts(const Path& path) const
{
    const PathAttributes attributes = path.GetAttributes();
    return attributes.exists && AcceptsEntry(path, attributes.isDirectory);
}

bool PathFilter::AcceptsEntry(const Path& path, bool isDirectory) const
{
    String name;
    if (isDirectory)
    {
        if ((flags & kAcceptFolders) == 0)
            return false;
        // Unlike GetFileName, a folder written with a final '/' keeps an empty name and so is not hidden.
        const String& text = path.ToString();
        const std::optional<uint32_t> slash = text.LastIndexOf('/');
        // The name is what follows the last '/': "a/.git" gives ".git", which counts as hidden,
        // and a text without '/' is the name itself.
        name = slash ? text.Mid(*slash + 1) : text;
    }
    else
    {
        if ((flags & kAcceptFiles) == 0)
            return false;
        name = path.GetFileName();
    }
    return (flags & kAcceptHidden) != 0 || name[0] != '.';
}

juce::String PathFilter::GetDescription(const juce::String& name) const
{
    return name;
}
} // namespace vyr
