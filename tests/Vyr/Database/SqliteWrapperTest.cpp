#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using sqlite3x::database_error;
using sqlite3x::sqlite3_command;
using sqlite3x::sqlite3_connection;
using sqlite3x::sqlite3_cursor;
using sqlite3x::sqlite3_transaction;

std::string MessageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const database_error& error)
    {
        return error.what();
    }
    return "(nothing thrown)";
}

class SqliteWrapperTest : public ::testing::Test
{
  protected:
    vyr::test::DatabaseScratchFolder folder;
    sqlite3_connection connection{folder.File("wrapper.db")};

    void SetUp() override
    {
        connection.executenonquery("create table t (a integer, b text)");
        connection.executenonquery("insert into t values (1, 'one')");
        connection.executenonquery("insert into t values (2, 'two')");
        connection.executenonquery("insert into t values (3, NULL)");
    }
};
} // namespace

TEST(SqliteWrapper, LibraryIsSerialized)
{
    EXPECT_EQ(sqlite3_threadsafe(), 1);
}

TEST(SqliteWrapper, OpeningInAMissingFolderNamesThePath)
{
    vyr::test::DatabaseScratchFolder folder;
    const std::string path = folder.File("missing/folder/x.db");
    sqlite3_connection connection;
    EXPECT_EQ(MessageOf([&] { connection.open(path.c_str()); }), "unable to open database " + path);
    // The handle SQLite handed back is released by close.
    EXPECT_NE(connection.db(), nullptr);
    connection.close();
    EXPECT_EQ(connection.db(), nullptr);
}

TEST(SqliteWrapper, OpeningADirectoryFailsWithoutTouchingIt)
{
    vyr::test::DatabaseScratchFolder folder;
    std::filesystem::create_directory(folder.Get() / "folder.db");
    std::string message;
    try
    {
        sqlite3_connection connection(folder.File("folder.db"));
        connection.executeint("select count(*) from sqlite_master");
    }
    catch (const database_error& error)
    {
        message = error.what();
    }
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Get() / "folder.db"));
}

TEST(SqliteWrapper, NullNameLeavesTheNameEmpty)
{
    sqlite3_connection connection;
    connection.open(static_cast<const char*>(nullptr));
    EXPECT_EQ(connection.name(), "");
    const std::string message = MessageOf([&] { connection.executenonquery("select * from nowhere"); });
    EXPECT_EQ(
        message.rfind(
            "sqlite3_command::prepare([select * from nowhere]) failed. Reason=[no such table: nowhere]", 0),
        0u)
        << message;
    EXPECT_EQ(database_error(connection).what(), std::string("sqlite3_connection[]: no such table: nowhere"));
}

TEST(SqliteWrapper, ClosedConnectionRefusesWork)
{
    sqlite3_connection connection;
    EXPECT_EQ(MessageOf([&] { connection.insertid(); }), "database is not open");
    EXPECT_EQ(MessageOf([&] { connection.executenonquery("select 1"); }), "database is not open");
    EXPECT_EQ(MessageOf([&] { connection.executeint("select 1"); }), "database is not open");
    EXPECT_EQ(connection.errmsg(), "");
}

TEST_F(SqliteWrapperTest, PrepareFailureGivesTheTextAndTheReason)
{
    EXPECT_EQ(MessageOf([&] { sqlite3_command command(connection, "selec 1"); }),
              "sqlite3_command::prepare([selec 1]) failed. Reason=[near \"selec\": syntax error]");
}

TEST_F(SqliteWrapperTest, LongMessagesAreCutTo2047CharactersEndingInDots)
{
    const std::string sql = "select " + std::string(5000, 'x') + " from";
    const std::string message = MessageOf([&] { sqlite3_command command(connection, sql); });
    EXPECT_EQ(message.size(), 2047u);
    EXPECT_EQ(message.substr(message.size() - 3), "...");
    EXPECT_EQ(message.rfind("sqlite3_command::prepare([select xxx", 0), 0u);

    const std::string exact(2047, 'a');
    EXPECT_EQ(std::string(database_error("%s", exact.c_str()).what()), exact);
    const std::string tooLong(2048, 'a');
    EXPECT_EQ(std::string(database_error("%s", tooLong.c_str()).what()), std::string(2044, 'a') + "...");
}

TEST_F(SqliteWrapperTest, OnlyTheFirstOfTwoStatementsRuns)
{
    sqlite3_command command(connection, "insert into t values (10, 'x'); insert into t values (11, 'y')");
    command.executenonquery();
    EXPECT_EQ(connection.executeint("select count(*) from t where a = 10"), 1);
    EXPECT_EQ(connection.executeint("select count(*) from t where a = 11"), 0);
}

TEST_F(SqliteWrapperTest, EmptyTextLeavesNoStatement)
{
    sqlite3_command command(connection, "  -- nothing here");
    EXPECT_EQ(MessageOf([&] { command.colcount(); }),
              "sqlite3_command::colcount(): statement has not been prepared");
    EXPECT_NE(MessageOf([&] { command.executenonquery(); }), "(nothing thrown)");
}

TEST_F(SqliteWrapperTest, ExecuteIntReadsACountButNotAMissingRow)
{
    EXPECT_EQ(connection.executeint("select count(*) from t where a > 100"), 0);
    EXPECT_EQ(MessageOf([&] { connection.executeint("select a from t where a > 100"); }), "nothing to read");
    sqlite3_command command(connection, "select a from t where a > 100");
    EXPECT_EQ(MessageOf([&] { command.executeint64(); }), "nothing to read");
    // A select that yields rows runs as a non-query without complaint.
    EXPECT_NO_THROW(connection.executenonquery("select * from t"));
}

