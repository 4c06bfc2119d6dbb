#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <vector>

namespace vyr
{
class ConfigFile;

/** The folders in which sound banks are looked for, kept as one preference ("SoundBanksFolders" in the
    shared store). Everything that needs the folders (mounting the banks at start, finding the tag library,
    indexing) reads them with ReadEntries; the preferences page edits them through SearchPathsEditor.

    Stored text: an XML document without declaration, printed indented,
        <SearchPaths>
            <folder path="/x" recursive="0" indexed="1" needsToBeIndexed="1" automount="1"/>
        </SearchPaths>
    one "folder" per entry in list order, flags as the integers 1 and 0. Reading takes a flag as an integer
    (not 0 is true); a missing flag or one that is no number ("true" too) takes its default. A "folder"
    without a path is skipped. A text that is not such a document is the older form: folders separated by
    ';', each with the default flags.

    Standard folders (added once per user by AddStandardFolders; their form on Linux):
        the system-wide "/usr/share/<product in lower case>/SoundBanks", and
        the user's "$XDG_DATA_HOME/<product>/SoundBanks" ($HOME/.local/share without XDG_DATA_HOME).

    Threads: reading on any thread but the audio thread; writing stores the preference and so emits the
    store's key signal on the calling thread (the message thread in the program). */
class SearchPaths
{
  public:
    struct Entry
    {
        Entry() = default;
        /** Note the order: automount comes before needsToBeIndexed. */
        Entry(const Path& folder, bool isRecursive, bool isIndexed, bool isAutomount, bool needsIndexing)
            : path(folder), recursive(isRecursive), indexed(isIndexed), needsToBeIndexed(needsIndexing),
              automount(isAutomount)
        {
        }

        /** The folder exactly as stored. */
        Path path;
        /** Sub-folders are searched too. */
        bool recursive = false;
        /** The folder's banks are offered in the browser search (indexed into the library). */
        bool indexed = true;
        /** The folder's banks still have to be examined for indexing; the indexer keeps it. */
        bool needsToBeIndexed = true;
        /** The folder's sound-bank containers are mounted at start. */
        bool automount = true;
    };

    /** The list under key in the shared store; empty when the store does not exist yet or the key is
        absent. */
    static std::vector<Entry> ReadEntries(const String& key);
    /** The same from a given store (null reads as absent). */
    static std::vector<Entry> ReadEntries(const ConfigFile* store, const String& key);

    /** Stores the list under key in the shared store; nothing when there is no shared store yet. */
    static void WriteEntries(const String& key, const std::vector<Entry>& entries);
    static void WriteEntries(ConfigFile& store, const String& key, const std::vector<Entry>& entries);

    /** The list a stored text holds (either form). */
    static std::vector<Entry> ParseEntries(const String& text);
    /** The stored text of a list. */
    static String PrintEntries(const std::vector<Entry>& entries);

    /** The two standard folders for the product (see the class note). */
    static Path GetSystemSoundBanksFolder(const String& productName);
    static Path GetUserSoundBanksFolder(const String& productName);

    /** Once per user ("SoundBanksFolders.HasVYRSoundbanks" records it): appends the two standard folders to
        "SoundBanksFolders", each unless already listed, with the default flags. True when it did so now. */
    static bool AddStandardFolders(ConfigFile& store, const String& productName);
};
} // namespace vyr
