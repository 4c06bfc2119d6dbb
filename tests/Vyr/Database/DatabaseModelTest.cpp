#include "Vyr/Database/DatabaseModel.h"
#include "Vyr/Database/Database.h"
#include "Vyr/Database/DatabaseCondition.h"
#include "Vyr/Database/DatabaseExceptions.h"
#include "Vyr/Database/SqlText.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using vyr::DatabaseCondition;

/** A model over a table with a bounded name and a rating, as the file index's model is built. */
class RatedItem : public vyr::DatabaseModel
{
  public:
    explicit RatedItem(vyr::Database* database)
        : vyr::DatabaseModel(database, "items"), name("name", "", 16), rating("rating", 0)
    {
        AddField(&name);
        AddField(&rating);
    }

    vyr::StringField name;
    vyr::IntField rating;
};

class DatabaseModelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        database.connection.executenonquery(
            "create table items (id integer primary key autoincrement, name varchar(16), rating integer)");
    }

    vyr::test::DatabaseScratchFolder folder;
    vyr::Database database{folder.File("model.db")};
};

DatabaseCondition NameIs(const std::string& value)
{
    return DatabaseCondition::Equals(DatabaseCondition("name", false), DatabaseCondition(value));
}
} // namespace

TEST(DatabaseCondition, QuotesValuesAndKeepsNames)
{
    EXPECT_EQ(
        DatabaseCondition::Equals(DatabaseCondition("filepath", false), DatabaseCondition("a'b")).ToString(),
        "(filepath = 'a''b')");
    EXPECT_EQ(DatabaseCondition::Quote(""), "''");
    EXPECT_EQ(DatabaseCondition::Quote("'"), "''''");
    EXPECT_EQ(DatabaseCondition::Quote("Ä''x"), "'Ä''''x'");
    EXPECT_EQ(DatabaseCondition(" file path ", false).ToString(), " file path ");
    EXPECT_EQ(DatabaseCondition("v", true).ToString(), "'v'");
    EXPECT_EQ(vyr::EscapeSqlText("it's"), "it''s");
}

TEST_F(DatabaseModelTest, StatementTextsAreExact)
{
    RatedItem item(&database);
    EXPECT_EQ(item.Insert(), "INSERT INTO items(id, name, rating) VALUES (null, '', 0)");
    EXPECT_EQ(item.Select(NameIs("a'b")), "SELECT id, name, rating FROM items WHERE (name = 'a''b')");
    EXPECT_THROW(item.Delete(), vyr::DbNullCastException);

    item.Save();
    ASSERT_FALSE(item.GetId().isNull());
    EXPECT_EQ(item.GetId().getValue(), 1);
    EXPECT_EQ(item.Update(), "SELECT 1");
    EXPECT_NO_THROW(item.Save());
    EXPECT_EQ(item.Delete(), "DELETE FROM items WHERE id = 1");

    item.rating.setValue(5);
    EXPECT_EQ(item.Update(), "UPDATE items SET rating = 5 WHERE id = 1");
}

TEST_F(DatabaseModelTest, LoadedRowUpdatesOnlyWhatChanged)
{
    database.connection.executenonquery("insert into items (name, rating) values ('lead', 3)");
    RatedItem item(&database);
    ASSERT_TRUE(item.Load(NameIs("lead")));
    EXPECT_EQ(item.name.toString(), "lead");
    EXPECT_EQ(item.rating.getValue(), 3);
    item.rating.setValue(3);
    EXPECT_EQ(item.Update(), "SELECT 1");
    item.rating.setValue(5);
    EXPECT_EQ(item.Update(), "UPDATE items SET rating = 5 WHERE id = 1");
    item.Save();
    EXPECT_EQ(database.connection.executeint("select rating from items where id = 1"), 5);
    EXPECT_FALSE(item.rating.isModified());
}

TEST_F(DatabaseModelTest, LoadThatFindsNothingMakesTheNextSaveInsert)
{
    database.connection.executenonquery("insert into items (name, rating) values ('lead', 3)");
    RatedItem item(&database);
    ASSERT_TRUE(item.Load(NameIs("lead")));
    EXPECT_FALSE(item.Load(NameIs("pad")));
    EXPECT_TRUE(item.GetId().isNull());
    item.Save();
    EXPECT_EQ(database.connection.executeint("select count(*) from items"), 2);
}

