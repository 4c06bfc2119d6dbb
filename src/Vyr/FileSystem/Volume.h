#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/PathAttributes.h"
#include "Vyr/Utils/String.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vyr
{
class Element;
class ElementLoadListener;
class InputStream;
class OutputStream;
class SampleReader;

/** A mounted volume: answers file operations for paths local to it (the text after its root path and one
    '/'; empty for its top folder). Derived classes: native disks (NativeFS), the resource archive,
    favourite places and sound-bank containers.

    Operations report failure only through their results (empty listings, clear flags, null streams,
    false) and show nothing. Streams and readers are new objects owned by the caller.

    Threads: volumes are reached from every thread that works with paths (message thread, loaders,
    indexers), through shares handed out by the registry; each class guards whatever state it keeps. The
    fields are set by the constructor (and by SetStatus while mounting) before the volume is shared. */
class Volume
{
  public:
    enum Kind : uint32_t
    {
        KindNative = 0,
        KindFavorite = 1,
        KindContainer = 2,
        KindResource = 3,
    };

    enum MediaType : uint32_t
    {
        MediaNone = 0,
        /** A favourite whose target is missing. */
        MediaMissing = 1,
        MediaFixedDisk = 3,
        /** Ejectable like containers. */
        MediaOpticalDisc = 4,
    };

    /** The defaults behind CreateSampleReader and LoadElement live with the sample readers and the program
        loader, which build on this library; they install them once at start-up. */
    struct DefaultLoaders
    {
        std::function<std::shared_ptr<SampleReader>(Volume&, const Path& localPath)> createSampleReader;
        std::function<std::shared_ptr<Element>(Volume&, const Path& localPath, bool, ElementLoadListener*)>
            loadElement;
    };

    /** Every field as given; favorite false, useCount 0, valid true with no error text. */
    Volume(const String& name, const String& displayName, const Path& basePath, Kind kind,
           MediaType mediaType, bool readable, bool writable);
    virtual ~Volume();

    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;

    // ---- Operations on local paths ---------------------------------------------------------------------

    /** Appends each entry of the folder as root path + local path + name; nothing for a missing folder. */
    virtual void List(const Path& localPath, std::vector<Path>& entries) = 0;
    /** List with each entry's kind; default: List, then each entry's attributes. */
    virtual void ListWithKinds(const Path& localPath, std::vector<ListedPath>& entries);
    virtual PathAttributes GetAttributes(const Path& localPath) = 0;
    /** The path under which the file is reached outside the volume; default: basePath's child. */
    virtual Path GetAbsolutePath(const Path& localPath);
    /** Default: the default value. */
    virtual String GetManifestValue(const String& section, const String& key, const String& defaultValue);
    /** Size in bytes of what the volume stands on (its container file); 0 when unreadable. */
    virtual int64_t GetSize();
    virtual std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) = 0;
    /** Without append the file starts empty. */
    virtual std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) = 0;
    virtual bool CreateDirectory(const Path& localPath, bool withParents) = 0;
    virtual bool Delete(const Path& localPath, bool recursive) = 0;
    /** A new reader, of which the caller holds the only share. Default: the installed default loader;
        null when none is installed. */
    virtual std::shared_ptr<SampleReader> CreateSampleReader(const Path& localPath);
    /** Default: the installed default loader; null when none is installed. */
    virtual std::shared_ptr<Element> LoadElement(const Path& localPath, bool flag,
                                                 ElementLoadListener* listener);

    /** Whether the volume is a version-1 sound-bank container, whose "description.xml" describes the
        programs loaded from it. False in the base. */
    virtual bool IsVersionOneContainer() const { return false; }
    /** Whether the file joined a volume already mounted (a later part of a split bank) instead of making a
        volume of its own: not valid, yet mounting it succeeded. False in the base. */
    virtual bool HasJoinedAnotherVolume() const { return false; }

    // ---- Fields ----------------------------------------------------------------------------------------

    /** "$" + name, except for native volumes: "/" for the one named "/", else basePath. */
    Path GetRootPath() const;

    /** The key in the registry; unique among mounted volumes. */
    const String& GetName() const noexcept { return name; }
    /** The label shown to users. Set before the volume is mounted. */
    const String& GetDisplayName() const noexcept { return displayName; }
    void SetDisplayName(const String& text) { displayName = text; }
    /** What the volume stands on: a disk's folder, a favourite's target, a container's file. */
    const Path& GetBasePath() const noexcept { return basePath; }
    Kind GetKind() const noexcept { return kind; }
    MediaType GetMediaType() const noexcept { return mediaType; }
    bool IsReadable() const noexcept { return readable; }
    bool IsWritable() const noexcept { return writable; }

    void SetFavorite(bool isFavorite) noexcept { favorite.store(isFavorite); }
    bool IsFavorite() const noexcept { return favorite.load(); }

    /** Samples of this volume in use; a volume in use is not ejected. Threads: any. */
    int32_t GetUseCount() const noexcept { return useCount.load(); }
    void IncrementUseCount() noexcept { useCount.fetch_add(1); }
    void DecrementUseCount() noexcept { useCount.fetch_sub(1); }

    /** The registry refuses a volume that is not valid. */
    bool IsValid() const noexcept { return valid; }
    const String& GetErrorText() const noexcept { return errorText; }
    /** Sets validity and the reason together; called while mounting, before the volume is shared. */
    void SetStatus(bool isValid, const String& text);

    /** Installs the defaults of CreateSampleReader and LoadElement. Start-up only, before other threads
        use volumes. */
    static void SetDefaultLoaders(DefaultLoaders loaders);
    /** The installed defaults, so that one of them can be replaced alone. Start-up only. */
    static DefaultLoaders GetDefaultLoaders();

  protected:
    String name;
    String displayName;
    Path basePath;
    Kind kind;
    MediaType mediaType;
    bool readable;
    bool writable;
    std::atomic<bool> favorite{false};
    std::atomic<int32_t> useCount{0};
    bool valid = true;
    String errorText;
};
} // namespace vyr
