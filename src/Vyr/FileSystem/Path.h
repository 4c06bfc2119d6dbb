#pragma once

#include "Vyr/FileSystem/PathAttributes.h"
#include "Vyr/Utils/String.h"

#include <memory>
#include <utility>
#include <vector>

namespace vyr
{
class Element;
class ElementLoadListener;
class FileReference;
class InputStream;
class OutputStream;
class SampleReader;
class Volume;

/** A path of the virtual file system: nothing but its text, with '/' separators.

    Forms: "$Name/local" on a virtual volume (resource archive, favourite place, sound-bank container), "$"
    alone for the virtual root (listing it gives every mounted volume), "/native/path" on a native volume,
    "$/native/path" as stored documents may hold it (StripDollarOnNativeVolume makes it plain), and relative
    texts. Construction turns every '\' into '/' and changes nothing else. Comparisons are byte-wise and
    case-sensitive.

    The text operations touch no shared state. Every file operation looks its volume up anew in the
    registry (VFSHolder) and forwards with the volume-local part of the path; without a volume it answers
    with an empty result and shows nothing.

    Threads: any thread but the audio thread (text operations allocate; file operations lock the registry
    and do I/O). A Path object is used by one thread at a time; copies share their text safely. */
class Path
{
  public:
    /** The null path. */
    Path() = default;
    /** A null C string gives the null path. */
    Path(const char* text);
    Path(const String& text);

    const String& ToString() const noexcept { return text_; }
    /** True for the null path and for an empty text. */
    bool IsEmpty() const noexcept { return text_.IsEmpty(); }

    /** Equality after one trailing '/' is dropped from each side ("/a/" equals "/a"; "/" equals the null
        path). */
    bool operator==(const Path& other) const;
    bool operator!=(const Path& other) const { return !(*this == other); }

    /** Begins with '/', with '$', or with an ASCII letter and ':'. */
    bool IsAbsolute() const;

    // ---- Name parts ------------------------------------------------------------------------------------

    /** The text after the last '/' (null when the text ends with '/'); for a text without '/', or of one
        character, the text after the last '$', else the whole text. */
    String GetFileName() const;
    /** From the file name's last '.' on, dot included; null without one or when it is the name's first
        character. */
    String GetExtension() const;
    /** The file name up to its last '.'; empty when that dot is its first character. */
    String GetFileNameWithoutExtension() const;
    /** The whole text up to its last '.' when that dot lies in the file name; else the whole text. */
    String WithoutExtension() const;
    /** The path cut before its last '/' (a trailing '/' dropped first); "/" for a path directly under
        "/"; null for a text without '/'. */
    Path GetParent() const;
    /** Without a final '/', for texts of two characters or more. */
    Path RemoveTrailingSlash() const;
    /** After a '$': the text up to the first '/'; otherwise the text before the first '/' (empty for a
        native path). */
    String GetVolumeName() const;

    // ---- Joining ---------------------------------------------------------------------------------------

    /** Appends other with exactly one '/' at the seam; the null path appended with "a" gives "/a", and
        appending an empty path adds a final '/'. Returns this path. */
    Path& Append(const Path& other);
    /** A copy with Append(child). */
    Path GetChild(const Path& child) const;
    /** The text, "/" and the name, without folding slashes. */
    Path Join(const String& name) const;

    // ---- Volume and resolution -------------------------------------------------------------------------

    /** The mounted volume that holds the path, or null; the share keeps it alive while it is used. */
    std::shared_ptr<Volume> GetVolume() const;
    /** The text after the volume's root path and one '/'; the path itself when no volume holds it. */
    Path GetLocalPath() const;
    /** The volume's outside form of the path (a favourite gives its target's path); unchanged without a
        volume. */
    Path GetAbsolutePath() const;
    /** "$/x" becomes "/x" when the path lies on a native volume. */
    void StripDollarOnNativeVolume();
    /** A path on a favourite place rewritten onto its target, chains followed; other paths unchanged. */
    Path Resolve() const;
    /** Drops "." and applies ".." segments in place. With keepRoot and a volume, the volume's root path is
        kept and ".." never climbs above it; otherwise the whole text is segmented (a leading '/' goes). */
    void Normalise(bool keepRoot);
    /** Rewrites the path as "./" followed by "../"s and the rest, relative to the file or folder that will
        store it. False (path unchanged) when the two share no component, or only the root while this path
        lies deeper than directly in it. */
    bool MakeRelativeTo(const Path& reference);

    // ---- File operations (forwarded to the volume) -----------------------------------------------------

