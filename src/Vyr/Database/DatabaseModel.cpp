/*
 * Turns the fields of a row model into SQL statements and runs them. Each Make function prepares
 * two texts, one with literals for reports and one to be run, and collects what must be bound in
 * the order of the question marks. Save, Load and Remove hand the result to PrepareAndBind on the
 * database's connection. The null mark of the key steers the flow: Save inserts while it is null
 * and updates otherwise, and a Load without a match or a successful Remove sets it back to null.
 */
#include "Vyr/Database/DatabaseModel.h"

#include "Vyr/Database/Database.h"
#include "Vyr/Database/DatabaseCondition.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"

#include <iostream>
#include <utility>

namespace vyr
{
namespace
{
const char* const kListSeparator = ", ";

void ReportFailure(const std::string& statement, const sqlite3x::database_error& error)
{
    std::cerr << "Failed: " << statement << std::endl;
    std::cerr << error.what() << std::endl;
}

/** A value's place in the statement that runs: "null" stays a literal, anything else is a parameter. */
std::string Placeholder(const DatabaseField& field)
{
    return field.isNull() ? "null" : "?";
}
} // namespace

DatabaseModel::DatabaseModel(Database* owner, std::string tableName)
    : database(owner), table(std::move(tableName))
{
    fields.push_back(&id);
}

DatabaseModel::~DatabaseModel() = default;

void DatabaseModel::AddField(DatabaseField* field)
{
    // Only the pointer is stored and nothing here deletes it, so the field must live as long as
    // the model is used. Its place in the list is its column position in INSERT and SELECT, behind
    // the key.
    fields.push_back(field);
}

// Writes every field, whatever its modified mark. For table t with a new key, a text field name
// holding it's and a null field size, the literal form ends in (id, name, size) VALUES (null,
// 'it''s', null), the parameter form in VALUES (null, ?, null), and boundFields holds name alone.
DatabaseModel::Statement DatabaseModel::MakeInsert() const
{
    Statement statement;
    std::string names;
    std::string literals;
    std::string placeholders;
    for (std::size_t index = 0; index < fields.size(); ++index)
    {
        const DatabaseField& field = *fields[index];
        if (index > 0)
        {
            names += kListSeparator;
            literals += kListSeparator;
            placeholders += kListSeparator;
        }
        names += field.getName();
        literals += field.toSql(true);
        placeholders += Placeholder(field);
        // A null field has no question mark in the text; listing it here would shift every later
        // value by one parameter.
        if (!field.isNull())
            statement.boundFields.push_back(&field);
    }
    const std::string head = "INSERT INTO " + table + "(" + names + ") VALUES (";
    statement.literalText = head + literals + ")";
    statement.parameterText = head + placeholders + ")";
    return statement;
}

DatabaseModel::Statement DatabaseModel::MakeUpdate() const
{
    Statement statement;
    std::string literals;
    std::string placeholders;
    for (const DatabaseField* field : fields)
    {
        // Skipping unmodified columns also means that a change another connection made to them
        // since the load is not overwritten.
        if (field->isPrimaryKey() || !field->isModified())
            continue;
        // The test is on the text and not on a position, because skipped fields would otherwise
        // leave a comma at the front.
        if (!literals.empty())
        {
            literals += kListSeparator;
            placeholders += kListSeparator;
        }
        literals += field->getName() + " = " + field->toSql(true);
        placeholders += field->getName() + " = " + Placeholder(*field);
        if (!field->isNull())
            statement.boundFields.push_back(field);
    }
    // An empty SET list would be a syntax error, so Save gets a statement that changes nothing.
    // This return comes before the key is read, so a null key doesn't throw here.
    if (literals.empty())
    {
        statement.literalText = statement.parameterText = "SELECT 1";
        return statement;
    }
    const std::string where = " WHERE id = " + std::to_string(id.getValue());
    statement.literalText = "UPDATE " + table + " SET " + literals + where;
    statement.parameterText = "UPDATE " + table + " SET " + placeholders + where;
    return statement;
}

DatabaseModel::Statement DatabaseModel::MakeSelect(const DatabaseCondition& condition) const
{
    std::string names;
    for (std::size_t index = 0; index < fields.size(); ++index)
    {
        if (index > 0)
            names += kListSeparator;
        names += fields[index]->getName();
    }
    Statement statement;
    const std::string head = "SELECT " + names + " FROM " + table + " WHERE ";
    statement.literalText = head + condition.ToString();
    statement.parameterText = head + condition.GetParameterText();
    // boundFields stays empty for a SELECT, so the first value of the condition becomes parameter
    // 1.
    statement.boundTexts = condition.GetValues();
    return statement;
}

DatabaseModel::Statement DatabaseModel::MakeDelete() const
{
    Statement statement;
    statement.literalText = statement.parameterText =
        "DELETE FROM " + table + " WHERE id = " + std::to_string(id.getValue());
    return statement;
}

std::string DatabaseModel::Insert() const
{
    return MakeInsert().literalText;
}

std::string DatabaseModel::Update() const
{
    return MakeUpdate().literalText;
}

std::string DatabaseModel::Select(const DatabaseCondition& condition) const
{
    return MakeSelect(condition).literalText;
}

std::string DatabaseModel::Delete() const
{
    return MakeDelete().literalText;
}

namespace
{
// A template because Statement is private to DatabaseModel: a free function can't name that type,
// but it can deduce it from the argument.
template <typename StatementType>
void PrepareAndBind(sqlite3x::sqlite3_command& command, const StatementType& statement)
{
    command.prepare(statement.parameterText.c_str(), static_cast<int>(statement.parameterText.size()));
    // SQLite numbers parameters from 1. The Make functions fill at most one of the two lists,
    // fields for INSERT and UPDATE or texts for SELECT, so one running index serves both.
    int index = 1;
    for (const DatabaseField* field : statement.boundFields)
        field->bindValue(command, index++);
    for (const std::string& text : statement.boundTexts)
        command.bind(index++, text);
}
} // namespace

void DatabaseModel::Save()
{
    sqlite3x::sqlite3_connection& connection = database->connection;
    if (id.isNull())
    {
        const Statement statement = MakeInsert();
        sqlite3x::sqlite3_transaction transaction(connection);
        std::int64_t rowId = 0;
        try
        {
            sqlite3x::sqlite3_command command(connection);
            PrepareAndBind(command, statement);
            command.executenonquery();
            // The connection reports the rowid of its latest insert, so it is fetched before
            // anything else runs there.
            rowId = connection.insertid();
        }
        catch (const sqlite3x::database_error& error)
        {
            ReportFailure(statement.literalText, error);
            throw sqlite3x::database_error(error);
        }
        transaction.commit();
        // The key is set only after the commit. If the commit throws, the key is still null and
        // another Save inserts again instead of updating a row that was never stored.
        id.setValue(rowId);
    }
    else
    {
        const Statement statement = MakeUpdate();
        try
        {
            sqlite3x::sqlite3_command command(connection);
            PrepareAndBind(command, statement);
            command.executenonquery();
        }
        catch (const sqlite3x::database_error& error)
        {
            ReportFailure(statement.literalText, error);
            throw sqlite3x::database_error(error);
        }
    }
    // Reached only when the statement succeeded. After an insert this also clears the mark that
    // setValue has just put on the key.
    for (DatabaseField* field : fields)
        field->setModified(false);
}

bool DatabaseModel::Load(const DatabaseCondition& condition)
{
    const Statement statement = MakeSelect(condition);
    try
    {
        sqlite3x::sqlite3_command command(database->connection);
        PrepareAndBind(command, statement);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        // Only the first row is used. Without a match the key alone changes, and the other fields
        // keep their old values and marks.
        if (cursor.step())
        {
            for (DatabaseField* field : fields)
                field->read(cursor);
        }
        else
            id.setNull();
    }
    catch (const sqlite3x::database_error& error)
    {
        ReportFailure(statement.literalText, error);
        throw sqlite3x::database_error(error);
    }
    // The key is in the field list too, so reading a row has filled it from the id column; its
    // null mark is therefore enough to tell whether a row was found.
    return !id.isNull();
}

void DatabaseModel::Remove()
{
    const Statement statement = MakeDelete();
    try
    {
        sqlite3x::sqlite3_command command(database->connection);
        PrepareAndBind(command, statement);
        command.executenonquery();
    }
    catch (const sqlite3x::database_error& error)
    {
        ReportFailure(statement.literalText, error);
        throw sqlite3x::database_error(error);
    }
    // The other fields keep their values, so a Save after this inserts them as a new row. When the
    // DELETE fails, this line isn't reached and the key still names the row.
    id.setNull();
}
} // namespace vyr
