#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/SqlSavepoint.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <iostream>

namespace vyr
{
namespace
{
const char* const kFindTag = "select id, tag_type_id from vyr_tag where name = ?";
const char* const kFindTagId = "select id from vyr_tag where name = ?";
const char* const kFindTagType = "select id from vyr_tag_type where name = ?";
const char* const kAddTagType = "insert or ignore into vyr_tag_type (name) values(?)";
const char* const kAddTag = "insert or ignore into vyr_tag (name, tag_type_id) values(:name, :tag_type_id)";
const char* const kAddTagLink =
    "insert or ignore into vyr_tag_hierarchy (parent_id, child_id) values(:parent_id, :child_id)";
const char* const kGetRootTags = "select id, name from vyr_tag where id not in (select child_id from "
                                 "vyr_tag_hierarchy) and tag_type_id = ? ORDER BY name";
const char* const kGetChildTags =
    "select id, name, tag_type_id from vyr_tag as t inner join vyr_tag_hierarchy "
    "as th on th.child_id = t.id where th.parent_id = ? ORDER BY name";

void DatabaseV2TagsReport(const sqlite3x::database_error& error)
{
    std::cerr << error.what() << std::endl;
}
} // namespace

DatabaseV2::Lookup DatabaseV2::LookupId(const char* sql, const std::string& name, std::int64_t& id)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, sql);
        command.bind(1, name);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        if (!cursor.step())
            return Lookup::Missing;
        id = cursor.getint64(0);
        return Lookup::Found;
    }
    catch (const sqlite3x::database_error&)
    {
        return Lookup::Failed;
    }
}

std::int64_t DatabaseV2::InsertOrFind(const char* insertSql, const char* findSql, const std::string& name,
                                      std::int64_t secondValue, bool hasSecondValue)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, insertSql);
        command.bind(1, name);
        if (hasSecondValue)
            command.bind(2, secondValue);
        command.executenonquery();
        // An ignored insert leaves the last rowid of some other row: take it only when this insert added
        // the row.
        if (connection.changes() == 1)
            return connection.insertid();
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2TagsReport(error);
        return -1;
    }
    std::int64_t id = -1;
    return LookupId(findSql, name, id) == Lookup::Found ? id : -1;
}

DatabaseV2::Lookup DatabaseV2::LookupTag(const std::string& name, Tag& tag)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, kFindTag);
        command.bind(1, name);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        if (!cursor.step())
            return Lookup::Missing;
        tag = Tag{cursor.getint64(0), cursor.getint64(1), name};
        return Lookup::Found;
    }
    catch (const sqlite3x::database_error&)
    {
        return Lookup::Failed;
    }
}

std::optional<DatabaseV2::Tag> DatabaseV2::FindTag(const std::string& name)
{
    Tag tag;
    if (LookupTag(name, tag) != Lookup::Found)
        return std::nullopt;
    return tag;
}

std::optional<DatabaseV2::TagType> DatabaseV2::FindTagType(const std::string& name)
{
    std::int64_t id = -1;
    if (LookupId(kFindTagType, name, id) != Lookup::Found)
        return std::nullopt;
    return TagType{id, name};
}

DatabaseV2::TagType DatabaseV2::AddTagType(const std::string& name)
{
    std::int64_t id = -1;
    switch (LookupId(kFindTagType, name, id))
    {
    case Lookup::Found:
        return TagType{id, name};
    case Lookup::Failed:
        return TagType{};
    case Lookup::Missing:
        break;
    }
    id = InsertOrFind(kAddTagType, kFindTagType, name, 0, false);
    return id < 0 ? TagType{} : TagType{id, name};
}

DatabaseV2::Tag DatabaseV2::AddTag(const std::string& name, const std::string& tagTypeName,
                                   const std::string& parentName)
{
    Tag existing;
    switch (LookupTag(name, existing))
    {
    case Lookup::Found:
        return existing;
    case Lookup::Failed:
        return Tag{};
    case Lookup::Missing:
        break;
    }

    try
    {
        // The tag, its type, its parent and the link arrive together or not at all.
        SqlSavepoint savepoint(connection);
        const TagType type = AddTagType(tagTypeName);
        if (type.id < 0)
            return Tag{};
        const std::int64_t id = InsertOrFind(kAddTag, kFindTagId, name, type.id, true);
        if (id < 0)
            return Tag{};
        if (!parentName.empty())
        {
            const Tag parent = AddTag(parentName, tagTypeName, std::string());
            if (parent.id < 0)
                return Tag{};
            sqlite3x::sqlite3_command link(connection, kAddTagLink);
            link.bind(1, parent.id);
            link.bind(2, id);
            link.executenonquery();
        }
        savepoint.Release();
        return Tag{id, type.id, name};
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2TagsReport(error);
        return Tag{};
    }
}

std::vector<DatabaseV2::Tag> DatabaseV2::GetRootTags(std::int64_t tagTypeId)
{
    std::vector<Tag> tags;
    try
    {
        sqlite3x::sqlite3_command command(connection, kGetRootTags);
        command.bind(1, tagTypeId);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
            tags.push_back(Tag{cursor.getint64(0), tagTypeId, cursor.getstring(1)});
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2TagsReport(error);
    }
    return tags;
}

std::vector<DatabaseV2::Tag> DatabaseV2::GetChildTags(const Tag& tag)
{
    std::vector<Tag> tags;
    try
    {
        sqlite3x::sqlite3_command command(connection, kGetChildTags);
        command.bind(1, tag.id);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
            tags.push_back(Tag{cursor.getint64(0), cursor.getint64(2), cursor.getstring(1)});
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2TagsReport(error);
    }
    return tags;
}
} // namespace vyr