    /** Without a volume: all four flags for the virtual root "$", none otherwise. */
    PathAttributes GetAttributes() const;
    bool Exists() const { return GetAttributes().exists; }
    bool IsDirectory() const { return GetAttributes().isDirectory; }
    std::unique_ptr<InputStream> CreateInputStream() const;
    /** Without append the file starts empty. */
    std::unique_ptr<OutputStream> CreateOutputStream(bool append) const;
    bool CreateDirectory(bool withParents) const;
    bool Delete(bool recursive) const;
    /** Appends every entry of the folder as a full path; "$" lists the root path of every mounted volume
        in name order. */
    void List(std::vector<Path>& entries) const;
    /** The same listing with each entry's kind, as the volume's listing learns it: no attribute read per
        entry, which is what a browser's listing of thousands of entries would spend its time on. */
    void ListWithKinds(std::vector<struct ListedPath>& entries) const;
    /** A new reader over the file; the caller holds the only share. */
    std::shared_ptr<SampleReader> CreateSampleReader() const;
    /** Null also when loading runs out of memory (reported through the out-of-memory handler, see
        SetOutOfMemoryHandler). */
    std::shared_ptr<Element> LoadElement(bool flag, ElementLoadListener* listener) const;

    // ---- Mounting a container file ---------------------------------------------------------------------

    /** Whether a registered volume creator recognises the file. */
    bool CanMount() const;
    /** A volume of the file, not mounted, owned by the caller; null when no creator recognises it. */
    std::unique_ptr<Volume> CreateVolume(bool flag) const;
    /** Mounts the file as a volume; true also when a volume of its name is already mounted. On failure the
        error text receives why: "(File not found)", "(Invalid file)" or the volume's own message. */
    bool Mount(bool flag, String& errorText) const;
    bool Mount(bool flag) const;

    // ---- Folder walks, file search and copies (FolderWalk, FileSearch, FileCopy, TemporaryFile) ----------

    /** The entry after this one in its parent folder's listing (sorted as asked), skipping names that
        begin with '.'; false for the last entry or a path not in the listing. */
    bool GetNextSibling(Path& result, bool sortByName, bool foldersFirst) const;
    bool GetPreviousSibling(Path& result, bool sortByName, bool foldersFirst) const;
    /** The next file after this one in a depth-first walk of root's tree; false at the end (no
        wrap-around). result receives this path first and keeps it unless an answer is found. */
    bool FindNextFile(Path& result, const Path& root, bool sortByName, bool foldersFirst) const;
    bool FindPreviousFile(Path& result, const Path& root, bool sortByName, bool foldersFirst) const;
    /** On a folder: looks for each item not yet found (a name or relative path; a '*' name by its first
        part file), in sub-folders too when recursive; found items take their full path and the flag.
        True when every item is found. */
    bool LocateFiles(std::vector<std::pair<Path, bool>>& items, bool recursive) const;
    /** Copies this existing file over destination; false for a folder, a missing file or itself. */
    bool CopyFileTo(const Path& destination) const;
    /** Copies a file, or with recursive a folder's contents into destination; false when anything was not
        copied. A folder is never copied into itself. */
    bool CopyTo(const Path& destination, bool recursive) const;
    /** The user's private temporary folder (not the shared "/tmp" itself, where names can be planted). */
    static Path GetTempDirectory();
    /** A new empty file "temp<suffix>", "temp 1<suffix>", ... created at once in that folder; null on
        failure. */
    static Path CreateTempFilePath(const String& suffix);
    static Path GetNonexistentChild(const String& baseName, const String& suffix);

    // ---- File references in saved documents (FileReference) --------------------------------------------

    /** The form in which a saved document stores a reference to path, with the save context's copy,
        needed-volume and relative-path rules (FileReference::PrepareForSave; include FileReference.h where
        it is called). */
    template <typename Context, typename Reference = FileReference>
    static Path PrepareForSave(const Path& path, Context& context)
    {
        return Reference::PrepareForSave(path, context);
    }
    /** The path a stored reference denotes, relative ones taken from referenceFolder. */
    static Path ResolveRelativeTo(const Path& stored, const Path& referenceFolder);

    /** Told when loading an element ran out of memory; the shell installs one that warns the user. Set at
        start-up, before other threads load. */
    static void SetOutOfMemoryHandler(void (*handler)());

  private:
    String text_;
};

/** One entry of a folder listing with its kind. */
struct ListedPath
{
    Path path;
    bool isDirectory = false;
};
} // namespace vyr
