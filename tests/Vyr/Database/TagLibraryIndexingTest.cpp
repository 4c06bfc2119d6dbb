// Indexing a real version-2 bank into the tag library: the tags file, the folder walk, kept and imported
// ratings, progress, cancelling and failures that must leave the library as it was.
#include "SoundBankFixture.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"

namespace vyr
{
namespace
{
using test::SoundBankRows;
using test::SoundBankTagsJson;
using test::SoundBankWavBytes;

const char* const kIndexingManifest =
    "<Manifest><Sounds><Instruments>Instruments</Instruments><Loops>Loops</Loops></Sounds></Manifest>";

/** File paths with their tags ("kind:Instrument", "type:Pad<Analog" for a child with its parent...). */
const char* const kIndexingFileTags =
    "select f.filepath, (select group_concat(x, ',') from (select tt.name || ':' || t.name as x from "
    "vyr_file_tag ft join vyr_tag t on t.id = ft.tag_id join vyr_tag_type tt on tt.id = t.tag_type_id "
    "where ft.file_id = f.id order by x)) from vyr_file f order by f.filepath";

class TagLibraryIndexingTest : public test::SoundBankFixture
{
  protected:
    std::shared_ptr<Volume> MountIndexingBank(const std::string& tagsJson, std::vector<test::BankEntry> more = {})
    {
        std::vector<test::BankEntry> entries{
            {"Instruments/Lead.vyrp", "<Program/>"},
            {"Instruments/Pad.vyrp", "<Program/>"},
            {"Instruments/.hidden.wav", SoundBankWavBytes()},
            {"Loops/Beat.WAV", SoundBankWavBytes()},
            {"Loops/readme.txt", "text"},
        };
        entries.insert(entries.end(), more.begin(), more.end());
        if (!tagsJson.empty())
            entries.push_back({"tags.json", tagsJson});
        UnmountSoundBank("Alpha.vyf");
        return MountSoundBank(WriteSoundBank("Banks/Alpha.vyf", entries, kIndexingManifest));
    }

    std::vector<std::string> FileTags() { return SoundBankRows(*library, kIndexingFileTags); }

