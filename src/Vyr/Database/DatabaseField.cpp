/*
 * Holds the typed values that a row model reads from a result row, prints as SQL literals or binds
 * to a statement. Reading goes through read, which finds the column by name, settles the null mark
 * and leaves the conversion to the readValue of the concrete type. The null and modified marks
 * live in the base class, apart from the value, so a field that turns null still stores its last
 * value. bindValue doesn't look at the null mark, so a caller has to test isNull first.
 */
#include "Vyr/Database/DatabaseField.h"

#include "Vyr/Database/DatabaseExceptions.h"
#include "Vyr/Database/SqlText.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <cstring>
#include <utility>

namespace vyr
{
namespace
{
std::string QuotedText(const std::string& text, bool escape)
{
    return "'" + (escape ? EscapeSqlText(text) : text) + "'";
}

// c_str gives a zero-terminated view of the text, so the copy stops at the first zero byte: the
// bytes a, b, 0, c become the text ab.
std::string TextUpToZero(const std::string& text)
{
    return std::string(text.c_str());
}
} // namespace

// ---- DatabaseField -------------------------------------------------------------------------------------

DatabaseField::DatabaseField(std::string columnName) : name(std::move(columnName)) {}

DatabaseField::~DatabaseField() = default;

void DatabaseField::setNull()
{
    // A field that is already null keeps its modified mark, so a repeated call doesn't put an
    // unchanged NULL into the next UPDATE.
    if (null)
        return;
    null = true;
    modified = true;
}

void DatabaseField::MarkSet() noexcept
{
    if (null)
    {
        null = false;
        modified = true;
    }
}

int DatabaseField::findField(sqlite3x::sqlite3_cursor& cursor) const
{
    const int count = cursor.colcount();
    for (int column = 0; column < count; ++column)
        if (cursor.getcolname(column) == name)
            return column;
    throw sqlite3x::database_error("Field not found in DatabaseField::findField");
}

void DatabaseField::read(sqlite3x::sqlite3_cursor& cursor)
{
    const int column = findField(cursor);
    // The null test comes first, so readValue is spared NULL columns and the stored value stays
    // untouched under the null mark.
    if (cursor.isnull(column))
        null = true;
    else
    {
        null = false;
        readValue(cursor, column);
    }
    // Reached only when readValue didn't throw. The field now matches the row, so
    // DatabaseModel::Save leaves it out of an UPDATE until it changes again.
    modified = false;
}

// ---- IntField ------------------------------------------------------------------------------------------

IntField::IntField(std::string columnName, std::int32_t initialValue)
    : DatabaseField(std::move(columnName)), value(initialValue)
{
}

std::string IntField::toSql(bool) const
{
    return null ? "null" : std::to_string(value);
}

// The null check is the one in getValue, so a null field throws here, while toSql tests the mark
// itself and writes null.
std::string IntField::toString() const
{
    return std::to_string(getValue());
}

void IntField::readValue(sqlite3x::sqlite3_cursor& cursor, int column)
{
    value = cursor.getint(column);
}

void IntField::bindValue(sqlite3x::sqlite3_command& command, int index) const
{
    command.bind(index, static_cast<int>(value));
}

void IntField::setValue(std::int32_t newValue)
{
    // The null mark must be handled apart from the comparison below. A field that held 5, became
    // null and gets 5 again finds an equal stored value, and only MarkSet records the change from
    // NULL to 5.
    MarkSet();
    if (newValue != value)
    {
        value = newValue;
        modified = true;
    }
}

std::int32_t IntField::getValue() const
{
    if (null)
        throw DbNullCastException();
    return value;
}

// ---- TextField -----------------------------------------------------------------------------------------

TextField::TextField(std::string columnName, std::string initialText)
    : DatabaseField(std::move(columnName)), value(std::move(initialText))
{
}

std::string TextField::toSql(bool escape) const
{
    return null ? "null" : QuotedText(value, escape);
}

std::string TextField::toString() const
{
    if (null)
        throw DbNullCastException();
    return value;
}

void TextField::readValue(sqlite3x::sqlite3_cursor& cursor, int column)
{
    value = TextUpToZero(cursor.getstring(column));
}

void TextField::bindValue(sqlite3x::sqlite3_command& command, int index) const
{
    command.bind(index, value);
}

// ---- StringField ---------------------------------------------------------------------------------------

StringField::StringField(std::string columnName, std::string initialText, std::int32_t maximum)
    : DatabaseField(std::move(columnName)), value(std::move(initialText)), maximumLength(maximum)
{
    if (!Fits(value))
        throw DbStringTooLongException();
}

bool StringField::Fits(const std::string& text) const noexcept
{
    // size counts bytes, not characters: with a limit of 4, three letters of two UTF-8 bytes each
    // make 6 bytes and are refused. A limit of 0 accepts only the empty text.
    return maximumLength < 0 || text.size() <= static_cast<std::size_t>(maximumLength);
}

std::string StringField::toSql(bool escape) const
{
    return null ? "null" : QuotedText(value, escape);
}

std::string StringField::toString() const
{
    if (null)
        throw DbNullCastException();
    return value;
}

void StringField::readValue(sqlite3x::sqlite3_cursor& cursor, int column)
{
    std::string text = TextUpToZero(cursor.getstring(column));
    // The check works on a local copy before the member is assigned, which is what keeps the old
    // value when it throws. Bytes behind a zero byte are already cut off and don't count.
    if (!Fits(text))
        throw DbStringTooLongException();
    value = std::move(text);
}

void StringField::bindValue(sqlite3x::sqlite3_command& command, int index) const
{
    command.bind(index, value);
}

// ---- PrimaryKeyField -----------------------------------------------------------------------------------

PrimaryKeyField::PrimaryKeyField() : DatabaseField("id")
{
    // Replaces the base class defaults of not null and modified. DatabaseModel::Save takes a null
    // key as the sign that it has to insert.
    null = true;
    modified = false;
}

std::string PrimaryKeyField::toSql(bool) const
{
    return null ? "null" : std::to_string(value);
}

std::string PrimaryKeyField::toString() const
{
    return std::to_string(getValue());
}

void PrimaryKeyField::readValue(sqlite3x::sqlite3_cursor& cursor, int column)
{
    value = cursor.getint64(column);
}

void PrimaryKeyField::bindValue(sqlite3x::sqlite3_command& command, int index) const
{
    command.bind(index, value);
}

void PrimaryKeyField::setValue(std::int64_t newValue)
{
    // A fresh key stores 0 under its null mark, so setting it to 0 is noticed here and not by the
    // comparison.
    MarkSet();
    if (newValue != value)
    {
        value = newValue;
        modified = true;
    }
}

std::int64_t PrimaryKeyField::getValue() const
{
    if (null)
        throw DbNullCastException();
    return value;
}
} // namespace vyr
