#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/DatabaseFileRecovery.h"

#include "Vyr/Database/SqlScript.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/TagLibrarySchema.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::DatabaseV2;
namespace fs = std::filesystem;

int Count(sqlite3x::sqlite3_connection& connection, const std::string& sql)
{
    return connection.executeint(sql.c_str());
}

std::vector<std::string> SchemaObjects(sqlite3x::sqlite3_connection& connection, const char* type)
{
    std::vector<std::string> names;
    sqlite3x::sqlite3_command command(connection,
                                      "select name from sqlite_master where type = ? order by name");
    command.bind(1, std::string(type));
    sqlite3x::sqlite3_cursor cursor = command.executecursor();
    while (cursor.step())
        names.push_back(cursor.getstring(0));
    return names;
}

/** A library file with one volume, one file and that file's rating, made and closed. */
void MakeRatedLibrary(const std::string& file)
{
    DatabaseV2 library(vyr::Path(file.c_str()));
    auto& connection = library.GetConnection();
    const DatabaseV2::Volume volume = library.AddVolume("Bank.vyf");
    sqlite3x::sqlite3_command insert(
        connection,
        "insert into vyr_file (name, filepath, volume_id) values ('Lead', '$Bank.vyf/Lead.vyrp', ?)");
    insert.bind(1, volume.id);
    insert.executenonquery();
    DatabaseV2::Document document = *library.FindDocument("$Bank.vyf/Lead.vyrp");
    document.SetRating(library, 5);
}

int RatingOf(const std::string& file)
{
    DatabaseV2 library(vyr::Path(file.c_str()));
    const auto document = library.FindDocument("$Bank.vyf/Lead.vyrp");
    return document ? document->rating : -1;
}

class DatabaseV2SchemaTest : public ::testing::Test
{
  protected:
    vyr::test::DatabaseScratchFolder folder;
    std::string file = folder.File("TessorinV2.db");
    std::string aside = file + ".replaced";
};
} // namespace

TEST(SqlScript, SplitsTheSchemaIntoFourteenStatements)
{
    EXPECT_EQ(std::strlen(vyr::kTagLibrarySchemaScript), 2524u);
    const std::vector<std::string> statements = vyr::SplitSqlScript(vyr::kTagLibrarySchemaScript);
    ASSERT_EQ(statements.size(), 14u);
    EXPECT_EQ(statements[0],
              "create table if not exists vyr_version ( id integer not null primary key autoincrement, "
              "version integer not null unique );");
    EXPECT_EQ(statements[1], "insert or ignore into vyr_version (version) values(1);");
    EXPECT_EQ(statements[10].rfind(
                  "create view if not exists vyr_search_string as select id as file_id, filepath,", 0),
              0u);
    EXPECT_EQ(statements[13].rfind("create trigger if not exists tag_delete", 0), 0u);
}

TEST(SqlScript, ReadingRules)
{
    struct Case
    {
        const char* script;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"a\n  -- comment\nb;\n\nc;", {"a b;", "c;"}},
        {"a;\n\n\n\nb;\n", {"a;", "b;"}},
        {"  one\n\ttwo  \nthree;", {"one two three;"}},
        {"x -- not a comment\n", {"x -- not a comment"}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyr::SplitSqlScript(c.script), c.statements) << c.script;
}

TEST_F(DatabaseV2SchemaTest, NewFileGetsTheWholeSchemaAndTheKindTags)
{
    DatabaseV2 library(vyr::Path(file.c_str()));
    auto& connection = library.GetConnection();
    EXPECT_EQ(SchemaObjects(connection, "table"),
              (std::vector<std::string>{"sqlite_sequence", "vyr_file", "vyr_file_rating", "vyr_file_tag",
                                        "vyr_tag", "vyr_tag_hierarchy", "vyr_tag_type", "vyr_version",
                                        "vyr_volume", "vyr_volume_version"}));
    EXPECT_EQ(SchemaObjects(connection, "view"), std::vector<std::string>{"vyr_search_string"});
    EXPECT_EQ(SchemaObjects(connection, "trigger"),
              (std::vector<std::string>{"file_delete", "tag_delete", "volume_delete"}));
    EXPECT_EQ(Count(connection, "select count(*) from vyr_version"), 1);
    EXPECT_EQ(Count(connection, "select version from vyr_version"), 1);
    const auto kind = library.FindTagType("kind");
    ASSERT_TRUE(kind.has_value());
    const auto roots = library.GetRootTags(kind->id);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].name, "Instrument");
    EXPECT_EQ(roots[1].name, "Sound");
    sqlite3x::sqlite3_command mode(connection, "pragma journal_mode");
    sqlite3x::sqlite3_cursor cursor = mode.executecursor();
    ASSERT_TRUE(cursor.step());
    EXPECT_EQ(cursor.getstring(0), "wal");
}