    std::vector<std::string> Snapshot()
    {
        std::vector<std::string> all = FileTags();
        for (const char* sql : {"select id, name from vyr_volume order by id",
                                "select volume_id, byte_size, update_time from vyr_volume_version",
                                "select file_id, rating from vyr_file_rating order by file_id",
                                "select id, name from vyr_tag order by id"})
        {
            const std::vector<std::string> rows = SoundBankRows(*library, sql);
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    }

    void SetRating(const std::string& filepath, int rating)
    {
        std::optional<DatabaseV2::Document> document = library->FindDocument(filepath);
        ASSERT_TRUE(document) << filepath;
        document->SetRating(*library, rating);
    }

    std::vector<double> progress;
    DatabaseV2::ProgressCallback record = [this](double value) { progress.push_back(value); };
};

TEST_F(TagLibraryIndexingTest, AnEmptyBankGivesAVolumeRowAndAVersionRowOnly)
{
    const std::shared_ptr<Volume> empty = MountSoundBank(WriteSoundBank("Banks/Empty.vyf", {{"nothing/", ""}}));
    ASSERT_TRUE(library->IndexVolume(*empty, record));
    EXPECT_EQ(SoundBankRows(*library, "select name from vyr_volume"), std::vector<std::string>{"Empty.vyf"});
    EXPECT_EQ(SoundBankRows(*library, "select byte_size, update_time from vyr_volume_version"),
              std::vector<std::string>{std::to_string(empty->GetSize()) + "|0"});
    EXPECT_TRUE(SoundBankRows(*library, "select id from vyr_file").empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(TagLibraryIndexingTest, WithoutTagsTheWalkAddsInstrumentsAndSounds)
{
    const std::shared_ptr<Volume> bank = MountIndexingBank("");
    ASSERT_TRUE(library->IndexVolume(*bank, record));
    EXPECT_EQ(FileTags(), (std::vector<std::string>{"$Alpha.vyf/Instruments/Lead.vyrp|kind:Instrument",
                                                    "$Alpha.vyf/Instruments/Pad.vyrp|kind:Instrument",
                                                    "$Alpha.vyf/Loops/Beat.WAV|kind:Sound"}));
    // Three entries in the instrument folder, two in the loop folder: each walk starts again from 0.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0 / 3.0, 2.0 / 3.0, 0.0, 0.5}));
}

TEST_F(TagLibraryIndexingTest, TagsFileGivesPresetsAndTheWalkAddsAudioOnly)
{
    const std::string presets = R"({
        "$Alpha.vyf/Instruments/Lead.vyrp": {"characters": ["Bright", 7], "types": [["Synth", "Lead", "X"]]},
        "$Alpha.vyf/Instruments/Pad.vyrp": {"characters": [], "types": []},
        "$Alpha.vyf/Loops/Beat.WAV": {"types": ["Drums", ["Drums"], []], "characters": "Warm"},
        "$Alpha.vyf/Samples/Voice": {"types": ["Vocal"]}
    })";
    const std::shared_ptr<Volume> bank =
        MountIndexingBank(SoundBankTagsJson(12, presets), {{"Samples/Voice", SoundBankWavBytes()}});
    ASSERT_TRUE(library->IndexVolume(*bank, record));
    EXPECT_EQ(FileTags(),
              (std::vector<std::string>{
                  "$Alpha.vyf/Instruments/Lead.vyrp|kind:Instrument,mode:7,mode:Bright,type:Lead,type:Synth",
                  "$Alpha.vyf/Loops/Beat.WAV|kind:Sound,type:Drums",
                  "$Alpha.vyf/Samples/Voice|kind:Sound,type:Vocal"}));
    EXPECT_EQ(SoundBankRows(*library, "select p.name, c.name from vyr_tag_hierarchy h join vyr_tag p on "
                                      "p.id = h.parent_id join vyr_tag c on c.id = h.child_id"),
              std::vector<std::string>{"Synth|Lead"});
    EXPECT_EQ(SoundBankRows(*library, "select update_time from vyr_volume_version"), std::vector<std::string>{"12"});
}

TEST_F(TagLibraryIndexingTest, KeysGivenTwiceKeepTheLastValueAndNumbersNameTagsByTheirText)
{
    // The first Lead is replaced whole, the first "characters" of Pad too; a pair whose parent is no name
    // adds nothing, and the stamp given last counts.
    const std::string tagsJson = R"({"timestamp": 3, "presets": {
        "$Alpha.vyf/Instruments/Lead.vyrp": {"types": ["Old"], "characters": ["Older"]},
        "$Alpha.vyf/Instruments/Pad.vyrp": {"characters": ["A"], "types": [[["Deep"], "X"], [3, 4.25]],
                                            "characters": [1.5, -2, 1e2, 0.5e-7]},
        "$Alpha.vyf/Instruments/Lead.vyrp": {"types": ["New", null, false], "characters": null}
    }, "timestamp": 9})";
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(tagsJson), record));
    EXPECT_EQ(
        FileTags(),
        (std::vector<std::string>{
            "$Alpha.vyf/Instruments/Lead.vyrp|kind:Instrument,type:New",
            "$Alpha.vyf/Instruments/Pad.vyrp|kind:Instrument,mode:-2,mode:1.5,mode:100.0,mode:5.0e-8,type:3,"
            "type:4.25",
            "$Alpha.vyf/Loops/Beat.WAV|kind:Sound"}));
    for (const char* gone : {"Old", "Older", "A", "X", "Deep"})
        EXPECT_FALSE(library->FindTag(gone)) << gone;
    EXPECT_EQ(SoundBankRows(*library, "select update_time from vyr_volume_version"),
              std::vector<std::string>{"9"});
}

