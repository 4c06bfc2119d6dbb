// Mounting the tag library volume, the missing-library question, the indexing decisions and the removal of
// banks whose files are gone, with real version-2 banks in sound-bank folders.
#include "SoundBankFixture.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

namespace vyr
{
namespace
{
using test::SoundBankTagsJson;

// The helpers write small real banks below the fixture's scratch folder. A test then sets the
// sound-bank folders, calls the library and compares its answer, the database rows or the recorded
// message boxes. Alpha.vyf and the library's Alpha.json belong together by name, so a change to
// one name needs the same change in the other.
class TagLibraryMountingTest : public test::SoundBankFixture
{
  protected:
    /** A bank "Alpha.vyf" in the folder Banks, with its own tags file unless ownStamp is below 0 (-2: a
        tags file without stamp). */
    std::filesystem::path WriteAlpha(std::int64_t ownStamp)
    {
        std::vector<test::BankEntry> entries{{"Instruments/Lead.vyrp", "<Program/>"}};
        // Only -1 leaves the tags file out. -2 is handed on as -1, which makes SoundBankTagsJson
        // write no stamp, and other values go through unchanged.
        if (ownStamp != -1)
            entries.push_back({"tags.json", SoundBankTagsJson(ownStamp == -2 ? -1 : ownStamp, "{}")});
        return WriteSoundBank("Banks/Alpha.vyf", entries);
    }

    // The tags entry carries the bank's name without its extension: tags/Alpha.json speaks for
    // Alpha.vyf. The folder is relative to the scratch folder.
    std::filesystem::path WriteTagLibrary(const std::string& folder, std::int64_t alphaStamp)
    {
        return WriteSoundBank(folder + "/TagLibrary.vyf",
                              {{"tags/Alpha.json", SoundBankTagsJson(alphaStamp, "{}")}, {"images/alpha.jpg", "jpg"}});
    }

    // Null when no tag library is mounted. The plain pointer keeps nothing alive, so use it only
    // while the volume stays mounted.
    Volume* TagLibraryVolume() const
    {
        return VFSHolder::GetInstance()->GetVolumeByName(DatabaseV2::kTagLibraryVolumeName).get();
    }
};

TEST_F(TagLibraryMountingTest, MountsTheTagLibraryFoundInASoundBankFolderWithoutAsking)
{
    WriteTagLibrary("Library/Sub", 1);
    // The library lies one level down, in Library/Sub, so it is found only because the second
    // folder is searched with its subfolders. The first folder holds no library, which makes the
    // search go on.
    SetSoundBankFolders({SoundBankFolder("Empty", false), SoundBankFolder("Library", true)});

    EXPECT_TRUE(library->MountTagLibraryIfNeeded(true));
    ASSERT_NE(TagLibraryVolume(), nullptr);
    // Already mounted by the first call, the library must still be reported as present.
    EXPECT_TRUE(library->MountTagLibraryIfNeeded(true));
    // Boxes arrive through the message queue, so the empty list proves something only after
    // pumping.
    PumpSoundBankMessages();
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(TagLibraryMountingTest, AsksOncePerRunAndNeverWithoutAskUser)
{
    SetSoundBankFolders({SoundBankFolder("Banks", true)});

    EXPECT_FALSE(library->MountTagLibraryIfNeeded(false));
    PumpSoundBankMessages();
    EXPECT_TRUE(shownBoxes.empty());
    // A call that may not ask must not use up the one question of the run, or the worker's call
    // below would bring no box.
    EXPECT_FALSE(taglibrary::WasQuestionShown());

    // Asked from a worker: the box comes on the message thread.
    std::thread worker([this] { EXPECT_FALSE(library->MountTagLibraryIfNeeded(true)); });
    // Joined first, so the call has surely finished when the list is found empty: the box is
    // waiting in the queue and appears only with the pump.
    worker.join();
    EXPECT_TRUE(shownBoxes.empty());
    PumpSoundBankMessages();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].title, "Missing Tag Library");
    EXPECT_EQ(shownBoxes[0].icon, taglibrary::MessageBox::Icon::Warning);
    EXPECT_EQ(shownBoxes[0].buttons, (std::vector<std::string>{"Download", "Remind me later", "Discard"}));

