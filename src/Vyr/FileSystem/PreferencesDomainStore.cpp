/*
 * Keeps the preferences of each domain in memory and merges them with one file per domain.
 * ForDomain hands out one shared store per domain; Get and Set work on its table, which is loaded
 * on first use, and Set marks the key as unsaved. Synchronize lays the unsaved keys over the
 * file's present content, replaces the file and adopts the result. Once the table is loaded, locks
 * are taken in the order syncMutex_, file lock, mutex_, and mutex_ is free during the merge's file
 * work, so Get and Set do not wait for the disk.
 */
#include "Vyr/FileSystem/PreferencesDomainStore.h"

#include "Vyr/FileSystem/PreferencesFileFormat.h"
#include "Vyr/FileSystem/PreferencesFileLock.h"
#include "Vyr/FileSystem/PreferencesFlusher.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vyr
{
namespace
{
// A merge waits this long for another process's lock before giving up until the next attempt.
constexpr int kLockTimeoutMilliseconds = 2000;
// Far above any real domain (the largest values are texts of up to a million bytes); a larger file is
// taken as damaged rather than read whole into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;
constexpr const char* kFolderName = "VyrPreferences";
constexpr const char* kFileExtension = ".prefs";

struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PreferencesDomainStore>> stores;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Letters, digits, '-', '_' and a '.' after the first byte stay; other bytes become '%' and two
// hex digits, so ".a/b" gives "%2Ea%2Fb". No '/' survives to lead into another folder, and the
// name never starts with a dot.
std::string EscapedFileName(const std::string& domain)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (size_t i = 0; i < domain.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(domain[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || (c == '.' && i > 0);
        if (plain)
            name += static_cast<char>(c);
        else
        {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    return name.empty() ? std::string("%00") : name;
}

// One write may take only part of the bytes, so the loop goes on from where the last one stopped.
// A call interrupted by a signal is repeated; a result of zero counts as failure, as the loop
// could otherwise spin without progress.
bool WriteAll(int descriptor, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

std::shared_ptr<PreferencesDomainStore> PreferencesDomainStore::ForDomain(const std::string& domain)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The reference points into the map, so filling it registers the store. Look-up and creation
    // share one lock, or two threads could each make a table for the same domain. The file path is
    // fixed here: a later change of the environment does not move an existing store.
    std::shared_ptr<PreferencesDomainStore>& store = registry.stores[domain];
    if (store == nullptr)
        store = std::make_shared<PreferencesDomainStore>(domain, FileForDomain(domain), true);
    return store;
}

void PreferencesDomainStore::SynchronizeAll()
{
    // The pointers are copied so that the registry lock is released before merging; a merge may
    // wait for a file lock, and ForDomain would be held up meanwhile.
    std::vector<std::shared_ptr<PreferencesDomainStore>> stores;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const auto& entry : registry.stores)
            stores.push_back(entry.second);
    }
    for (const auto& store : stores)
        if (store->HasUnsavedChanges())
            store->Synchronize();
}

std::filesystem::path PreferencesDomainStore::FolderForCurrentUser()
{
    std::filesystem::path base;
    // The XDG rule: a relative or empty value is ignored.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
        base = configHome;
    else
    {
        const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        base = std::filesystem::path(home.getFullPathName().toStdString()) / ".config";
    }
    return base / kFolderName;
}

std::filesystem::path PreferencesDomainStore::FileForDomain(const std::string& domain)
{
    return FolderForCurrentUser() / (EscapedFileName(domain) + kFileExtension);
}

PreferencesDomainStore::PreferencesDomainStore(std::string domain, std::filesystem::path file,
                                               bool flushInBackground)
    : domain_(std::move(domain)), file_(std::move(file)), flushInBackground_(flushInBackground)
{
}

PreferencesDomainStore::~PreferencesDomainStore() = default;

std::optional<PreferencesValue> PreferencesDomainStore::Get(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    LoadIfNeeded();
    const auto found = table_.find(key);
    if (found == table_.end())
        return std::nullopt;
    return found->second;
}

void PreferencesDomainStore::Set(const std::string& key, PreferencesValue value)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LoadIfNeeded();
        table_.insert_or_assign(key, std::move(value));
        // Each write gets a higher number than the one before, which lets Synchronize tell writes
        // made during a merge from those it has saved.
        unsaved_[key] = ++generation_;
    }
    // The flusher gets a weak pointer, so a scheduled merge does not itself keep the store alive.
    if (flushInBackground_)
        PreferencesFlusher::Schedule(weak_from_this());
}

bool PreferencesDomainStore::HasUnsavedChanges()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !unsaved_.empty();
}

