#include "Vyr/Database/Database.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct RowChange
{
    int operation;
    std::string databaseName;
    std::string tableName;
    std::int64_t rowId;
};

struct ChangeRecorder : vyr::Trackable
{
    void OnUpdate(const vyr::Database::UpdateParams& params)
    {
        changes.push_back({params.operation, params.databaseName, params.tableName, params.rowId});
    }
    void OnProgress(vyr::Database*) { ++progressCalls; }

    std::vector<RowChange> changes;
    int progressCalls = 0;
};

class DatabaseTest : public ::testing::Test
{
  protected:
    vyr::test::DatabaseScratchFolder folder;
    std::string file = folder.File("watched.db");
    ChangeRecorder recorder;
};
} // namespace

TEST_F(DatabaseTest, TheConstructorsConnectionEmitsNothing)
{
    vyr::Database database(file);
    database.UpdateSignal.Connect(&recorder, &ChangeRecorder::OnUpdate);
    database.connection.executenonquery("create table items (id integer primary key, name text)");
    database.connection.executenonquery("insert into items (name) values ('a')");
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(DatabaseTest, AfterReopeningEveryChangedRowIsEmitted)
{
    vyr::Database database(file);
    database.connection.executenonquery("create table items (id integer primary key, name text)");
    database.Close();
    database.Open(file);
    database.UpdateSignal.Connect(&recorder, &ChangeRecorder::OnUpdate);

    database.connection.executenonquery("insert into items (name) values ('a')");
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].operation, 18);
    EXPECT_EQ(recorder.changes[0].databaseName, "main");
    EXPECT_EQ(recorder.changes[0].tableName, "items");
    EXPECT_EQ(recorder.changes[0].rowId, database.connection.insertid());

    database.connection.executenonquery("insert into items (name) values ('b')");
    database.connection.executenonquery("insert into items (name) values ('c')");
    recorder.changes.clear();
    database.connection.executenonquery("update items set name = 'z'");
    ASSERT_EQ(recorder.changes.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index)
    {
        EXPECT_EQ(recorder.changes[index].operation, 23);
        EXPECT_EQ(recorder.changes[index].rowId, static_cast<std::int64_t>(index + 1));
    }

    recorder.changes.clear();
    database.connection.executenonquery("delete from items where id = 2");
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].operation, 9);
    EXPECT_EQ(recorder.changes[0].rowId, 2);
}

TEST_F(DatabaseTest, ProgressIsReportedWhileStatementsRun)
{
    vyr::Database database(file);
    database.Close();
    database.Open(file);
    database.ProgressSignal.Connect(&recorder, &ChangeRecorder::OnProgress);
    database.connection.executeint(
        "with recursive n(x) as (select 1 union all select x + 1 from n where x < 1000) "
        "select count(*) from n");
    EXPECT_GT(recorder.progressCalls, 0);
}

TEST_F(DatabaseTest, WithoutListenersStatementsRunUnchanged)
{
    vyr::Database database(file);
    database.Close();
    database.Open(file);
    database.connection.executenonquery("create table items (id integer primary key, name text)");
    database.connection.executenonquery("insert into items (name) values ('a')");
    EXPECT_EQ(database.connection.executeint("select count(*) from items"), 1);
}

TEST_F(DatabaseTest, DestroyingWithAnOpenCommandDoesNotThrow)
{
    auto database = std::make_unique<vyr::Database>(file);
    auto command = std::make_unique<sqlite3x::sqlite3_command>(database->connection, "select 1");
    EXPECT_NO_THROW(database.reset());
    command.reset();
}

TEST_F(DatabaseTest, OpeningFailuresLeaveTheObjectUsable)
{
    const std::string unreachable = folder.File("missing/x.db");
    EXPECT_THROW(vyr::Database database(unreachable), sqlite3x::database_error);

    vyr::Database database(file);
    EXPECT_THROW(database.Open(unreachable), sqlite3x::database_error);
    EXPECT_EQ(database.GetPath(), unreachable);
    database.Open(file);
    EXPECT_EQ(database.connection.executeint("select 1"), 1);
}
