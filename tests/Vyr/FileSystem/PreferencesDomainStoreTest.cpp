/*
 * Runs preference stores against real files and checks what is in memory, what is on disk and what
 * survives trouble. Set changes the table in memory and marks it unsaved, and Synchronize merges
 * it with the file, which other stores may have written meanwhile. Stores built directly over one
 * file play the part of separate processes, while ForDomain hands out one shared table that also
 * reaches the file by itself. The remaining tests damage, cut or block the file to show that bad
 * content is put aside and pending writes are kept.
 */
#include "Vyr/FileSystem/PreferencesDomainStore.h"

#include "PreferencesTestSupport.h"
#include "Vyr/FileSystem/PreferencesFileFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using vyr::PreferencesDomainStore;
using vyr::PreferencesTable;
using vyr::PreferencesValue;
using vyr::test::ReadWholeFile;
using vyr::test::WriteWholeFile;

// += adds the suffix to the file name itself, where /= would add a new path part: "x.prefs"
// becomes "x.prefs.corrupt".
std::filesystem::path Aside(const std::filesystem::path& file, const char* suffix)
{
    std::filesystem::path path = file;
    path += suffix;
    return path;
}

/** The table a new reader of the file sees, as another process would. */
PreferencesTable OnDisk(const std::filesystem::path& file)
{
    // A file that does not decode counts as an empty table, so a test can poll with this before
    // the data has arrived.
    const auto decoded = vyr::PreferencesFileFormat::Decode(ReadWholeFile(file));
    return decoded ? *decoded : PreferencesTable{};
}

// Each test gets a domain of its own, so files left by one do not show up in another. The file's
// initialiser reads domain, which therefore has to be declared first.
class PreferencesDomainStoreTest : public ::testing::Test
{
  protected:
    std::string domain = vyr::test::UniquePreferencesDomain("store");
    std::filesystem::path file = PreferencesDomainStore::FileForDomain(domain);

    std::shared_ptr<PreferencesDomainStore> Standalone() const
    {
        // Bypasses ForDomain, so each call gives a new store with its own table over the same
        // file.
        return std::make_shared<PreferencesDomainStore>(domain, file, false);
    }
};
} // namespace