bool PreferencesDomainStore::Synchronize()
{
    std::lock_guard<std::mutex> syncLock(syncMutex_);

    PreferencesTable pending;
    uint64_t snapshot = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Loading before the file lock is taken matters: otherwise another thread could load
        // during the merge, holding mutex_ while it waits for the very lock this merge holds.
        LoadIfNeeded();
        for (const auto& entry : unsaved_)
            pending.insert_or_assign(entry.first, table_.at(entry.first));
        snapshot = generation_;
    }

    std::error_code error;
    PreferencesTable merged;
    // The folder is made only when there is something to write. Its error is not checked here,
    // because the test for the folder's existence below decides.
    if (!pending.empty())
        std::filesystem::create_directories(file_.parent_path(), error);

    if (std::filesystem::exists(file_.parent_path(), error))
    {
        PreferencesFileLock fileLock(LockFilePath(), kLockTimeoutMilliseconds);
        if (!fileLock.IsLocked())
            return false;
        const DiskState state = ReadFile(merged, true);
        if (state == DiskState::Unreadable)
            return false;
        if (state == DiskState::SetAside)
        {
            // What this process knows is the best copy left of the damaged file.
            std::lock_guard<std::mutex> lock(mutex_);
            merged = table_;
        }
        // For a key that another process also changed, the value written here wins; the other keys
        // keep what the file holds.
        for (auto& entry : pending)
            merged.insert_or_assign(entry.first, std::move(entry.second));
        // With nothing pending and a file that is missing or reads well, the disk is left as it is
        // and the merge only adopts what was read.
        const bool mustWrite = !pending.empty() || state == DiskState::SetAside;
        if (mustWrite && !WriteFile(merged))
            return false;
    }
    else if (!pending.empty())
        return false; // the folder could not be made

    std::lock_guard<std::mutex> lock(mutex_);
    // Keys written again during the merge keep their newer value and wait for the next one.
    for (auto entry = unsaved_.begin(); entry != unsaved_.end();)
    {
        // If key A was written as number 5 and the snapshot is 5, A is saved and leaves the list.
        // Written again as 6 during the merge, it stays listed, and its newer value replaces the
        // merged one in memory.
        if (entry->second > snapshot)
        {
            merged.insert_or_assign(entry->first, table_.at(entry->first));
            ++entry;
        }
        else
            entry = unsaved_.erase(entry);
    }
    // Values written by other processes become visible here, and keys no longer in the file
    // disappear from the table.
    table_ = std::move(merged);
    return true;
}

void PreferencesDomainStore::LoadIfNeeded()
{
    if (loaded_)
        return;
    // Set before reading, so the file is tried only once here, even if that fails; later changes
    // on disk come in through Synchronize.
    loaded_ = true;
    std::error_code error;
    if (!std::filesystem::exists(file_, error))
        return;
    // Without the lock the file is still whole (writers rename), but a damaged one is left where it is:
    // another process may be replacing it.
    PreferencesFileLock fileLock(LockFilePath(), kLockTimeoutMilliseconds);
    ReadFile(table_, fileLock.IsLocked());
}

PreferencesDomainStore::DiskState PreferencesDomainStore::ReadFile(PreferencesTable& table, bool mayMoveAside) const
{
    table.clear();
    std::error_code error;
    const bool exists = std::filesystem::exists(file_, error);
    // A failed check must not pass for a missing file, since a merge would then write a new file
    // holding only the pending keys.
    if (error)
        return DiskState::Unreadable;
    if (!exists)
        return DiskState::Missing;

    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    std::optional<PreferencesTable> decoded;
    // A file above the size limit is not opened; decoded stays empty and the file is handled like
    // a damaged one.
    if (!error && size <= kMaxFileBytes)
    {
        std::ifstream in(file_, std::ios::binary);
        if (!in)
            return DiskState::Unreadable;
        std::string bytes(static_cast<size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A short read says nothing about the content, so the file is not moved aside and the
        // merge can be tried again.
        if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
            return DiskState::Unreadable;
        decoded = PreferencesFileFormat::Decode(bytes);
    }
    else if (error)
        return DiskState::Unreadable;

    if (decoded)
    {
        table = std::move(*decoded);
        return DiskState::Read;
    }
    if (mayMoveAside)
    {
        std::filesystem::path aside = file_;
        aside += ".corrupt";
        std::filesystem::rename(file_, aside, error);
    }
    return DiskState::SetAside;
}

bool PreferencesDomainStore::WriteFile(const PreferencesTable& table) const
{
    // The new content is written in the same folder, so the rename stays within one file system
    // and replaces the file in one step. The name is fixed, so the caller must hold the file lock,
    // or two writers would share it.
    std::filesystem::path aside = file_;
    aside += ".tmp";
    const std::string bytes = PreferencesFileFormat::Encode(table);

    const int descriptor = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    // Synced before the rename, so that after a power cut the file is the old one or the new one whole.
    const bool written = WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    // Closed in a statement of its own, so that the descriptor is released even when writing or
    // syncing failed.
    const bool closed = ::close(descriptor) == 0;
    std::error_code error;
    if (written && closed)
    {
        std::filesystem::rename(aside, file_, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(aside, error);
    return false;
}

// The lock has a file of its own because each merge replaces the preferences file by a rename; a
// lock on that file would stay with the replaced one.
std::string PreferencesDomainStore::LockFilePath() const
{
    return file_.string() + ".lock";
}
} // namespace vyr
