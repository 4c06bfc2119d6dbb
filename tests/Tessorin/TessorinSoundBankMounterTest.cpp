// The sound banks of the search folders are mounted at start on a thread of their own. A folder that is not
// there (an unplugged disk) is reported and kept, and looked at again at the next start; a damaged bank is
// reported once and the other banks still mount.
#include "Tessorin/SoundBankMounter.h"

#include "BankBuilder/BankBuilder.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Import/Vyr1Volume.h"

#include "support/LegacyBankWriter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tzr
{
namespace
{
/** What a mount run told: problems as (title, text) and the names of the banks mounted. */
struct MounterTestLog
{
    // Guards both lists while a run fills them, since the callbacks can come from the mounter's
    // own thread.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> problems;
    std::vector<std::string> mounted;

    // The callback keeps a pointer to this log, so the log has to outlive the mounter; the tests
    // declare it first for that reason.
    SoundBankMounter::Reporter Reporter()
    {
        return [this](const vyr::String& title, const vyr::String& text)
        {
            std::lock_guard<std::mutex> guard(mutex);
            problems.emplace_back(title.ToStdString(), text.ToStdString());
        };
    }
    SoundBankMounter::MountedListener Mounted()
    {
        return [this](const vyr::String& name)
        {
            std::lock_guard<std::mutex> guard(mutex);
            mounted.push_back(name.ToStdString());
        };
    }
    // Reads the list without taking the mutex, so it may be called only once the run has ended.
    int CountTitle(const char* title)
    {
        int count = 0;
        for (const auto& problem : problems)
            count += problem.first == title ? 1 : 0;
        return count;
    }
};

// Each test starts with four .vyf files: a good one and an unreadable one at the top level, and a
// good one and a cut one in Nested. A text file lies beside them and must not be counted as a
// bank.
class TessorinSoundBankMounterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        // Names of their own: volumes are process-wide and named after their files.
        const std::string suffix = std::to_string(juce::Random::getSystemRandom().nextInt64());
        firstName = "Mounter First " + suffix + ".vyf";
        secondName = "Mounter Second " + suffix + ".vyf";
        vyr::test::WriteBank(folder.getChildFile(firstName), {{"Samples/a.wav", "first"}});
        vyr::test::WriteBank(folder.getChildFile("Nested/" + juce::String(secondName)),
                             {{"Samples/b.wav", "second"}});
        // One bank that is no bank at all, one cut short after a good start.
        vyr::test::WriteBytes(folder.getChildFile("Broken " + juce::String(suffix) + ".vyf"),
                              "not a sound bank");
        const juce::File cut = folder.getChildFile("Nested/Cut " + juce::String(suffix) + ".vyf");
        vyr::test::WriteBank(cut, {{"Samples/c.wav", std::string(4096, 'c')}});
        // The bank is written whole and read back, and then only its first 64 bytes are kept, so
        // the file begins as a real bank does but lacks its contents.
        const std::string whole = vyr::test::ReadBytes(cut);
        vyr::test::WriteBytes(cut, whole.substr(0, 64));
        vyr::test::WriteBytes(folder.getChildFile("notes.txt"), "not a bank either");

        // The registry is the process's: another test (or the product) may have filled it already.
        vyr::VFSHolder& registry = *vyr::VFSHolder::GetInstance();
        if (registry.GetVolumeByName(vyr::String("/")) == nullptr)
            registry.MountNativeVolumes();
        // Asks whether the good bank can already be mounted, so that the creator is registered
        // only when the registry has none that takes this kind of file.
        if (!vyr::Path(folder.getChildFile(firstName).getFullPathName().toRawUTF8()).CanMount())
            registry.RegisterVolumeCreator(std::make_unique<vyr::VyrFS2VolumeCreator>());
    }

    void TearDown() override
    {
        // The volumes belong to the process-wide registry and would outlast the test, so they are
        // unmounted before their files are deleted. A bank that the test never mounted gives null
        // and is skipped.
        for (const std::string& name : {firstName, secondName})
            if (const std::shared_ptr<vyr::Volume> volume =
                    vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String(name.c_str())))
                vyr::VFSHolder::GetInstance()->Unmount(volume.get());
        folder.deleteRecursively();
    }

    vyr::Path FolderPath() const { return vyr::Path(folder.getFullPathName().toRawUTF8()); }

    bool IsMounted(const std::string& name) const
    {
        return vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String(name.c_str())) != nullptr;
    }

    juce::File folder = juce::File::createTempFile("mounter-banks");
    std::string firstName;
    std::string secondName;
};