    // The first box was never answered, yet it counts as asked, so the number of boxes stays at 1.
    EXPECT_FALSE(library->MountTagLibraryIfNeeded(true));
    PumpSoundBankMessages();
    EXPECT_EQ(shownBoxes.size(), 1u);
}

TEST_F(TagLibraryMountingTest, WithoutADisplayTheQuestionIsLeftUnshown)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "this run has a display";
    // JUCE's own alert window, which read a monitor that is not there and crashed.
    taglibrary::SetPresenter(nullptr);
    SetSoundBankFolders({SoundBankFolder("Banks", true)});

    EXPECT_FALSE(library->MountTagLibraryIfNeeded(true));
    PumpSoundBankMessages();
    // The question counts as shown although no box came up, but that is not taken as "Discard":
    // the check stays enabled for later runs.
    EXPECT_TRUE(taglibrary::WasQuestionShown());
    EXPECT_TRUE(taglibrary::IsCheckEnabled());
}

TEST_F(TagLibraryMountingTest, AnswersDoWhatTheirButtonsSay)
{
    struct Case
    {
        // Index into the question's buttons: 0 is "Download", 1 "Remind me later", 2 "Discard".
        int button;
        bool checkAfter;
        std::vector<std::string> urls;
        // Boxes in total, the question included, so 2 means that an information box followed the
        // answer.
        size_t boxes;
    };
    const Case cases[] = {
        {0, true, {"vyrdepot://library?open_drawer=466"}, 2},
        {1, true, {}, 1},
        {2, false, {}, 1},
    };
    for (const Case& answer : cases)
    {
        SCOPED_TRACE(answer.button);
        // Allows the question again. Without this the second case would get no box, and boxAnswers
        // would stay empty.
        taglibrary::ResetForTesting();
        shownBoxes.clear();
        boxAnswers.clear();
        launchedUrls.clear();
        library->MountTagLibraryIfNeeded(true);
        PumpSoundBankMessages();
        ASSERT_EQ(boxAnswers.size(), 1u);
        // The fixture only stores the answer function, so this call is the button press. The
        // follow-up box after "Download" is expected at once, without another pump.
        boxAnswers[0](answer.button);
        EXPECT_EQ(taglibrary::IsCheckEnabled(), answer.checkAfter);
        EXPECT_EQ(launchedUrls, answer.urls);
        ASSERT_EQ(shownBoxes.size(), answer.boxes);
        if (answer.boxes == 2)
        {
            EXPECT_EQ(shownBoxes[1].title, "Information");
            EXPECT_EQ(shownBoxes[1].icon, taglibrary::MessageBox::Icon::Information);
            EXPECT_EQ(shownBoxes[1].buttons, std::vector<std::string>{"OK"});
        }
    }

    // Discarded: no question at all, also in a later "run".
    taglibrary::ResetForTesting();
    // Set by hand after the reset, so a missing box can come only from the disabled check and not
    // from the question having been asked before.
    taglibrary::SetCheckEnabled(false);
    shownBoxes.clear();
    library->MountTagLibraryIfNeeded(true);
    PumpSoundBankMessages();
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(TagLibraryMountingTest, ReadTagsJsonPrefersTheLibraryCopyUnlessTheBanksOwnIsNewer)
{
    struct Case
    {
        std::int64_t own;
        std::int64_t libraryStamp; // -1: no tag library
        const char* chosen;        // "own", "library" or ""
        std::int64_t stamp;
    };
    // On equal stamps the library copy wins (5 and 5), and the bank's own file wins only when
    // newer (6 against 5). Without a tag library, a stamp of 0 counts like none: no file is
    // chosen.
    const Case cases[] = {
        {5, 5, "library", 5}, {6, 5, "own", 6}, {4, 5, "library", 5}, {-2, 5, "library", 5},
        {7, -1, "own", 7},    {-2, -1, "", 99}, {0, -1, "", 99},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.own) + " " + std::to_string(c.libraryStamp));
        // Each case starts without the volumes and the library file of the one before. A leftover
        // library with stamp 5 would turn the {-2, -1} case from no choice into "library".
        UnmountSoundBank("Alpha.vyf");
        UnmountSoundBank(DatabaseV2::kTagLibraryVolumeName);
        std::filesystem::remove_all(Scratch() / "Library");
        SetSoundBankFolders({SoundBankFolder("Library", false)});
        if (c.libraryStamp >= 0)
            WriteTagLibrary("Library", c.libraryStamp);
        const std::shared_ptr<Volume> alpha = MountSoundBank(WriteAlpha(c.own));
        ASSERT_NE(alpha, nullptr);

        // 99 is no stamp used in the cases, so finding it afterwards shows that the value is left
        // alone when no file is chosen.
        std::int64_t stamp = 99;
        const Path chosen = library->ReadTagsJson(*alpha, stamp);
        const std::string expected = std::string(c.chosen) == "own"       ? "$Alpha.vyf/tags.json"
                                     : std::string(c.chosen) == "library" ? "$TagLibrary.vyf/tags/Alpha.json"
                                                                          : "";
        EXPECT_EQ(chosen.ToString().ToStdString(), expected);
        EXPECT_EQ(stamp, c.stamp);
    }
}