TEST_F(SqliteWrapperTest, TheStatementResetsWhenTheLastCursorCloses)
{
    sqlite3_command command(connection, "select a from t order by a");
    sqlite3_cursor first = command.executecursor();
    sqlite3_cursor second = command.executecursor();
    ASSERT_TRUE(first.step());
    EXPECT_EQ(first.getint(0), 1);
    first.close();
    first.close();
    ASSERT_TRUE(second.step());
    EXPECT_EQ(second.getint(0), 2);
    second.close();
    sqlite3_cursor fresh = command.executecursor();
    ASSERT_TRUE(fresh.step());
    EXPECT_EQ(fresh.getint(0), 1);
}

TEST_F(SqliteWrapperTest, BindingsSurviveTheResetBetweenExecutions)
{
    sqlite3_command insert(connection, "insert into t values (?, ?)");
    for (int value = 20; value < 23; ++value)
    {
        insert.bind(1, value);
        insert.bind(2, std::string("v") + std::to_string(value));
        insert.executenonquery();
    }
    sqlite3_command count(connection, "select count(*) from t where a >= ?");
    count.bind(1, static_cast<std::int64_t>(20));
    EXPECT_EQ(count.executeint(), 3);
    EXPECT_EQ(count.executeint(), 3);
    EXPECT_EQ(connection.insertid(), 6);
    EXPECT_NE(MessageOf([&] { count.bind(5, 1); }), "(nothing thrown)");
}

TEST_F(SqliteWrapperTest, ColumnReadsCheckTheCursorAndTheIndex)
{
    sqlite3_command command(connection, "select a, b from t order by a desc");
    sqlite3_cursor cursor = command.executecursor();
    ASSERT_TRUE(cursor.step());
    EXPECT_TRUE(cursor.isnull(1));
    EXPECT_EQ(cursor.getstring(1), "");
    EXPECT_EQ(cursor.getcolname(1), "b");
    EXPECT_EQ(cursor.colcount(), 2);
    EXPECT_EQ(MessageOf([&] { cursor.getint(3); }), "sqlite3_cursor::getint(3): index out of range");
    EXPECT_EQ(MessageOf([&] { cursor.getint64(2); }), "sqlite3_cursor::getint64(2): index out of range");
    EXPECT_EQ(MessageOf([&] { cursor.isnull(2); }), "sqlite3_cursor::isnull(2): index out of range");
    cursor.close();
    EXPECT_EQ(MessageOf([&] { cursor.getstring(0); }), "sqlite3_cursor::string(0): reader is closed");
    EXPECT_EQ(MessageOf([&] { cursor.getcolname(0); }), "sqlite3_cursor::string(0): reader is closed");
    EXPECT_EQ(MessageOf([&] { cursor.step(); }), "sqlite3_cursor::step(): reader is closed");
    EXPECT_EQ(MessageOf([&] { cursor.colcount(); }), "sqlite3_cursor::colcount(): reader is closed");
}

TEST_F(SqliteWrapperTest, TextKeepsEmbeddedZeroBytes)
{
    sqlite3_command insert(connection, "insert into t values (7, ?)");
    insert.bind(1, std::string("a\0b", 3));
    insert.executenonquery();
    sqlite3_command select(connection, "select b from t where a = 7");
    sqlite3_cursor cursor = select.executecursor();
    ASSERT_TRUE(cursor.step());
    EXPECT_EQ(cursor.getstring(0), std::string("a\0b", 3));
}

TEST_F(SqliteWrapperTest, StepFailureCarriesTheRealError)
{
    connection.executenonquery("create table u (x integer unique)");
    connection.executenonquery("insert into u values (1)");
    sqlite3_command insert(connection, "insert into u values (1)");
    const std::string message = MessageOf([&] { insert.executenonquery(); });
    EXPECT_EQ(message,
              "sqlite3_connection[" + folder.File("wrapper.db") + "]: UNIQUE constraint failed: u.x");
}

TEST_F(SqliteWrapperTest, TransactionWithoutCommitRollsBack)
{
    vyr::test::StatementTrace trace(connection.db());
    {
        sqlite3_transaction transaction(connection);
        connection.executenonquery("insert into t values (40, 'gone')");
    }
    EXPECT_EQ(connection.executeint("select count(*) from t where a = 40"), 0);
    EXPECT_EQ(trace.Statements(),
              (std::vector<std::string>{"begin", "insert into t values (40, 'gone')", "rollback",
                                        "select count(*) from t where a = 40"}));

    trace.Clear();
    {
        sqlite3_transaction transaction(connection);
        connection.executenonquery("insert into t values (41, 'kept')");
        transaction.commit();
    }
    EXPECT_EQ(trace.Statements(),
              (std::vector<std::string>{"begin", "insert into t values (41, 'kept')", "commit"}));
    EXPECT_EQ(connection.executeint("select count(*) from t where a = 41"), 1);
}

TEST_F(SqliteWrapperTest, TransactionNotStartedIssuesNothing)
{
    vyr::test::StatementTrace trace(connection.db());
    {
        sqlite3_transaction transaction(connection, false);
    }
    EXPECT_TRUE(trace.Statements().empty());
}

TEST_F(SqliteWrapperTest, ClosingWithAnOpenCommandDoesNotLoseTheHandle)
{
    auto command = std::make_unique<sqlite3_command>(connection, "select a from t");
    EXPECT_NE(MessageOf([&] { connection.close(); }), "(nothing thrown)");
    EXPECT_EQ(connection.db(), nullptr);
    // The statement still finalizes; SQLite frees the handle with it.
    command.reset();
}