TEST_F(TagLibraryIndexingTest, AnExistingTagKeepsItsTypeAndGetsNoParent)
{
    const std::string presets = R"({
        "$Alpha.vyf/Instruments/Lead.vyrp": {"characters": ["Warm"], "types": [["Pad", "Warm"]]}
    })";
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(SoundBankTagsJson(1, presets)), record));
    EXPECT_EQ(SoundBankRows(*library, "select t.name, tt.name from vyr_tag t join vyr_tag_type tt on "
                                      "tt.id = t.tag_type_id where t.name in ('Warm', 'Pad') order by t.name"),
              (std::vector<std::string>{"Pad|type", "Warm|mode"}));
    EXPECT_TRUE(SoundBankRows(*library, "select * from vyr_tag_hierarchy").empty());
}

TEST_F(TagLibraryIndexingTest, ProgressWithTagsAndNoFoldersIsOneCallWithOne)
{
    const std::string presets = R"({"$Bare.vyf/a.vyrp": {"types": ["Pad"]}})";
    const std::shared_ptr<Volume> bare =
        MountSoundBank(WriteSoundBank("Banks/Bare.vyf", {{"a.vyrp", "<Program/>"}, {"tags.json", SoundBankTagsJson(3, presets)}}));
    ASSERT_TRUE(library->IndexVolume(*bare, record));
    EXPECT_EQ(progress, std::vector<double>{1.0});

    // Four entries in the instrument folder: 0, 0.25, 0.5 and 0.75.
    progress.clear();
    const std::shared_ptr<Volume> four = MountSoundBank(WriteSoundBank(
        "Banks/Four.vyf",
        {{"I/a.vyrp", "x"}, {"I/b.vyrp", "x"}, {"I/c.vyrp", "x"}, {"I/d.vyrp", "x"}},
        "<Manifest><Sounds><Instruments>I</Instruments></Sounds></Manifest>"));
    ASSERT_TRUE(library->IndexVolume(*four, record));
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
}

TEST_F(TagLibraryIndexingTest, ReindexingKeepsRatingsOfSurvivingPathsWithNewRowIds)
{
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    SetRating("$Alpha.vyf/Instruments/Lead.vyrp", 5);
    SetRating("$Alpha.vyf/Instruments/Pad.vyrp", 3);
    const std::vector<std::string> idsBefore = SoundBankRows(*library, "select id from vyr_file order by id");
    const std::vector<std::string> volumeBefore = SoundBankRows(*library, "select id from vyr_volume");

    // Pad is gone from the bank.
    UnmountSoundBank("Alpha.vyf");
    const std::shared_ptr<Volume> changed = MountSoundBank(WriteSoundBank(
        "Banks/Alpha2/Alpha.vyf", {{"Instruments/Lead.vyrp", "<Program/>"}, {"Loops/Beat.WAV", SoundBankWavBytes()}},
        kIndexingManifest));
    ASSERT_TRUE(library->IndexVolume(*changed, record));
    EXPECT_EQ(SoundBankRows(*library, "select f.filepath, r.rating from vyr_file f join vyr_file_rating r on "
                                      "r.file_id = f.id"),
              std::vector<std::string>{"$Alpha.vyf/Instruments/Lead.vyrp|5"});
    EXPECT_NE(SoundBankRows(*library, "select id from vyr_volume"), volumeBefore);
    for (const std::string& id : SoundBankRows(*library, "select id from vyr_file"))
        EXPECT_EQ(std::count(idsBefore.begin(), idsBefore.end(), id), 0) << id;
}

TEST_F(TagLibraryIndexingTest, AFirstIndexingImportsRatingsAboveZeroFromTheOlderIndex)
{
    {
        sqlite3x::sqlite3_connection older((DataFolder() / "Tessorin.db").string());
        older.executenonquery("create table vsb_file (id integer primary key, name text, filepath text, "
                              "rating integer, volume text)");
        older.executenonquery("insert into vsb_file (name, filepath, rating, volume) values "
                              "('Lead.vyrp', '$Alpha.vyf/Instruments/Lead.vyrp', 4, 'Alpha.vyf'), "
                              "('Pad.vyrp', '$Alpha.vyf/Instruments/Pad.vyrp', 0, 'Alpha.vyf'), "
                              "('Beat.WAV', '$Alpha.vyf/Loops/Beat.WAV', 5, 'Other.vyf')");
    }
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    EXPECT_EQ(SoundBankRows(*library, "select f.filepath, r.rating from vyr_file f join vyr_file_rating r on "
                                      "r.file_id = f.id"),
              std::vector<std::string>{"$Alpha.vyf/Instruments/Lead.vyrp|4"});
}