TEST_F(TagLibraryMountingTest, NeedsIndexingOnlyContainersThatAreNewOrChanged)
{
    SetSoundBankFolders({SoundBankFolder("Banks", false)});
    const std::shared_ptr<Volume> native = VFSHolder::GetInstance()->FindVolume("/");
    ASSERT_NE(native, nullptr);
    // The volume behind "/" is the plain file system and not a bank, so it is not to be indexed.
    EXPECT_FALSE(library->NeedsIndexing(*native));

    const std::shared_ptr<Volume> alpha = MountSoundBank(WriteAlpha(3));
    EXPECT_TRUE(library->NeedsIndexing(*alpha));
    ASSERT_TRUE(library->IndexVolume(*alpha, [](double) {}));
    EXPECT_FALSE(library->NeedsIndexing(*alpha));

    // A newer stamp in the bank's own tags file asks for indexing again.
    UnmountSoundBank("Alpha.vyf");
    const std::shared_ptr<Volume> newer = MountSoundBank(WriteAlpha(4));
    const std::optional<DatabaseV2::Volume> row = library->FindVolume("Alpha.vyf");
    ASSERT_TRUE(row);
    // With equal sizes only the stamp, 4 against the indexed 3, can reveal the change. If the
    // sizes differ, this expectation is left out, as it would no longer test the stamp.
    if (library->GetVolumeByteSize(*row) == newer->GetSize())
    {
        EXPECT_TRUE(library->NeedsIndexing(*newer));
    }
    library->IndexVolume(*newer, [](double) {});
    EXPECT_FALSE(library->NeedsIndexing(*newer));
}

TEST_F(TagLibraryMountingTest, VolumeNeedsIndexingFollowsTheFileSizeAndTheTagLibrary)
{
    // Without a tags file there is no stamp of its own to compare, so the answer rests on the file
    // and its database row.
    const std::filesystem::path file = WriteAlpha(-1);
    SetSoundBankFolders({SoundBankFolder("Banks", false)});
    EXPECT_TRUE(library->VolumeNeedsIndexing(Path(String(file.string()))));
    library->IndexVolume(*MountSoundBank(file), [](double) {});
    UnmountSoundBank("Alpha.vyf");
    EXPECT_FALSE(library->VolumeNeedsIndexing(Path(String(file.string()))));

    // A tag library appears and is not yet in the library: every bank needs indexing.
    WriteTagLibrary("Banks", 1);
    EXPECT_TRUE(library->VolumeNeedsIndexing(Path(String(file.string()))));
    // The test does not mount the library itself, so the call above must have done it. The next
    // line follows this pointer, hence the ASSERT.
    ASSERT_NE(TagLibraryVolume(), nullptr);
    library->IndexVolume(*TagLibraryVolume(), [](double) {});
    // The bank file has not changed. Indexing the tag library alone is enough to settle the
    // question.
    EXPECT_FALSE(library->VolumeNeedsIndexing(Path(String(file.string()))));
}