TEST_F(TessorinSoundBankMounterTest, GoodBanksMountAroundDamagedOnesWhichAreReportedOnce)
{
    // The folder is listed twice (once through a second entry): each bank is still looked at once.
    const std::vector<vyr::SearchPaths::Entry> folders = {{FolderPath(), true, true, true, true},
                                                          {FolderPath(), true, true, true, true}};
    MounterTestLog log;
    SoundBankMounter mounter(folders, log.Reporter(), log.Mounted());
    mounter.Start();
    // The log and the counters are read only after this wait has succeeded, because until then the
    // other thread may still be writing them.
    ASSERT_TRUE(mounter.WaitUntilDone(20000));
    EXPECT_TRUE(mounter.Completed());

    EXPECT_TRUE(IsMounted(firstName));
    EXPECT_TRUE(IsMounted(secondName));
    // Two damaged banks give two reports even though the folder is listed twice, and the total
    // below shows that nothing else was reported.
    EXPECT_EQ(log.CountTitle(SoundBankMounter::kMountFailedTitle), 2);
    EXPECT_EQ(log.problems.size(), 2u);
    // The file that is no bank at all, in the registry's words; the cut one in its volume's.
    int unrecognised = 0;
    // Exactly one message must hold both the registry's wording and the name of the Broken file.
    // The cut bank's message only has to be non-empty.
    for (const auto& problem : log.problems)
    {
        EXPECT_FALSE(problem.second.empty());
        unrecognised += problem.second.find("Unable to mount the Volume from") != std::string::npos &&
                                problem.second.find("Broken ") != std::string::npos
                            ? 1
                            : 0;
    }
    EXPECT_EQ(unrecognised, 1);
    EXPECT_EQ(log.mounted.size(), 2u);
    // The count takes in the damaged banks, but neither the second listing of the folder nor
    // notes.txt. A bank that fails to mount still counts as done, so both numbers reach four.
    EXPECT_EQ(mounter.GetBanksFound(), 4);
    EXPECT_EQ(mounter.GetBanksDone(), 4);
}

TEST_F(TessorinSoundBankMounterTest, AMissingFolderIsReportedKeptAndLookedAtAgainAtTheNextStart)
{
    // This folder lies beside the fixture's own and does not exist yet. TearDown does not delete
    // it, so the test removes it itself at the end.
    const juce::File unplugged = folder.getSiblingFile(folder.getFileName() + " unplugged");
    // The first flag is off here, which keeps the scan out of subfolders; the third one, the
    // automount flag, stays on.
    const std::vector<vyr::SearchPaths::Entry> folders = {
        {vyr::Path(unplugged.getFullPathName().toRawUTF8()), false, true, true, true},
        {FolderPath(), false, true, true, true}};

    MounterTestLog first;
    // MountFolders does its work before it returns, so the log can be read at once. A missing
    // folder does not make it return false; only its report tells of it.
    EXPECT_TRUE(
        SoundBankMounter::MountFolders(folders, first.Reporter(), first.Mounted(), [] { return false; }));
    // This one has to be an assertion, because the next line takes the first problem and the list
    // must not be empty.
    ASSERT_EQ(first.CountTitle(SoundBankMounter::kMissingFolderTitle), 1);
    EXPECT_NE(first.problems.front().second.find(unplugged.getFullPathName().toStdString()),
              std::string::npos);
    // Not recursive: only the bank at the top level.
    EXPECT_TRUE(IsMounted(firstName));
    EXPECT_FALSE(IsMounted(secondName));

    // The disk comes back before the next start: its banks mount then.
    ASSERT_TRUE(unplugged.createDirectory());
    const std::string lateName =
        "Mounter Late " + std::to_string(juce::Random::getSystemRandom().nextInt64()) + ".vyf";
    vyr::test::WriteBank(unplugged.getChildFile(lateName), {{"Samples/d.wav", "late"}});
    MounterTestLog next;
    // The same list of folders is used again, which shows that the first run did not drop the
    // entry it could not find.
    EXPECT_TRUE(
        SoundBankMounter::MountFolders(folders, next.Reporter(), next.Mounted(), [] { return false; }));
    EXPECT_EQ(next.CountTitle(SoundBankMounter::kMissingFolderTitle), 0);
    EXPECT_TRUE(IsMounted(lateName));
    // TearDown knows only the two names of the fixture, so this bank is unmounted here, before its
    // folder is deleted.
    if (const std::shared_ptr<vyr::Volume> late =
            vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String(lateName.c_str())))
        vyr::VFSHolder::GetInstance()->Unmount(late.get());
    unplugged.deleteRecursively();
}