TEST_F(TagLibraryIndexingTest, PathsOutsideTheBankAreNeverStored)
{
    const std::string presets = R"({
        "$Alpha.vyf/../Other.vyf/x.vyrp": {"types": ["Bad"]},
        "$Other.vyf/y.vyrp": {"types": ["Bad"]},
        "/etc/passwd": {"types": ["Bad"]},
        "$Alpha.vyf/Instruments/./Lead.vyrp": {"types": ["Bad"]},
        "$Alpha.vyf\\..\\Escape": {"types": ["Bad"]},
        "$Alpha.vyf/Instruments/Lead.vyrp": {"types": ["Good"]}
    })";
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(SoundBankTagsJson(1, presets)), record));
    EXPECT_EQ(FileTags(), (std::vector<std::string>{"$Alpha.vyf/Instruments/Lead.vyrp|kind:Instrument,type:Good",
                                                    "$Alpha.vyf/Loops/Beat.WAV|kind:Sound"}));
    EXPECT_FALSE(library->FindTag("Bad"));
}

TEST_F(TagLibraryIndexingTest, BadTagsFilesCountAsNoTagsFile)
{
    const std::string cases[] = {
        "{\"timestamp\": 1, \"presets\": {\"$Alpha.vyf/Instruments/Lead.vyrp\": {\"types\": [\"A\"]",
        "{\"timestamp\": 1, \"presets\": [1, 2]}",
        "not json at all",
        "5",
        // Nested far deeper than any reader should recurse.
        std::string(200000, '[') + std::string(200000, ']'),
    };
    for (const std::string& text : cases)
    {
        SCOPED_TRACE(text.substr(0, 60));
        ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(text), record));
        EXPECT_EQ(FileTags().size(), 3u);
        EXPECT_FALSE(library->FindTag("A"));
    }
}

TEST_F(TagLibraryIndexingTest, TagsFilesAboveTheCapAreNotRead)
{
    const std::string head = SoundBankTagsJson(5, "{}");
    const std::filesystem::path small = Scratch() / "small.json";
    const std::filesystem::path huge = Scratch() / "huge.json";
    test::WriteFileBytes(small, head);
    test::WriteFileBytes(huge, head);
    // Sparse: the size is there without writing it.
    std::filesystem::resize_file(huge, 64ULL * 1024 * 1024 + 1);
    EXPECT_EQ(DatabaseV2::ReadTagsTimestamp(Path(String(small.string()))), 5);
    EXPECT_EQ(DatabaseV2::ReadTagsTimestamp(Path(String(huge.string()))), 0);
}

TEST_F(TagLibraryIndexingTest, NonListTypesAddNothingAndTheRestStays)
{
    const std::string presets = R"({
        "$Alpha.vyf/Instruments/Lead.vyrp": {"types": "Pad", "characters": ["Soft", true, null, {"a": 1}]}
    })";
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(SoundBankTagsJson(1, presets)), record));
    EXPECT_EQ(FileTags(), (std::vector<std::string>{"$Alpha.vyf/Instruments/Lead.vyrp|kind:Instrument,mode:Soft",
                                                    "$Alpha.vyf/Loops/Beat.WAV|kind:Sound"}));
}

