/*
 * Splits the pattern text once, at construction, and afterwards tests file names against the
 * stored pieces, once the base filter has let the entry through.
 */
#include "Vyr/FileSystem/WildcardPathFilter.h"

#include "Vyr/FileSystem/Path.h"

namespace vyr
{
WildcardPathFilter::WildcardPathFilter(const String& patternText, bool acceptFiles, bool acceptFolders,
                                       bool acceptHidden)
    : PathFilter(acceptFiles, acceptFolders, acceptHidden)
{
    for (const String& piece : patternText.ToLower().Split(';'))
        if (!piece.IsEmpty())
            patterns.push_back(piece);
}

WildcardPathFilter::~WildcardPathFilter() = default;

bool WildcardPathFilter::AcceptsEntry(const Path& path, bool isDirectory) const
{
    if (!PathFilter::AcceptsEntry(path, isDirectory))
        return false;
    if (isDirectory)
        return true;
    const String name = path.GetFileName();
    // The last pattern is tried first. One match is enough, so the order affects the cost and not
    // the answer.
    for (auto pattern = patterns.rbegin(); pattern != patterns.rend(); ++pattern)
        if (name.MatchesSimpleWildcard(pattern->CStr(), true))
            return true;
    return false;
}
} // namespace vyr
