#pragma once

#include "Vyr/FileSystem/PreferencesValue.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyr
{
/** The values of one preferences domain for the current user, kept in one file under the user's
    configuration folder ($XDG_CONFIG_HOME, else ~/.config, then "VyrPreferences/<domain>.prefs").

    Every store object of a domain works on the one process-wide table of that domain (ForDomain), so a
    write is seen by every later read in the process at once. The file is read when the table is first
    used. Synchronize merges under a file lock: it reads the file as it is now, lays over it the keys
    written here since the last merge, writes the result aside and renames it over the file, and adopts
    the merged values, so that processes writing different keys keep each other's values. Tables that
    ForDomain hands out also merge by themselves about a second after a write, so a crashed host loses
    little.

    A file that is cut off or damaged reads as an empty domain and is moved aside to "<file>.corrupt"
    (replacing an older one) for inspection; the next merge writes a fresh file.

    Threads: any thread but the audio thread (reads and writes allocate; Synchronize does file I/O and may
    wait for another process's lock). */
class PreferencesDomainStore : public std::enable_shared_from_this<PreferencesDomainStore>
{
  public:
    /** The process-wide table of the domain, made on first request. Threads: any but audio. */
    static std::shared_ptr<PreferencesDomainStore> ForDomain(const std::string& domain);
    /** Merges every process-wide table that has unmerged writes. Threads: any but audio. */
    static void SynchronizeAll();

    /** The folder that holds the domain files, as the environment names it now. */
    static std::filesystem::path FolderForCurrentUser();
    /** The domain's file in that folder (bytes other than letters, digits, '-', '_' and an inner '.' are
        written as "%XX", so any domain gives one plain file name). */
    static std::filesystem::path FileForDomain(const std::string& domain);

    /** A table of its own over the given file, outside the process-wide set (tools and tests). With
        flushInBackground the table merges by itself after writes; it must then be owned by a shared
        pointer. */
    PreferencesDomainStore(std::string domain, std::filesystem::path file, bool flushInBackground);
    ~PreferencesDomainStore();

    PreferencesDomainStore(const PreferencesDomainStore&) = delete;
    PreferencesDomainStore& operator=(const PreferencesDomainStore&) = delete;

    /** The stored value, or nothing when the key was never written. */
    std::optional<PreferencesValue> Get(const std::string& key);
    /** Stores the value for every later read in the process; reaches the file with the next merge. */
    void Set(const std::string& key, PreferencesValue value);

    /** Merges with the file (see the class note). False when the file could not be locked, read or
        written; the unmerged writes are then kept for the next attempt. */
    bool Synchronize();
    /** Whether writes wait for a merge. */
    bool HasUnsavedChanges();

    const std::string& GetDomain() const noexcept { return domain_; }
    const std::filesystem::path& GetFile() const noexcept { return file_; }

  private:
    enum class DiskState
    {
        Missing,
        Read,
        SetAside,
        Unreadable,
    };

    /** Reads the file into table (left empty unless Read); a damaged file is moved aside when
        mayMoveAside. */
    DiskState ReadFile(PreferencesTable& table, bool mayMoveAside) const;
    bool WriteFile(const PreferencesTable& table) const;
    std::string LockFilePath() const;
    /** Caller holds mutex_. */
    void LoadIfNeeded();

    const std::string domain_;
    const std::filesystem::path file_;
    const bool flushInBackground_;

    std::mutex syncMutex_; // one merge of this table at a time; taken before mutex_
    std::mutex mutex_;     // guards everything below
    bool loaded_ = false;
    PreferencesTable table_;
    uint64_t generation_ = 0;
    /** Keys written since their last merge, with the generation of their last write. */
    std::map<std::string, uint64_t> unsaved_;
};
} // namespace vyr
