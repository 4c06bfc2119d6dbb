#pragma once

#include <cstdint>
#include <string>

namespace sqlite3x
{
class sqlite3_command;
class sqlite3_cursor;
} // namespace sqlite3x

namespace vyr
{
/** One typed column value of a row model: a column name, a value, a null mark and a modified mark. A new
    field is not null and modified. Threads: the model's user. */
class DatabaseField
{
  public:
    explicit DatabaseField(std::string columnName);
    virtual ~DatabaseField();

    /** The value as an SQL literal ("null" when null); texts are quoted, their quotes doubled when escape
        is set. */
    virtual std::string toSql(bool escape) const = 0;
    /** The value as plain text; throws DbNullCastException when null. */
    virtual std::string toString() const = 0;
    virtual bool isPrimaryKey() const { return false; }
    /** Takes the value of a non-NULL result column. */
    virtual void readValue(sqlite3x::sqlite3_cursor& cursor, int column) = 0;
    /** Binds the (non-NULL) value to a statement parameter. */
    virtual void bindValue(sqlite3x::sqlite3_command& command, int index) const = 0;

    std::string getName() const { return name; }
    bool isNull() const noexcept { return null; }
    /** A non-null field becomes null and modified; a null one stays as it is. */
    void setNull();
    bool isModified() const noexcept { return modified; }
    void setModified(bool value) noexcept { modified = value; }

    /** The first result column whose name equals this field's name; "Field not found in
        DatabaseField::findField" (sqlite3x::database_error) when none does. */
    int findField(sqlite3x::sqlite3_cursor& cursor) const;
    /** Reads the field's column of the current row: NULL sets the null mark and keeps the value; the
        modified mark is cleared. */
    void read(sqlite3x::sqlite3_cursor& cursor);

  protected:
    /** Marks a change: a null field becomes not null and modified. */
    void MarkSet() noexcept;

    std::string name;
    bool null = false;
    bool modified = true;
};

/** A 32-bit integer column. */
class IntField : public DatabaseField
{
  public:
    IntField(std::string columnName, std::int32_t initialValue);

    std::string toSql(bool escape) const override;
    std::string toString() const override;
    void readValue(sqlite3x::sqlite3_cursor& cursor, int column) override;
    void bindValue(sqlite3x::sqlite3_command& command, int index) const override;
    /** A null field becomes not null and modified; a different value is stored and marks the field. */
    virtual void setValue(std::int32_t newValue);

    /** Throws DbNullCastException when null. */
    std::int32_t getValue() const;

  private:
    std::int32_t value;
};

/** An unbounded text column. */
class TextField : public DatabaseField
{
  public:
    TextField(std::string columnName, std::string initialText);

    std::string toSql(bool escape) const override;
    std::string toString() const override;
    /** The column's text up to its first zero byte. */
    void readValue(sqlite3x::sqlite3_cursor& cursor, int column) override;
    void bindValue(sqlite3x::sqlite3_command& command, int index) const override;

  private:
    std::string value;
};

/** A text column with an upper bound in bytes (a negative bound rejects nothing). */
class StringField : public DatabaseField
{
  public:
    /** Throws DbStringTooLongException when the initial text is too long. */
    StringField(std::string columnName, std::string initialText, std::int32_t maximumLength);

    std::string toSql(bool escape) const override;
    std::string toString() const override;
    /** The column's text up to its first zero byte; too long a text throws DbStringTooLongException and
        keeps the previous value. */
    void readValue(sqlite3x::sqlite3_cursor& cursor, int column) override;
    void bindValue(sqlite3x::sqlite3_command& command, int index) const override;

  private:
    bool Fits(const std::string& text) const noexcept;

    std::string value;
    std::int32_t maximumLength;
};

/** The key column "id". A fresh key is NULL and not modified: the row is not yet in its table. The key holds
    64 bits so that it always equals the row's rowid, by which Update and Delete address the row. */
class PrimaryKeyField : public DatabaseField
{
  public:
    PrimaryKeyField();

    std::string toSql(bool escape) const override;
    std::string toString() const override;
    bool isPrimaryKey() const override { return true; }
    void readValue(sqlite3x::sqlite3_cursor& cursor, int column) override;
    void bindValue(sqlite3x::sqlite3_command& command, int index) const override;
    /** The rules of IntField::setValue. */
    virtual void setValue(std::int64_t newValue);

    /** Throws DbNullCastException when null. */
    std::int64_t getValue() const;

  private:
    std::int64_t value = 0;
};
} // namespace vyr