TEST_F(TagLibraryIndexingTest, ACancelHalfWayLeavesTheLibraryAsBefore)
{
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    SetRating("$Alpha.vyf/Instruments/Lead.vyrp", 5);
    const std::vector<std::string> before = Snapshot();

    const std::string presets = R"({"$Alpha.vyf/Instruments/Lead.vyrp": {"types": ["New"]},
                                    "$Alpha.vyf/Instruments/Pad.vyrp": {"types": ["New"]}})";
    const std::shared_ptr<Volume> changed = MountIndexingBank(SoundBankTagsJson(9, presets));
    int asked = 0;
    EXPECT_FALSE(library->IndexVolume(*changed, record, [&asked] { return ++asked == 2; }));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TagLibraryIndexingTest, ThePageCacheComesBackToItsSizeWithTheRebuildAfterIndexings)
{
    auto cacheSize = [this] { return library->GetConnection().executeint("pragma cache_size"); };
    const int before = cacheSize();
    // Two indexings in a row, as a run over several banks does: the size to come back to is the first one.
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    EXPECT_NE(cacheSize(), before);
    library->RebuildSearchIndex();
    EXPECT_EQ(cacheSize(), before);
    library->RebuildSearchIndex();
    EXPECT_EQ(cacheSize(), before);
}

TEST_F(TagLibraryIndexingTest, TheSearchIndexesStayWhetherABankIsWrittenWithOrWithoutThem)
{
    const char* const indexes =
        "select name, sql from sqlite_master where type = 'index' and sql is not null "
        "order by name";
    const char* const filesOfType =
        "select f.filepath from vyr_file_tag ft indexed by vyr_file_tag_by_tag join "
        "vyr_file f on f.id = ft.file_id join vyr_tag t on t.id = ft.tag_id where "
        "t.name = 'Pad' order by f.filepath";
    const std::vector<std::string> made = SoundBankRows(*library, indexes);
    ASSERT_EQ(made.size(), 2u);

    // A bank at least as large as the rest of the library is written without them, then they are rebuilt.
    const std::string presets = R"({"$Alpha.vyf/Instruments/Lead.vyrp": {"types": ["Lead"]},
                                    "$Alpha.vyf/Instruments/Pad.vyrp": {"types": ["Pad"]}})";
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(SoundBankTagsJson(3, presets)), record));
    EXPECT_EQ(SoundBankRows(*library, indexes), made);
    EXPECT_EQ(SoundBankRows(*library, filesOfType),
              std::vector<std::string>{"$Alpha.vyf/Instruments/Pad.vyrp"});

    int asked = 0;
    EXPECT_FALSE(library->IndexVolume(*MountIndexingBank(SoundBankTagsJson(4, presets)), record,
                                      [&asked] { return ++asked == 2; }));
    EXPECT_EQ(SoundBankRows(*library, indexes), made);
    EXPECT_EQ(SoundBankRows(*library, filesOfType),
              std::vector<std::string>{"$Alpha.vyf/Instruments/Pad.vyrp"});

    // A bank smaller than the rest keeps them up row by row.
    const std::shared_ptr<Volume> beta = MountSoundBank(WriteSoundBank(
        "Banks/Beta.vyf",
        {{"Instruments/Warm.vyrp", "<Program/>"},
         {"tags.json", SoundBankTagsJson(5, R"({"$Beta.vyf/Instruments/Warm.vyrp": {"types": ["Pad"]}})")}},
        kIndexingManifest));
    ASSERT_TRUE(library->IndexVolume(*beta, record));
    EXPECT_EQ(SoundBankRows(*library, indexes), made);
    EXPECT_EQ(
        SoundBankRows(*library, filesOfType),
        (std::vector<std::string>{"$Alpha.vyf/Instruments/Pad.vyrp", "$Beta.vyf/Instruments/Warm.vyrp"}));
}