// Characters that could lead out of the folder or split the name are written as % and two hex
// digits. A dot is escaped only at the start, so "../escape" becomes "%2E.%2Fescape.prefs". An
// empty domain gets "%00", which keeps the file name from being just the suffix.
TEST_F(PreferencesDomainStoreTest, KeepsItsFilesInTheUsersConfigurationFolder)
{
    EXPECT_EQ(PreferencesDomainStore::FolderForCurrentUser(),
              vyr::test::PreferencesTestConfigFolder() / "VyrPreferences");
    EXPECT_EQ(file.parent_path(), PreferencesDomainStore::FolderForCurrentUser());

    const struct
    {
        const char* domain;
        const char* fileName;
    } cases[] = {
        {"com.maker.Tessorin", "com.maker.Tessorin.prefs"},
        {"com.maker.Tessorin.AU3_EXT", "com.maker.Tessorin.AU3_EXT.prefs"},
        {"../escape", "%2E.%2Fescape.prefs"},
        {".hidden", "%2Ehidden.prefs"},
        {"a b/c\\d", "a%20b%2Fc%5Cd.prefs"},
        {"", "%00.prefs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferencesDomainStore::FileForDomain(c.domain).filename().string(), c.fileName) << c.domain;
}

// Both pointers lead to one table, so a write through the first is seen through the second without
// a merge.
TEST_F(PreferencesDomainStoreTest, OneTablePerDomainInTheProcess)
{
    const auto first = PreferencesDomainStore::ForDomain(domain);
    const auto second = PreferencesDomainStore::ForDomain(domain);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, PreferencesDomainStore::ForDomain(domain + ".VST3"));
    EXPECT_EQ(first->GetFile(), file);

    first->Set("k", PreferencesValue::Number(4));
    EXPECT_EQ(second->Get("k"), PreferencesValue::Number(4));
    EXPECT_FALSE(second->Get("never written").has_value());
}

TEST_F(PreferencesDomainStoreTest, MergesWithWritesOfAnotherProcess)
{
    // Two tables over one file stand for two host processes: each writes its own keys and one common key.
    auto hostA = Standalone();
    auto hostB = Standalone();
    hostA->Set("a.only", PreferencesValue::Text("from A"));
    hostA->Set("common", PreferencesValue::Number(1));
    EXPECT_FALSE(hostB->Get("a.only").has_value()); // B read the (missing) file before A merged
    EXPECT_TRUE(hostA->HasUnsavedChanges());
    ASSERT_TRUE(hostA->Synchronize());
    EXPECT_FALSE(hostA->HasUnsavedChanges());

    hostB->Set("b.only", PreferencesValue::Number(2));
    hostB->Set("common", PreferencesValue::Number(2));
    ASSERT_TRUE(hostB->Synchronize());
    // B adopted A's key; its own later write of the common key won.
    EXPECT_EQ(hostB->Get("a.only"), PreferencesValue::Text("from A"));
    EXPECT_EQ(hostB->Get("common"), PreferencesValue::Number(2));

    // A learns B's keys at its next merge, without losing its own.
    ASSERT_TRUE(hostA->Synchronize());
    // A has no unsaved write of "common" left, so it takes over B's 2 in place of its own 1.
    EXPECT_EQ(hostA->Get("b.only"), PreferencesValue::Number(2));
    EXPECT_EQ(hostA->Get("common"), PreferencesValue::Number(2));

    const PreferencesTable disk = OnDisk(file);
    EXPECT_EQ(disk.size(), 3u);
    EXPECT_EQ(disk.at("a.only"), PreferencesValue::Text("from A"));
    EXPECT_EQ(disk.at("b.only"), PreferencesValue::Number(2));

    // A merge with nothing written leaves the file alone.
    const auto before = std::filesystem::last_write_time(file);
    // A fresh store has nothing to save, and the unchanged write time shows that it did not
    // rewrite the file.
    ASSERT_TRUE(Standalone()->Synchronize());
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

TEST_F(PreferencesDomainStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kKeys = 40;
    auto writeKeys = [this](const std::string& prefix) {
        // Built inside the lambda, after the fork, so that each process has its own store and only
        // the file is shared.
        PreferencesDomainStore store(domain, file, false);
        bool ok = true;
        for (int i = 0; i < kKeys; ++i)
        {
            store.Set(prefix + std::to_string(i), PreferencesValue::Number(i));
            // Synchronize stands on the left so that it runs even when an earlier merge has
            // failed.
            ok = store.Synchronize() && ok;
        }
        return ok;
    };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without going on into the test runner or its exit handlers. A
    // failed check in the child would not reach the parent, so the result travels in the exit
    // code.
    if (child == 0)
        ::_exit(writeKeys("child.") ? 0 : 1);
    // Runs while the child is writing; waiting for the child first would remove the overlap the
    // test is about.
    const bool parentOk = writeKeys("parent.");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(parentOk);

    const PreferencesTable disk = OnDisk(file);
    EXPECT_EQ(disk.size(), 2u * kKeys);
    for (int i = 0; i < kKeys; ++i)
    {
        EXPECT_EQ(disk.count("child." + std::to_string(i)), 1u) << i;
        EXPECT_EQ(disk.count("parent." + std::to_string(i)), 1u) << i;
    }
}

// Each thread merges at i = 0, 10, up to 90, so writes keep arriving while another thread's merge
// is under way. Such a write must end up in the file or stay marked as unsaved.
TEST_F(PreferencesDomainStoreTest, ThreadsWritingWhileMergingLoseNothing)
{
    auto store = Standalone();
    constexpr int kThreads = 4;
    constexpr int kKeys = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&store, t] {
            for (int i = 0; i < kKeys; ++i)
            {
                store->Set(std::to_string(t) + "." + std::to_string(i), PreferencesValue::Number(i));
                if (i % 10 == 0)
                    store->Synchronize();
            }
        });
    for (auto& writer : writers)
        writer.join();
    // Collects the writes made after the last merge in each thread, such as keys 91 to 99. The
    // file then has to hold 4 * 100 = 400 keys.
    ASSERT_TRUE(store->Synchronize());
    EXPECT_FALSE(store->HasUnsavedChanges());
    EXPECT_EQ(OnDisk(file).size(), static_cast<size_t>(kThreads * kKeys));
}

