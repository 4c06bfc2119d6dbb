// The older per-file index: its schema and upgrade, the kinds AddFile gives, the folder walk's progress,
// cancelling, and the favourite mark of its row model.
#include "SoundBankFixture.h"

#include "Vyr/Database/DatabaseCondition.h"
#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/FileDatabaseSchema.h"
#include "Vyr/Database/SqlScript.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/FileSystem/Volume.h"

#include <thread>

namespace vyr
{
namespace
{
using test::SoundBankWavBytes;

struct OldIndexProgressRecorder : Trackable
{
    void OnProgress(double value) { values.push_back(value); }
    std::vector<double> values;
};

class OldFileIndexTest : public test::SoundBankFixture
{
  protected:
    std::string OldIndexFile(const std::string& name) const { return (Scratch() / name).string(); }

    static std::vector<std::string> OldIndexRows(FileDatabase& database, const std::string& sql)
    {
        std::vector<std::string> rows;
        sqlite3x::sqlite3_command command(database.connection, sql);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
        {
            std::string row;
            for (int column = 0; column < command.colcount(); ++column)
                row += (column == 0 ? "" : "|") + cursor.getstring(column);
            rows.push_back(row);
        }
        return rows;
    }

    static std::vector<std::string> SchemaObjects(FileDatabase& database)
    {
        return OldIndexRows(database, "select type, name from sqlite_master where name like 'vsb%' or type = "
                                      "'trigger' order by type, name");
    }
};

TEST_F(OldFileIndexTest, ANewFileGetsTheWholeSchemaAtVersionThree)
{
    EXPECT_EQ(SplitSqlScript(kFileDatabaseSchemaScript).size(), 15u);
    FileDatabase database(OldIndexFile("new.db"));
    EXPECT_TRUE(database.CanInsert());
    const std::vector<std::string> objects = SchemaObjects(database);
    for (const char* expected :
         {"table|vsb_file", "table|vsb_volume", "table|vsb_tag", "table|vsb_file_tag", "table|vsb_version",
          "table|vsb_search", "view|vsb_searchview", "view|vsb_search_string", "view|vsb_tag_count_view",
          "trigger|file_insert", "trigger|file_update", "trigger|file_delete", "trigger|file_tag_insert",
          "trigger|file_tag_delete"})
        EXPECT_NE(std::find(objects.begin(), objects.end(), expected), objects.end()) << expected;
    EXPECT_EQ(OldIndexRows(database, "select version from vsb_version"), std::vector<std::string>{"3"});
}

TEST_F(OldFileIndexTest, TheScriptRunsOncePerProcessForCurrentFiles)
{
    const std::string file = OldIndexFile("twice.db");
    {
        FileDatabase first(file);
        first.connection.executenonquery("drop view vsb_tag_count_view");
    }
    FileDatabase second(file);
    EXPECT_TRUE(OldIndexRows(second, "select name from sqlite_master where name = 'vsb_tag_count_view'").empty());
    EXPECT_TRUE(second.CanInsert());
}

TEST_F(OldFileIndexTest, AVersionTwoFileIsUpgradedWithItsRows)
{
    const std::string file = OldIndexFile("old.db");
    {
        FileDatabase made(file);
        made.connection.executenonquery("insert into vsb_file (name, filepath, type) values ('Pad.vyrp', "
                                        "'/x/Pad.vyrp', 'Instrument')");
        made.connection.executenonquery("update vsb_version set version = 2");
        made.connection.executenonquery("drop table vsb_search");
        made.connection.executenonquery("create virtual table vsb_search using fts4(file_id, name)");
    }
    FileDatabase upgraded(file);
    EXPECT_EQ(OldIndexRows(upgraded, "select max(version) from vsb_version"), std::vector<std::string>{"3"});
    EXPECT_EQ(OldIndexRows(upgraded, "select name, type from vsb_search where vsb_search match 'pad.vyrp'"),
              std::vector<std::string>{"Pad.vyrp|Instrument"});
}

TEST_F(OldFileIndexTest, AFileOfAnotherKindIsReplaced)
{
    const std::string file = OldIndexFile("other.db");
    test::WriteFileBytes(file, "not a database at all, certainly not one of ours");
    FileDatabase replaced(file);
    EXPECT_TRUE(replaced.CanInsert());
    EXPECT_EQ(OldIndexRows(replaced, "select version from vsb_version"), std::vector<std::string>{"3"});
}

TEST_F(OldFileIndexTest, AddFileKindsAndSkips)
{
    MountSoundBank(WriteSoundBank(
        "Banks/Old.vyf", {{"Lead.VYRP", "x"}, {"Beat.rx2", "x"}, {"Plain.wav", SoundBankWavBytes()},
                          {"Groove.wav", SoundBankWavBytes(64, true)}, {"notes.txt", "x"}, {".Hidden.vyrp", "x"},
                          {"Song.mid", "x"}}));
    FileDatabase database(OldIndexFile("kinds.db"));
    database.IndexPath(Path("$Old.vyf"), 0.0, 1.0);
    EXPECT_EQ(OldIndexRows(database, "select name, type, volume from vsb_file order by name"),
              (std::vector<std::string>{"Beat.rx2|Loop|Old.vyf", "Groove.wav|Loop|Old.vyf",
                                        "Lead.VYRP|Instrument|Old.vyf", "Plain.wav|Sound|Old.vyf",
                                        "Song.mid|MIDI|Old.vyf"}));

    // A second AddFile leaves a known row as it is.
    database.connection.executenonquery("update vsb_file set description = 'mine', rating = 5 where name = "
                                        "'Plain.wav'");
    database.AddFile(Path("$Old.vyf/Plain.wav"));
    EXPECT_EQ(OldIndexRows(database, "select description, rating from vsb_file where name = 'Plain.wav'"),
              std::vector<std::string>{"mine|5"});
    EXPECT_EQ(OldIndexRows(database, "select count(*) from vsb_file"), std::vector<std::string>{"5"});
}

TEST_F(OldFileIndexTest, IndexVolumeReportsProgressAndRecordsTheSize)
{
    const std::shared_ptr<Volume> bank = MountSoundBank(
        WriteSoundBank("Banks/Four.vyf", {{"I/a.vyrp", "x"}, {"I/b.vyrp", "x"}, {"I/c.vyrp", "x"}, {"I/d.vyrp", "x"}},
                       "<Manifest><Sounds><Instruments>I</Instruments></Sounds></Manifest>"));
    FileDatabase database(OldIndexFile("progress.db"));
    OldIndexProgressRecorder progress;
    database.IndexingProgress.Connect(&progress, &OldIndexProgressRecorder::OnProgress);
    ASSERT_TRUE(database.IndexVolume(*bank));
    EXPECT_EQ(progress.values, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(OldIndexRows(database, "select name, byteSize from vsb_volume"),
              std::vector<std::string>{"Four.vyf|" + std::to_string(bank->GetSize())});
}

TEST_F(OldFileIndexTest, ACancelLeavesNothingOfTheVolume)
{
    const std::shared_ptr<Volume> bank = MountSoundBank(WriteSoundBank(
        "Banks/Both.vyf", {{"I/a.vyrp", "x"}, {"L/a.rx2", "x"}, {"L/b.rx2", "x"}},
        "<Manifest><Sounds><Instruments>I</Instruments><Loops>L</Loops></Sounds></Manifest>"));
    FileDatabase database(OldIndexFile("cancel.db"));
    int asked = 0;
    EXPECT_FALSE(database.IndexVolume(*bank, [&asked] { return ++asked == 3; }));
    EXPECT_EQ(OldIndexRows(database, "select count(*) from vsb_file"), std::vector<std::string>{"0"});
    EXPECT_EQ(OldIndexRows(database, "select count(*) from vsb_volume"), std::vector<std::string>{"0"});
    EXPECT_TRUE(database.IndexVolume(*bank));
    EXPECT_EQ(OldIndexRows(database, "select count(*) from vsb_file"), std::vector<std::string>{"3"});
}

TEST_F(OldFileIndexTest, AddFileWithoutAPreparedInsertSkipsTheFile)
{
    { FileDatabase made(OldIndexFile("made.db")); } // the script has run in this process
    const std::string file = OldIndexFile("broken.db");
    {
        sqlite3x::sqlite3_connection raw(file);
        raw.executenonquery("create table vsb_version (id integer primary key, version integer)");
        raw.executenonquery("insert into vsb_version (version) values (3)");
        raw.executenonquery("create virtual table vsb_search using fts4(file_id)");
    }
    MountSoundBank(WriteSoundBank("Banks/Skip.vyf", {{"a.vyrp", "x"}}));
    FileDatabase broken(file);
    EXPECT_FALSE(broken.CanInsert());
    EXPECT_NO_THROW(broken.AddFile(Path("$Skip.vyf/a.vyrp")));
}

TEST_F(OldFileIndexTest, FileTypesFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<std::string> kinds(8);
    for (size_t i = 0; i < kinds.size(); ++i)
        threads.emplace_back([&kinds, i] { kinds[i] = FileDatabase::GetFileType(".PZPK").ToStdString(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& kind : kinds)
        EXPECT_EQ(kind, "Pulsor Pattern+Kit");
    EXPECT_EQ(FileDatabase::GetFileType(".wav").ToStdString(), "");
}

TEST_F(OldFileIndexTest, TheFavouriteMarkIsRatingFive)
{
    FileDatabase database(OldIndexFile("favourite.db"));
    database.connection.executenonquery("insert into vsb_file (name, filepath, rating) values ('a', '/a''b', 3)");
    FileModel model(&database);
    ASSERT_TRUE(model.Load(DatabaseCondition::Equals(DatabaseCondition("filepath", false), DatabaseCondition("/a'b"))));
    EXPECT_FALSE(model.IsFavourite());
    model.SetFavourite(true);
    EXPECT_EQ(OldIndexRows(database, "select rating from vsb_file"), std::vector<std::string>{"5"});
    EXPECT_TRUE(model.IsFavourite());
    model.SetFavourite(false);
    EXPECT_EQ(OldIndexRows(database, "select rating from vsb_file"), std::vector<std::string>{"0"});
}
} // namespace
} // namespace vyr