TEST_F(DatabaseModelTest, QuotesInValuesStayValues)
{
    database.connection.executenonquery("insert into items (name, rating) values ('it''s', 4)");
    database.connection.executenonquery("insert into items (name, rating) values ('other', 1)");
    RatedItem item(&database);
    ASSERT_TRUE(item.Load(NameIs("it's")));
    EXPECT_EQ(item.rating.getValue(), 4);
    // A value built to end the literal early matches nothing instead of every row.
    EXPECT_FALSE(item.Load(NameIs("x' or '1'='1")));
    EXPECT_FALSE(item.Load(NameIs(std::string("other\0' or 1=1 --", 17))));
}

TEST_F(DatabaseModelTest, RemoveDeletesTheRowAndClearsTheKey)
{
    RatedItem item(&database);
    EXPECT_THROW(item.Remove(), vyr::DbNullCastException);
    item.Save();
    item.Remove();
    EXPECT_TRUE(item.GetId().isNull());
    EXPECT_EQ(database.connection.executeint("select count(*) from items"), 0);
}

TEST_F(DatabaseModelTest, TheKeyIsTheRowidBeyond32Bits)
{
    database.connection.executenonquery("insert into items (id, name, rating) values (5000000000, 'far', 1)");
    RatedItem item(&database);
    item.Save();
    EXPECT_EQ(item.GetId().getValue(), 5000000001LL);
    item.rating.setValue(2);
    item.Save();
    EXPECT_EQ(database.connection.executeint("select rating from items where id = 5000000001"), 2);
    EXPECT_EQ(database.connection.executeint("select rating from items where id = 5000000000"), 1);
    item.Remove();
    EXPECT_EQ(database.connection.executeint("select count(*) from items where id = 5000000000"), 1);
}

TEST_F(DatabaseModelTest, FailedSaveReportsAndKeepsTheRowNew)
{
    database.connection.executenonquery("drop table items");
    RatedItem item(&database);
    testing::internal::CaptureStderr();
    EXPECT_THROW(item.Save(), sqlite3x::database_error);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.rfind("Failed: INSERT INTO items(id, name, rating) VALUES (null, '', 0)\n", 0), 0u)
        << report;
    EXPECT_TRUE(item.GetId().isNull());
    EXPECT_TRUE(item.rating.isModified());
}

TEST_F(DatabaseModelTest, NullColumnsAndBoundedTexts)
{
    database.connection.executenonquery("insert into items (name, rating) values ('n', NULL)");
    database.connection.executenonquery(
        "insert into items (name, rating) values ('this name is far too long', 1)");
    RatedItem item(&database);
    ASSERT_TRUE(item.Load(NameIs("n")));
    EXPECT_TRUE(item.rating.isNull());
    EXPECT_EQ(item.rating.toSql(true), "null");
    EXPECT_THROW(item.rating.getValue(), vyr::DbNullCastException);
    EXPECT_THROW(item.rating.toString(), vyr::DbNullCastException);

    EXPECT_THROW(item.Load(NameIs("this name is far too long")), vyr::DbStringTooLongException);
    EXPECT_EQ(item.name.toString(), "n");
    EXPECT_THROW(vyr::StringField("name", std::string(17, 'x'), 16), vyr::DbStringTooLongException);
    EXPECT_NO_THROW(vyr::StringField("name", std::string(100, 'x'), -1));
    try
    {
        throw vyr::DbStringTooLongException();
    }
    catch (const vyr::DbValidationException& error)
    {
        EXPECT_STREQ(error.what(), "Validation exception: String too long to fit in DB field.");
    }
}

TEST(DatabaseField, MarksFollowTheRules)
{
    vyr::IntField field("rating", 0);
    EXPECT_TRUE(field.isModified());
    field.setModified(false);
    field.setValue(0);
    EXPECT_FALSE(field.isModified());
    field.setNull();
    EXPECT_TRUE(field.isNull());
    EXPECT_TRUE(field.isModified());
    field.setModified(false);
    field.setNull();
    EXPECT_FALSE(field.isModified());
    field.setValue(0);
    EXPECT_FALSE(field.isNull());
    EXPECT_TRUE(field.isModified());

    vyr::TextField text("name", "'");
    EXPECT_EQ(text.toSql(true), "''''");
    EXPECT_EQ(text.toSql(false), "'''");
    vyr::PrimaryKeyField key;
    EXPECT_TRUE(key.isNull());
    EXPECT_FALSE(key.isModified());
    EXPECT_TRUE(key.isPrimaryKey());
    EXPECT_EQ(key.toSql(true), "null");
}
