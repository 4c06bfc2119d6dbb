#pragma once

#include "Vyr/FileSystem/Volume.h"

namespace juce
{
class File;
}

namespace vyr
{
/** A volume over a folder of the local file system: "/" itself or a mounted disk's folder. Local paths
    are joined to the base folder; symbolic links are followed by the file layer (the system has no alias
    files to resolve).

    Threads: any thread but the audio thread; it keeps no state of its own beyond the base fields. */
class NativeFS : public Volume
{
  public:
    /** name is also the display name; basePath is an absolute native folder; mediaType MediaFixedDisk or
        MediaOpticalDisc. */
    NativeFS(const String& name, const Path& basePath, MediaType mediaType);
    ~NativeFS() override;

    /** Direct entries, hidden ones skipped, in the order the system yields them. */
    void List(const Path& localPath, std::vector<Path>& entries) override;
    /** The kinds come from the folder's own listing (no status read per entry but for links). */
    void ListWithKinds(const Path& localPath, std::vector<ListedPath>& entries) override;
    /** For a missing path only isWritable, telling whether it could be created. */
    PathAttributes GetAttributes(const Path& localPath) override;
    Path GetAbsolutePath(const Path& localPath) override;
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override;
    /** Like CreateInputStream, with small reads of a regular file served from a block read at once
        (BufferedFileInputStream): for readers of a file nothing writes meanwhile, such as sample readers,
        which walk their headers a few bytes at a time. */
    std::unique_ptr<InputStream> CreateBufferedInputStream(const Path& localPath);
    /** Without append, whatever stands at the path (a file or an empty folder) is removed first; missing
        parent folders are created. With append, writing goes on at the end of the file. */
    std::unique_ptr<OutputStream> CreateOutputStream(const Path& localPath, bool append) override;
    /** Missing parent folders are always created; an existing folder counts as success. */
    bool CreateDirectory(const Path& localPath, bool withParents) override;
    /** Recursive: the entry with everything in it, symbolic links not followed. Otherwise a file or an
        empty folder. True when nothing was there. */
    bool Delete(const Path& localPath, bool recursive) override;

    /** The native file a path text names; no file (juce::File()) when the text is not an absolute native
        path or is not valid UTF-8 text (a NUL byte inside included), so that such a path is not found rather
        than altered into another one. */
    static juce::File FileFromText(const String& text);
    /** The native file a path resolves to (FileFromText of its resolved absolute form). */
    static juce::File FileOf(const Path& path);
    /** Whether the path resolves to a regular native file: pipes and devices are no banks, and opening one
        to read it could wait for a writer for ever. */
    static bool IsRegularFile(const Path& path);

  private:
    template <typename Visit>
    void ForEachListed(const Path& localPath, Visit&& visit);

    juce::File GetNativeFile(const Path& localPath) const;
};
} // namespace vyr