TEST_F(TagLibraryMountingTest, RemoveMissingVolumesFollowsTheFolderFlags)
{
    WriteSoundBank("Banks/Vendor/Deep.vyf", {{"a.wav", test::SoundBankWavBytes()}});
    WriteSoundBank("Banks/Top.vyf", {{"a.wav", test::SoundBankWavBytes()}});
    // Rows are added by name alone. Gone.vyf has no file, so its row is the one to be removed.
    for (const char* name : {"Deep.vyf", "Top.vyf", "Gone.vyf"})
        library->AddVolume(name);

    SetSoundBankFolders({SoundBankFolder("Banks", true)});
    library->RemoveMissingVolumes();
    EXPECT_TRUE(library->FindVolume("Deep.vyf"));
    EXPECT_TRUE(library->FindVolume("Top.vyf"));
    EXPECT_FALSE(library->FindVolume("Gone.vyf"));

    SetSoundBankFolders({SoundBankFolder("Banks", false)});
    library->RemoveMissingVolumes();
    // Deep.vyf still exists in Banks/Vendor, but without subfolders the search no longer reaches
    // it, so its row goes too.
    EXPECT_FALSE(library->FindVolume("Deep.vyf"));
    EXPECT_TRUE(library->FindVolume("Top.vyf"));
}

TEST_F(TagLibraryMountingTest, RemoveMissingVolumesRemovesNothingWhileAFolderIsMissingOrThereIsNone)
{
    WriteSoundBank("Banks/Top.vyf", {{"a.wav", test::SoundBankWavBytes()}});
    for (const char* name : {"Top.vyf", "Unplugged.vyf"})
        library->AddVolume(name);
    library->AddVolume(DatabaseV2::kTagLibraryVolumeName);

    // Disk/Banks is never created, which stands for a drive that is not connected. The entry
    // starts out as indexed.
    SearchPaths::Entry unplugged(Path(String((Scratch() / "Disk/Banks").string())), true, true, true, true);
    SetSoundBankFolders({SoundBankFolder("Banks", false), unplugged});
    library->RemoveMissingVolumes();
    // The bank might lie in the missing folder, so its row has to stay until that folder can be
    // searched.
    EXPECT_TRUE(library->FindVolume("Unplugged.vyf"));

    // With no folders every bank would look missing, and a removal would empty the list.
    SetSoundBankFolders({});
    library->RemoveMissingVolumes();
    EXPECT_TRUE(library->FindVolume("Unplugged.vyf"));

    // A folder that is not indexed does not count.
    unplugged.indexed = false;
    SetSoundBankFolders({SoundBankFolder("Banks", false), unplugged});
    library->RemoveMissingVolumes();
    EXPECT_FALSE(library->FindVolume("Unplugged.vyf"));
    EXPECT_TRUE(library->FindVolume("Top.vyf"));
    // No tag library file was written here, yet its row survives a removal that does take place.
    EXPECT_TRUE(library->FindVolume(DatabaseV2::kTagLibraryVolumeName));
}

TEST_F(TagLibraryMountingTest, RemoveMissingVolumesRemovesNothingWhileAFolderCannotBeListed)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    WriteSoundBank("Locked/Inner/Top.vyf", {{"a.wav", test::SoundBankWavBytes()}});
    library->AddVolume("Top.vyf");
    SetSoundBankFolders({SoundBankFolder("Locked", true)});
    // Locked itself can still be listed. The failure comes only inside the subfolder, where
    // Top.vyf exists but cannot be seen.
    std::filesystem::permissions(Scratch() / "Locked/Inner", std::filesystem::perms::none);
    library->RemoveMissingVolumes();
    // Given back before the check, so the folder can be listed and deleted again whatever the
    // result.
    std::filesystem::permissions(Scratch() / "Locked/Inner", std::filesystem::perms::owner_all);
    EXPECT_TRUE(library->FindVolume("Top.vyf"));
}
} // namespace
} // namespace vyr
