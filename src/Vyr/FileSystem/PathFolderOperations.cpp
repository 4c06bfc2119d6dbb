// The folder-wide operations of Path, kept with the classes that carry them out.
#include "Vyr/FileSystem/Path.h"

#include "Vyr/FileSystem/FileCopy.h"
#include "Vyr/FileSystem/FileReference.h"
#include "Vyr/FileSystem/FileSearch.h"
#include "Vyr/FileSystem/FolderWalk.h"
#include "Vyr/FileSystem/TemporaryFile.h"

namespace vyr
{
// This path is the entry to start from. Use the same two flags here and in GetPreviousSibling if
// steps forward and back are to follow one order.
bool Path::GetNextSibling(Path& result, bool sortByName, bool foldersFirst) const
{
    return FolderWalk::GetNextSibling(*this, result, sortByName, foldersFirst);
}

bool Path::GetPreviousSibling(Path& result, bool sortByName, bool foldersFirst) const
{
    return FolderWalk::GetPreviousSibling(*this, result, sortByName, foldersFirst);
}

bool Path::FindNextFile(Path& result, const Path& root, bool sortByName, bool foldersFirst) const
{
    return FolderWalk::FindNextFile(*this, result, root, sortByName, foldersFirst);
}

bool Path::FindPreviousFile(Path& result, const Path& root, bool sortByName, bool foldersFirst) const
{
    return FolderWalk::FindPreviousFile(*this, result, root, sortByName, foldersFirst);
}

bool Path::LocateFiles(std::vector<std::pair<Path, bool>>& items, bool recursive) const
{
    // The list goes on as received and is not cleared here, so entries of an earlier call are
    // still in it when the search starts.
    return FileSearch::LocateFiles(*this, items, recursive);
}

bool Path::CopyFileTo(const Path& destination) const
{
    // Source first, destination second: both are constant paths, so a swapped pair would still
    // compile and copy the wrong way.
    return FileCopy::CopyFileTo(*this, destination);
}

bool Path::CopyTo(const Path& destination, bool recursive) const
{
    return FileCopy::CopyTo(*this, destination, recursive);
}

Path Path::GetTempDirectory()
{
    return TemporaryFile::GetTempDirectory();
}

Path Path::CreateTempFilePath(const String& suffix)
{
    return TemporaryFile::CreateTempFilePath(suffix);
}

Path Path::GetNonexistentChild(const String& baseName, const String& suffix)
{
    // No folder is passed, only the two parts of the name; the call does not depend on any Path
    // object.
    return TemporaryFile::GetNonexistentChild(baseName, suffix);
}

Path Path::ResolveRelativeTo(const Path& stored, const Path& referenceFolder)
{
    // The stored path must come first; swapping it with the folder would compile as well.
    return FileReference::ResolveRelativeTo(stored, referenceFolder);
}
} // namespace vyr
