/*
 * Forwards the operations of a volume to a path elsewhere. GetTarget works out that path anew on
 * each call, and an empty result means there is no usable target, for which each method has its
 * own fallback. List also translates what comes back, so callers stay within the favourite's own
 * names.
 */
#include "Vyr/FileSystem/FavouriteVolume.h"

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

namespace vyr
{
Favorite::Favorite(const String& mountName, const Path& target)
    : Volume(mountName, mountName, target, KindFavorite, MediaNone, true, true)
{
}

Favorite::~Favorite() = default;

Path Favorite::GetTarget(const Path& localPath) const
{
    Path target = basePath.Resolve();
    target.Append(localPath);
    // Resolution follows chains of favourites; one that still ends on a favourite is a cycle, which would
    // otherwise forward to itself without end.
    const std::shared_ptr<Volume> volume = target.GetVolume();
    if (volume != nullptr && volume->GetKind() == KindFavorite)
        return Path();
    return target;
}

void Favorite::List(const Path& localPath, std::vector<Path>& entries)
{
    const Path target = GetTarget(localPath);
    if (target.IsEmpty())
        return;
    // Entries from before this call belong to the caller and keep their paths; only those added
    // from this index on are renamed. For a favourite "Music" at "/data/songs" and the local path
    // "live", "/data/songs/live/a.wav" becomes "$Music/live/a.wav".
    const std::size_t first = entries.size();
    target.List(entries);
    const Path listed = GetRootPath().GetChild(localPath);
    for (std::size_t i = first; i < entries.size(); ++i)
        entries[i] = listed.GetChild(Path(entries[i].GetFileName()));
}

PathAttributes Favorite::GetAttributes(const Path& localPath)
{
    const Path target = GetTarget(localPath);
    return target.IsEmpty() ? PathAttributes{} : target.GetAttributes();
}

Path Favorite::GetAbsolutePath(const Path& localPath)
{
    const Path target = GetTarget(localPath);
    // Without a usable target the base class answers, so the caller still gets a path rather than
    // the empty target.
    return target.IsEmpty() ? Volume::GetAbsolutePath(localPath) : target.GetAbsolutePath();
}

std::unique_ptr<InputStream> Favorite::CreateInputStream(const Path& localPath)
{
    const Path target = GetTarget(localPath);
    return target.IsEmpty() ? nullptr : target.CreateInputStream();
}

std::unique_ptr<OutputStream> Favorite::CreateOutputStream(const Path& localPath, bool append)
{
    const Path target = GetTarget(localPath);
    return target.IsEmpty() ? nullptr : target.CreateOutputStream(append);
}

bool Favorite::CreateDirectory(const Path& localPath, bool withParents)
{
    const Path target = GetTarget(localPath);
    return !target.IsEmpty() && target.CreateDirectory(withParents);
}

bool Favorite::Delete(const Path& localPath, bool recursive)
{
    const Path target = GetTarget(localPath);
    return !target.IsEmpty() && target.Delete(recursive);
}
} // namespace vyr
