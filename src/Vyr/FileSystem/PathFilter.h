#pragma once

#include <cstdint>

namespace juce
{
class String;
}

namespace vyr
{
class Path;

/** Decides which entries of a folder listing a browser shows: files, folders, and whether hidden entries
    (names beginning with '.') count. Subclasses narrow the test after the base test passed, and may change
    the text shown for an entry. Views own their filters and delete them through this base.

    Threads: the thread of the view that uses it (Accepts asks the path's volume for its attributes). */
class PathFilter
{
  public:
    PathFilter(bool acceptFiles, bool acceptFolders, bool acceptHidden);
    virtual ~PathFilter();

    /** Missing entries never pass; the others as AcceptsEntry decides. */
    bool Accepts(const Path& path) const;
    /** An existing entry of the given kind: folders and files by their flags, hidden ones only when asked
        for. Listings that know their entries' kinds ask this directly. */
    virtual bool AcceptsEntry(const Path& path, bool isDirectory) const;
    /** The text shown for an entry; the base shows its name. */
    virtual juce::String GetDescription(const juce::String& name) const;

  protected:
    static constexpr uint8_t kAcceptFiles = 1u << 0;
    static constexpr uint8_t kAcceptFolders = 1u << 1;
    static constexpr uint8_t kAcceptHidden = 1u << 2;

    uint8_t flags = 0;
};
} // namespace vyr