TEST_F(DatabaseV2SchemaTest, OpeningTwiceKeepsRowsAndAddsNoSecondKind)
{
    MakeRatedLibrary(file);
    DatabaseV2 library(vyr::Path(file.c_str()));
    auto& connection = library.GetConnection();
    EXPECT_EQ(Count(connection, "select count(*) from vyr_tag_type where name = 'kind'"), 1);
    EXPECT_EQ(Count(connection, "select count(*) from vyr_tag where name in ('Instrument', 'Sound')"), 2);
    EXPECT_EQ(library.FindDocument("$Bank.vyf/Lead.vyrp")->rating, 5);
    EXPECT_FALSE(fs::exists(aside));
}

TEST_F(DatabaseV2SchemaTest, UnusableFilesAreReplacedAndKeptAside)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"version 2",
         [](const std::string& path)
         {
             sqlite3x::sqlite3_connection connection(path);
             connection.executenonquery("create table vyr_version (id integer primary key, version integer)");
             connection.executenonquery("insert into vyr_version (version) values (2)");
         }},
        {"empty version table",
         [](const std::string& path)
         {
             sqlite3x::sqlite3_connection connection(path);
             connection.executenonquery("create table vyr_version (id integer primary key, version integer)");
         }},
        {"no version table",
         [](const std::string& path)
         {
             sqlite3x::sqlite3_connection connection(path);
             connection.executenonquery("create table other (x integer)");
         }},
        {"garbage", [](const std::string& path) { vyr::test::WriteFileBytes(path, std::string(5000, 'g')); }},
        {"zero bytes", [](const std::string& path) { vyr::test::WriteFileBytes(path, std::string()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        c.make(file);
        const std::string before = vyr::test::ReadFileBytes(file);
        vyr::test::WriteFileBytes(file + "-journal", "stale journal");
        {
            DatabaseV2 library(vyr::Path(file.c_str()));
            EXPECT_EQ(Count(library.GetConnection(), "select version from vyr_version"), 1);
            EXPECT_TRUE(library.FindTag("Instrument").has_value());
        }
        EXPECT_EQ(vyr::test::ReadFileBytes(aside), before);
        EXPECT_NE(vyr::test::ReadFileBytes(file + "-journal"), "stale journal");
    }
}

TEST_F(DatabaseV2SchemaTest, AReplacedFileGoesAsideWithItsWriteAheadLog)
{
    {
        // A file of another version whose data still lies in its log, as a crash leaves it.
        const std::string source = folder.File("source.db");
        sqlite3x::sqlite3_connection connection(source);
        connection.executenonquery("pragma journal_mode=WAL");
        connection.executenonquery("create table vyr_version (id integer primary key, version integer)");
        connection.executenonquery("insert into vyr_version (version) values (2)");
        fs::copy_file(source, file);
        fs::copy_file(source + "-wal", file + "-wal");
    }
    {
        DatabaseV2 library(vyr::Path(file.c_str()));
        EXPECT_EQ(Count(library.GetConnection(), "select version from vyr_version"), 1);
        EXPECT_EQ(Count(library.GetConnection(), "select count(*) from vyr_volume"), 0);
    }
    sqlite3x::sqlite3_connection kept(aside);
    EXPECT_EQ(Count(kept, "select version from vyr_version"), 2);
}

TEST(DatabaseFileRecovery, MovesTheFileAndItsCompanionsAsideKeepingOneCopy)
{
    vyr::test::DatabaseScratchFolder folder;
    const std::string file = folder.File("x.db");
    const std::string aside = file + ".replaced";
    vyr::test::WriteFileBytes(aside + "-shm", "older copy");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        vyr::test::WriteFileBytes(file + suffix, std::string("content") + suffix);
    vyr::database::MoveDatabaseFileAside(file);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    {
        EXPECT_FALSE(fs::exists(file + suffix)) << suffix;
        EXPECT_EQ(vyr::test::ReadFileBytes(aside + suffix), std::string("content") + suffix);
    }

    vyr::test::WriteFileBytes(file, "second");
    vyr::database::MoveDatabaseFileAside(file);
    EXPECT_EQ(vyr::test::ReadFileBytes(aside), "second");
    EXPECT_FALSE(fs::exists(aside + "-wal"));

    fs::create_directory(file);
    EXPECT_THROW(vyr::database::MoveDatabaseFileAside(file), sqlite3x::database_error);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(vyr::test::ReadFileBytes(aside), "second");
}

TEST_F(DatabaseV2SchemaTest, OnlyOneReplacedCopyIsKept)
{
    vyr::test::WriteFileBytes(file, "first garbage");
    {
        DatabaseV2 library(vyr::Path(file.c_str()));
    }
    fs::remove(file);
    fs::remove(file + "-wal");
    fs::remove(file + "-shm");
    vyr::test::WriteFileBytes(file, "second garbage");
    {
        DatabaseV2 library(vyr::Path(file.c_str()));
    }
    EXPECT_EQ(vyr::test::ReadFileBytes(aside), "second garbage");
    EXPECT_FALSE(fs::exists(aside + "-wal"));
}

TEST_F(DatabaseV2SchemaTest, AFileInAnotherConnectionsWriteIsNeverReplaced)
{
    MakeRatedLibrary(file);
    sqlite3x::sqlite3_connection writer(file);
    writer.executenonquery("begin immediate");
    writer.executenonquery("update vyr_file set name = 'Changing'");
    {
        // Write-ahead logging: the reader sees the last committed state and opens normally.
        DatabaseV2 library(vyr::Path(file.c_str()));
        EXPECT_EQ(library.FindDocument("$Bank.vyf/Lead.vyrp")->name, "Lead");
    }
    writer.executenonquery("rollback");
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(RatingOf(file), 5);
}

TEST_F(DatabaseV2SchemaTest, ALockedFileMakesTheConstructorThrowAndSurvives)
{
    MakeRatedLibrary(file);
    {
        // A rollback-journal file held exclusively: nothing can read the version.
        sqlite3x::sqlite3_connection switcher(file);
        switcher.executenonquery("pragma journal_mode=DELETE");
    }
    sqlite3x::sqlite3_connection writer(file);
    writer.executenonquery("begin exclusive");
    writer.executenonquery("update vyr_file_rating set rating = 4");
    try
    {
        DatabaseV2 library(vyr::Path(file.c_str()));
        ADD_FAILURE() << "opened a locked file";
    }
    catch (const sqlite3x::database_error& error)
    {
        EXPECT_EQ(error.code() & 0xff, 5 /* SQLITE_BUSY */) << error.what();
    }
    writer.executenonquery("rollback");
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(RatingOf(file), 5);
}

TEST_F(DatabaseV2SchemaTest, BadPlacesGiveAClearErrorAndDeleteNothing)
{
    {
        fs::create_directory(file);
        EXPECT_THROW(DatabaseV2 library(vyr::Path(file.c_str())), sqlite3x::database_error);
        EXPECT_TRUE(fs::is_directory(file));
        fs::remove(file);
    }
    {
        const std::string missing = folder.File("no/such/folder/TessorinV2.db");
        try
        {
            DatabaseV2 library(vyr::Path(missing.c_str()));
            ADD_FAILURE();
        }
        catch (const sqlite3x::database_error& error)
        {
            EXPECT_EQ(std::string(error.what()), "unable to open database " + missing);
        }
    }
    if (::geteuid() != 0)
    {
        // A garbage file in a folder that cannot be written: it can be neither replaced nor used.
        vyr::test::WriteFileBytes(file, std::string(3000, 'x'));
        fs::permissions(folder.Get(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(DatabaseV2 library(vyr::Path(file.c_str())), sqlite3x::database_error);
        fs::permissions(folder.Get(), fs::perms::owner_all);
        EXPECT_EQ(vyr::test::ReadFileBytes(file), std::string(3000, 'x'));
        EXPECT_FALSE(fs::exists(aside));
    }
    {
        // Permissions do not stop the superuser; these places stop everyone: a plain file where the folder
        // should be; /proc, which takes no new files; and a file of /proc, which reads as a zero-byte library
        // to be replaced, where even the write lock that confirms the verdict fails for want of a journal.
        const std::string plain = folder.File("plain");
        vyr::test::WriteFileBytes(plain, "kept");
        const std::string procFile = "/proc/version";
        const std::string procText = vyr::test::ReadFileBytes(procFile);
        ASSERT_FALSE(procText.empty());
        for (const std::string& place :
             {plain + "/TessorinV2.db", std::string("/proc/TessorinV2.db"), procFile})
        {
            SCOPED_TRACE(place);
            try
            {
                DatabaseV2 library(vyr::Path(place.c_str()));
                ADD_FAILURE() << "opened a library in a place nobody can write";
            }
            catch (const sqlite3x::database_error& error)
            {
                EXPECT_EQ(error.code() & 0xff, 14 /* SQLITE_CANTOPEN */) << error.what();
                EXPECT_NE(std::string(error.what()).find(place), std::string::npos) << error.what();
            }
        }
        EXPECT_EQ(vyr::test::ReadFileBytes(plain), "kept");
        EXPECT_EQ(vyr::test::ReadFileBytes(procFile), procText);
    }
}

TEST_F(DatabaseV2SchemaTest, ATruncatedLibraryNeverCrashes)
{
    MakeRatedLibrary(file);
    {
        // Everything into the main file, so cutting it cuts the data.
        sqlite3x::sqlite3_connection connection(file);
        connection.executenonquery("pragma wal_checkpoint(TRUNCATE)");
        connection.executenonquery("pragma journal_mode=DELETE");
    }
    const std::string whole = vyr::test::ReadFileBytes(file);
    ASSERT_GT(whole.size(), 8192u);
    for (std::size_t size : {std::size_t{100}, std::size_t{4096}, std::size_t{8192}, whole.size() - 100})
    {
        SCOPED_TRACE(size);
        fs::remove(aside);
        vyr::test::WriteFileBytes(file, whole.substr(0, size));
        try
        {
            DatabaseV2 library(vyr::Path(file.c_str()));
            library.GetVolumes();
            library.SearchDocuments(DatabaseV2::SearchQuery{});
        }
        catch (const sqlite3x::database_error&)
        {
        }
        // Whatever was found, the damaged file is still there: in use at its place, or aside untouched.
        const bool kept = vyr::test::ReadFileBytes(aside) == whole.substr(0, size) ||
                          (fs::file_size(file) >= size && !fs::exists(aside));
        EXPECT_TRUE(kept);
    }
}

TEST_F(DatabaseV2SchemaTest, DeletingAVolumeCascades)
{
    DatabaseV2 library(vyr::Path(file.c_str()));
    auto& connection = library.GetConnection();
    const auto volume = library.AddVolume("Bank.vyf");
    connection.executenonquery("insert into vyr_volume_version (volume_id, byte_size) values (" +
                               std::to_string(volume.id) + ", 10)");
    connection.executenonquery(
        "insert into vyr_file (name, filepath, volume_id) values ('a', '$Bank.vyf/a', " +
        std::to_string(volume.id) + ")");
    const auto document = *library.FindDocument("$Bank.vyf/a");
    const auto tag = library.AddTag("Pad", "type", "");
    document.AddTag(library, tag);
    DatabaseV2::Document rated = document;
    rated.SetRating(library, 3);

    library.RemoveVolume(volume);
    for (const char* table : {"vyr_volume_version", "vyr_file", "vyr_file_tag", "vyr_file_rating"})
        EXPECT_EQ(Count(connection, std::string("select count(*) from ") + table), 0) << table;
    EXPECT_TRUE(library.FindTag("Pad").has_value());
}

TEST_F(DatabaseV2SchemaTest, DeletingTheLastTagOfATypeDeletesTheType)
{
    DatabaseV2 library(vyr::Path(file.c_str()));
    auto& connection = library.GetConnection();
    const auto a = library.AddTag("A", "mode", "");
    const auto b = library.AddTag("B", "mode", "");
    connection.executenonquery("delete from vyr_tag where id = " + std::to_string(a.id));
    EXPECT_TRUE(library.FindTagType("mode").has_value());
    connection.executenonquery("delete from vyr_tag where id = " + std::to_string(b.id));
    EXPECT_FALSE(library.FindTagType("mode").has_value());
}

TEST(DatabaseV2DefaultPath, LiesInTheProductsDataFolderUnderTheConfigurationFolder)
{
    vyr::test::DatabaseScratchFolder folder;
    const vyr::test::ScopedEnvironment home("HOME", folder.Get().string());
    {
        const vyr::test::ScopedEnvironment config("XDG_CONFIG_HOME", folder.File("config"));
        EXPECT_EQ(DatabaseV2::GetDefaultPath().ToString().ToStdString(),
                  folder.File("config/Tessorin/TessorinV2.db"));
        EXPECT_TRUE(fs::is_directory(folder.File("config/Tessorin")));
        DatabaseV2 library;
        EXPECT_TRUE(fs::exists(folder.File("config/Tessorin/TessorinV2.db")));
    }
    const vyr::test::ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(DatabaseV2::GetDefaultPath().ToString().ToStdString(),
              folder.File(".config/Tessorin/TessorinV2.db"));
}

TEST_F(DatabaseV2SchemaTest, AFileAnotherConnectionIsCreatingIsNotReplaced)
{
    // The other connection has made the file and is writing its schema; until it commits, the file looks
    // like one without a version table.
    sqlite3x::sqlite3_connection creator(file);
    creator.executenonquery("begin immediate");
    for (const std::string& statement : vyr::SplitSqlScript(vyr::kTagLibrarySchemaScript))
        creator.executenonquery(statement);
    creator.executenonquery("insert into vyr_volume (name) values ('Bank.vyf')");

    std::thread opener(
        [&]
        {
            DatabaseV2 library(vyr::Path(file.c_str()), vyr::database::kWorkerBusyTimeoutMs);
            EXPECT_TRUE(library.FindVolume("Bank.vyf").has_value());
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    creator.executenonquery("commit");
    opener.join();
    EXPECT_FALSE(fs::exists(aside));
}