TEST_F(TessorinSoundBankMounterTest, FoldersWithoutAutomountAreLeftAloneAndAStopEndsTheWork)
{
    MounterTestLog log;
    // With the automount flag off, the damaged banks are not reported either, and having nothing
    // to do still counts as a finished run.
    EXPECT_TRUE(SoundBankMounter::MountFolders({{FolderPath(), true, true, false, true}}, log.Reporter(),
                                               log.Mounted(), [] { return false; }));
    EXPECT_TRUE(log.problems.empty());
    EXPECT_FALSE(IsMounted(firstName));

    // The stop callback answers true from the start, so the run returns false before the good bank
    // is mounted.
    EXPECT_FALSE(SoundBankMounter::MountFolders({{FolderPath(), true, true, true, true}}, log.Reporter(),
                                                log.Mounted(), [] { return true; }));
    EXPECT_FALSE(IsMounted(firstName));
}
} // namespace
} // namespace tzr

namespace tzr
{
namespace
{
std::vector<std::string> MounterOrderNames(const std::vector<vyr::Path>& paths)
{
    std::vector<std::string> names;
    for (const vyr::Path& path : paths)
        names.push_back(path.GetFileName().ToStdString());
    return names;
}

TEST(TessorinSoundBankOrder, PartsOfASplitBankMountInPartOrderWhateverOrderTheFolderListsThem)
{
    // The part numbers are compared as numbers: 2 comes before 10, whereas plain text order would
    // put Strings10.dat before Strings2.dat. Between different names the order is alphabetical.
    const std::vector<std::string> expected{"A.vyf", "Strings1.dat", "Strings2.dat", "Strings10.dat", "Winds1.dat"};
    for (const std::vector<const char*>& listed :
         {std::vector<const char*>{"Strings2.dat", "Winds1.dat", "Strings10.dat", "A.vyf", "Strings1.dat"},
          std::vector<const char*>{"Strings1.dat", "Strings10.dat", "Strings2.dat", "Winds1.dat", "A.vyf"}})
    {
        std::vector<vyr::Path> banks;
        for (const char* name : listed)
            banks.push_back(vyr::Path("/banks").Join(vyr::String(name)));
        SoundBankMounter::SortInPartOrder(banks);
        EXPECT_EQ(expected, MounterOrderNames(banks));
    }
}

TEST(TessorinSoundBankOrder, TheScanMergesEveryPartOfASplitBankIntoPartOne)
{
    const juce::File folder = juce::File::createTempFile("split-banks");
    folder.createDirectory();
    const std::string stem = "Split " + std::to_string(juce::Random::getSystemRandom().nextInt64());
    vyr::test::LegacyBankOptions split;
    split.splitPart = true;
    // The parts are written from 12 down to 1, so the order in which the files were made cannot
    // help the scan to find part one first.
    for (int part = 12; part >= 1; --part)
    {
        vyr::test::LegacySampleRecord sample;
        // Each part holds one sample with its own name and value, so the sample count at the end
        // tells how many parts were merged.
        sample.name = "Sample" + std::to_string(part);
        sample.left.assign(16, int16_t(part));
        vyr::test::WriteBytes(folder.getChildFile(stem + std::to_string(part) + ".dat"),
                              vyr::test::LegacyBankBytes({sample}, {}, split));
    }
    vyr::VFSHolder& registry = *vyr::VFSHolder::GetInstance();
    if (registry.GetVolumeByName(vyr::String("/")) == nullptr)
        registry.MountNativeVolumes();
    // The same question as in the fixture above, put to the older .dat format: its creator is
    // registered only if no other one takes the file.
    if (!vyr::Path(folder.getChildFile(stem + "1.dat").getFullPathName().toRawUTF8()).CanMount())
        registry.RegisterVolumeCreator(std::make_unique<vyr::Vyr1VolumeCreator>());
    MounterTestLog log;
    EXPECT_TRUE(SoundBankMounter::MountFolders({{vyr::Path(folder.getFullPathName().toRawUTF8()), true, true, true, true}},
                                               log.Reporter(), log.Mounted(), [] { return false; }));
    EXPECT_TRUE(log.problems.empty());
    const std::shared_ptr<vyr::Volume> volume = registry.GetVolumeByName(vyr::String(stem + "1.dat"));
    ASSERT_NE(nullptr, volume);
    // Parts 2 to 12 must not appear as volumes of their own, since their contents belong to the
    // volume named after part one.
    for (int part = 2; part <= 12; ++part)
        EXPECT_EQ(nullptr, registry.GetVolumeByName(vyr::String(stem + std::to_string(part) + ".dat")));
    // One sample from each of the twelve parts; a volume that held only its own file would report
    // 1.
    EXPECT_EQ(12u, static_cast<vyr::Vyr1Volume&>(*volume).GetSampleCount());
    // No fixture cleans up after this test, so it unmounts the bank itself before it deletes the
    // files under it.
    registry.Unmount(volume.get());
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