TEST_F(PreferencesDomainStoreTest, SharedTablesReachTheFileSoonAfterAWrite)
{
    auto store = PreferencesDomainStore::ForDomain(domain);
    store->Set("Browser.autoPlay", PreferencesValue::Number(0));
    // No explicit merge: the background flush must write the file while the process runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OnDisk(file).count("Browser.autoPlay") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(OnDisk(file).count("Browser.autoPlay"), 1u);
}

TEST_F(PreferencesDomainStoreTest, ADamagedFileReadsEmptyAndIsKeptAside)
{
    std::filesystem::create_directories(file.parent_path());
    // The last record is cut short and there is no End line. The whole file is refused, including
    // the intact "Streaming.preset" record, and its bytes move unchanged to the ".corrupt" file.
    const std::string damaged = "VyrPreferences 1\nI Streaming.preset 3\nT Last";
    WriteWholeFile(file, damaged);

    auto store = Standalone();
    EXPECT_FALSE(store->Get("Streaming.preset").has_value());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ReadWholeFile(Aside(file, ".corrupt")), damaged);

    store->Set("UIScaling", PreferencesValue::Data("abcd"));
    ASSERT_TRUE(store->Synchronize());
    EXPECT_EQ(OnDisk(file).at("UIScaling"), PreferencesValue::Data("abcd"));
}

TEST_F(PreferencesDomainStoreTest, AFileCutAtAnyPointIsNeverHalfRead)
{
    std::filesystem::create_directories(file.parent_path());
    PreferencesTable table;
    table["Streaming.preset"] = PreferencesValue::Number(3);
    table["LastMultiDir"] = PreferencesValue::Text("/home/me/Multis");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    table["UIScaling"] = PreferencesValue::Data(std::string("\x00\x00\xC0\x3F", 4));
    const std::string whole = vyr::PreferencesFileFormat::Encode(table);

    // Runs up to and including the full size. Only that last round may give values; each shorter
    // one, the empty file included, must be put aside as damaged.
    for (size_t length = 0; length <= whole.size(); ++length)
    {
        WriteWholeFile(file, whole.substr(0, length));
        PreferencesDomainStore store(domain, file, false);
        const bool complete = length == whole.size();
        EXPECT_EQ(store.Get("Streaming.preset").has_value(), complete) << length;
        EXPECT_EQ(store.Get("LastMultiDir").has_value(), complete) << length;
        EXPECT_EQ(std::filesystem::exists(Aside(file, ".corrupt")), !complete) << length;
        // Without this, a file put aside in one round would satisfy the check of the next.
        std::filesystem::remove(Aside(file, ".corrupt"));
    }
}

// "known" is already saved when the file is ruined, so writing only the unsaved key would lose it.
// The merge has to write the whole table from memory.
TEST_F(PreferencesDomainStoreTest, AMergeOverADamagedFileKeepsWhatTheProcessKnows)
{
    auto store = Standalone();
    store->Set("known", PreferencesValue::Number(1));
    ASSERT_TRUE(store->Synchronize());

    WriteWholeFile(file, "garbage");
    store->Set("new", PreferencesValue::Number(2));
    ASSERT_TRUE(store->Synchronize());
    const PreferencesTable disk = OnDisk(file);
    EXPECT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk.count("known"), 1u);
    EXPECT_EQ(ReadWholeFile(Aside(file, ".corrupt")), "garbage");
}

TEST_F(PreferencesDomainStoreTest, AFailedMergeKeepsTheWritesForLater)
{
    vyr::test::ScratchFolder scratch("vyr-prefs-blocked");
    // A plain file where the folder should be: the folder cannot be made.
    WriteWholeFile(scratch / "blocker", "x");
    const std::filesystem::path blockedFile = scratch / "blocker" / "sub" / "domain.prefs";

    PreferencesDomainStore store(domain, blockedFile, false);
    store.Set("k", PreferencesValue::Number(5));
    EXPECT_FALSE(store.Synchronize());
    EXPECT_TRUE(store.HasUnsavedChanges());
    EXPECT_EQ(store.Get("k"), PreferencesValue::Number(5));

    std::filesystem::remove(scratch / "blocker");
    // Nothing is set again before this retry, so the value it writes is the one kept from the
    // failed merge. The missing folders are made on the way.
    EXPECT_TRUE(store.Synchronize());
    EXPECT_FALSE(store.HasUnsavedChanges());
    EXPECT_EQ(OnDisk(blockedFile).at("k"), PreferencesValue::Number(5));
}
