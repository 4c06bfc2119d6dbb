#pragma once

#include "Vyr/FileSystem/Volume.h"

namespace vyr
{
/** A favourite place: a volume named by the user ("$Documents/...") that stands for a folder elsewhere
    (its base path, on any volume). Every operation is forwarded to the folder it stands for, looked up
    anew each time, and listings are given back in the favourite's own naming. A target that leads back
    to a favourite place (a cycle of favourites) answers like a missing folder.

    Threads: any thread but the audio thread; holds nothing beyond its fields. */
class Favorite : public Volume
{
  public:
    /** Readable and writable, kind KindFavorite, media MediaNone; not yet marked as favourite (callers
        mark it with SetFavorite before mounting). */
    Favorite(const String& name, const Path& target);
    ~Favorite() override;

    void List(const Path& localPath, std::vector<Path>& entries) override;
    PathAttributes GetAttributes(const Path& localPath) override;
    Path GetAbsolutePath(const Path& localPath) override;
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    bool Delete(const Path& localPath, bool recursive) override;

  private:
    /** The target of a local path: the resolved base path with the local path appended; null when it still
        lies on a favourite place. */
    Path GetTarget(const Path& localPath) const;
};
} // namespace vyr
