/*
 * Gives each volume operation a fixed empty answer without looking at the stored path, which is
 * handed to the Volume base so that saving can read it back through GetBasePath.
 */
#include "Vyr/FileSystem/FavouritePlaceholder.h"

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

namespace vyr
{
DummyFavorite::DummyFavorite(const String& mountName, const Path& storedPath)
    : Volume(mountName, mountName, storedPath, KindFavorite, MediaMissing, false, false)
{
}

DummyFavorite::~DummyFavorite() = default;

// Appends nothing; entries the caller has already collected stay in the list.
void DummyFavorite::List(const Path&, std::vector<Path>&) {}

PathAttributes DummyFavorite::GetAttributes(const Path&)
{
    return PathAttributes{};
}

std::unique_ptr<InputStream> DummyFavorite::CreateInputStream(const Path&)
{
    return nullptr;
}

std::unique_ptr<OutputStream> DummyFavorite::CreateOutputStream(const Path&, bool)
{
    return nullptr;
}

bool DummyFavorite::CreateDirectory(const Path&, bool)
{
    return false;
}

bool DummyFavorite::Delete(const Path&, bool)
{
    return false;
}
} // namespace vyr