TEST_F(TagLibraryIndexingTest, ADatabaseFailureHalfWayRollsBack)
{
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    SetRating("$Alpha.vyf/Instruments/Pad.vyrp", 2);
    const std::vector<std::string> before = Snapshot();

    // The link table refuses new rows once the walk has started.
    library->GetConnection().executenonquery(
        "create temp trigger refuse_links before insert on vyr_file_tag when new.file_id > 0 "
        "begin select raise(abort, 'refused'); end");
    EXPECT_THROW(library->IndexVolume(*MountIndexingBank(""), record), sqlite3x::database_error);
    library->GetConnection().executenonquery("drop trigger refuse_links");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TagLibraryIndexingTest, AVolumeThatCannotBeAddedFailsWithoutAMinusOneRow)
{
    ASSERT_TRUE(library->IndexVolume(*MountIndexingBank(""), record));
    const std::vector<std::string> before = Snapshot();
    library->GetConnection().executenonquery(
        "create temp trigger refuse_volumes before insert on vyr_volume begin select raise(abort, 'no'); end");
    EXPECT_THROW(library->IndexVolume(*MountIndexingBank(""), record), sqlite3x::database_error);
    library->GetConnection().executenonquery("drop trigger refuse_volumes");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(SoundBankRows(*library, "select * from vyr_file where volume_id = -1").empty());
}

TEST_F(TagLibraryIndexingTest, FileKindsByExtensionAndByContent)
{
    const std::shared_ptr<Volume> bank = MountSoundBank(WriteSoundBank(
        "Banks/Kinds.vyf", {{"a.VYRP", "x"}, {"b.aiff", "x"}, {"c.txt", "x"}, {"wave", SoundBankWavBytes()},
                            {"text", "plain text"}}));
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(DatabaseV2::GetFileKind(Path("$Kinds.vyf/a.VYRP")), 0);
    EXPECT_EQ(DatabaseV2::GetFileKind(Path("$Kinds.vyf/b.aiff")), 1);
    EXPECT_EQ(DatabaseV2::GetFileKind(Path("$Kinds.vyf/c.txt")), -1);
    EXPECT_EQ(DatabaseV2::GetFileKind(Path("$Kinds.vyf/wave")), 1);
    EXPECT_EQ(DatabaseV2::GetFileKind(Path("$Kinds.vyf/text")), -1);
}

TEST_F(TagLibraryIndexingTest, TwoBanksAreIndexedFoundAndOneIsDroppedWhenItsFileGoes)
{
    const std::string presets = R"({"$Strings.vyf/Instruments/Cello.vyrp": {"types": [["Strings", "Cello"]]}})";
    const std::filesystem::path strings = WriteSoundBank(
        "Banks/Strings.vyf", {{"Instruments/Cello.vyrp", "x"}, {"tags.json", SoundBankTagsJson(2, presets)}},
        kIndexingManifest);
    const std::filesystem::path drums = WriteSoundBank(
        "Banks/Sub/Drums.vyf", {{"Loops/Kick.wav", SoundBankWavBytes()}}, kIndexingManifest);
    SetSoundBankFolders({SoundBankFolder("Banks", true)});

    std::vector<Path> files;
    ASSERT_TRUE(DatabaseV2::CollectVolumeFiles(folders[0].path, true, files));
    ASSERT_EQ(files.size(), 2u);
    for (const Path& file : files)
    {
        EXPECT_TRUE(library->VolumeNeedsIndexing(file));
        ASSERT_TRUE(file.Mount(true));
        const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(file.GetFileName());
        ASSERT_TRUE(library->NeedsIndexing(*volume));
        ASSERT_TRUE(library->IndexVolume(*volume, record));
    }
    library->RebuildSearchIndex();

    DatabaseV2::SearchQuery query;
    query.searchString = "cello";
    std::vector<std::string> found;
    for (const DatabaseV2::Document& document : library->SearchDocuments(query))
        found.push_back(document.filepath);
    EXPECT_EQ(found, std::vector<std::string>{"$Strings.vyf/Instruments/Cello.vyrp"});
    query.searchString = "kick";
    EXPECT_EQ(library->SearchDocuments(query).size(), 1u);

    UnmountSoundBank("Drums.vyf");
    std::filesystem::remove(drums);
    library->RemoveMissingVolumes();
    EXPECT_TRUE(library->FindVolume("Strings.vyf"));
    EXPECT_FALSE(library->FindVolume("Drums.vyf"));
    EXPECT_TRUE(library->SearchDocuments(query).empty());
    (void)strings;
}
} // namespace
} // namespace vyr
