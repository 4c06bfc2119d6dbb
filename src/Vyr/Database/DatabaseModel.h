#pragma once

#include "Vyr/Database/DatabaseField.h"

#include <string>
#include <vector>

namespace vyr
{
class Database;
class DatabaseCondition;

/** Maps one row of one table (integer key column "id") to an object: the derived model declares its fields
    (AddField, in column order) and the model builds the INSERT, UPDATE, SELECT and DELETE texts of the row
    and runs them on its database's connection.

    The texts write each value as an SQL literal; they are what Insert, Update, Select and Delete return
    and what a failure reports. The statements actually run carry the same text with a "?" for each value
    and the values bound, so a value never becomes SQL.

    Threads: one thread at a time, the one that uses the database's connection. */
class DatabaseModel
{
  public:
    DatabaseModel(Database* database, std::string table);
    virtual ~DatabaseModel();

    DatabaseModel(const DatabaseModel&) = delete;
    DatabaseModel& operator=(const DatabaseModel&) = delete;

    /** "INSERT INTO <table>(<names>) VALUES (<values>)", the key included (NULL for a new row). */
    virtual std::string Insert() const;
    /** "UPDATE <table> SET <modified fields> WHERE id = <key>"; "SELECT 1" when nothing is modified. */
    virtual std::string Update() const;
    /** "SELECT <names> FROM <table> WHERE <condition>". */
    virtual std::string Select(const DatabaseCondition& condition) const;
    /** "DELETE FROM <table> WHERE id = <key>". */
    virtual std::string Delete() const;
    /** Inserts a new row (in a transaction; the key becomes its rowid) or updates a stored one, then clears
        every modified mark. A database error is written to the standard error stream with the statement
        and rethrown; the marks and the key then stay as they were. */
    virtual void Save();
    /** Deletes the row and sets the key NULL; a NULL key throws DbNullCastException before anything runs. */
    virtual void Remove();

    /** Reads the first row that matches; true when one was found (else the key becomes NULL). */
    bool Load(const DatabaseCondition& condition);

    const PrimaryKeyField& GetId() const noexcept { return id; }

  protected:
    void AddField(DatabaseField* field);

    PrimaryKeyField id;
    Database* database;
    std::string table;
    std::vector<DatabaseField*> fields;

  private:
    struct Statement
    {
        std::string literalText;
        std::string parameterText;
        std::vector<const DatabaseField*> boundFields;
        std::vector<std::string> boundTexts;
    };

    Statement MakeInsert() const;
    Statement MakeUpdate() const;
    Statement MakeSelect(const DatabaseCondition& condition) const;
    Statement MakeDelete() const;
};
} // namespace vyr
