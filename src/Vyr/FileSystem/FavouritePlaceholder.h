#pragma once

#include "Vyr/FileSystem/Volume.h"

namespace vyr
{
/** A favourite place whose folder or disk image cannot be found: it keeps the favourite's name and stored
    path (so it is saved again and comes back once its target is there at a later start), is drawn dimmed
    (media MediaMissing), and answers every operation with nothing.

    Threads: any thread but the audio thread; holds nothing beyond its fields. */
class DummyFavorite : public Volume
{
  public:
    /** Not readable or writable, kind KindFavorite; not yet marked as favourite. */
    DummyFavorite(const String& name, const Path& storedPath);
    ~DummyFavorite() override;

    void List(const Path& localPath, std::vector<Path>& entries) override;
    PathAttributes GetAttributes(const Path& localPath) override;
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    bool Delete(const Path& localPath, bool recursive) override;
};
} // namespace vyr
