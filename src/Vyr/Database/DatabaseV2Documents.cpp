#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <iostream>

namespace vyr
{
namespace
{
const char* const kGetRatedDocuments =
    "select f.id, f.name, f.filepath, fr.rating from vyr_file as f inner join "
    "vyr_file_rating as fr on fr.file_id = f.id and f.volume_id = ?";
const char* const kSetRating = "insert or replace into vyr_file_rating (file_id, rating) values(?, ?)";
const char* const kClearRating = "DELETE FROM vyr_file_rating where file_id = ?";
const char* const kAddDocumentTag =
    "insert or ignore into vyr_file_tag (file_id, tag_id) values(:file_id, :tag_id)";
const char* const kRemoveDocumentTag = "delete from vyr_file_tag where file_id = ? and tag_id = ?";
const char* const kRefreshSearchRow =
    "update vyr_search set tags = (select tags from vyr_search_string where "
    "vyr_search_string.file_id=?) where vyr_search.file_id=?";
const char* const kFindDocument =
    "select id, name, rating from vyr_file as f LEFT JOIN vyr_file_rating as fr ON "
    "f.id = fr.file_id where filepath = ?";
const char* const kGetDocumentTags =
    "select id, tag_type_id, name from vyr_tag as t inner join vyr_file_tag as "
    "ft on ft.tag_id = t.id where ft.file_id = ?";

void Report(const sqlite3x::database_error& error)
{
    std::cerr << error.what() << std::endl;
}

/** The link statement, then the document's full-text row; a failed link skips the refresh. */
void ChangeDocumentTag(sqlite3x::sqlite3_connection& connection, const char* linkSql, std::int64_t documentId,
                       std::int64_t tagId)
{
    try
    {
        sqlite3x::sqlite3_command link(connection, linkSql);
        link.bind(1, documentId);
        link.bind(2, tagId);
        link.executenonquery();

        sqlite3x::sqlite3_command refresh(connection, kRefreshSearchRow);
        refresh.bind(1, documentId);
        refresh.bind(2, documentId);
        refresh.executenonquery();
    }
    catch (const sqlite3x::database_error& error)
    {
        Report(error);
    }
}
} // namespace

std::optional<DatabaseV2::Document> DatabaseV2::FindDocument(const std::string& filepath)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, kFindDocument);
        command.bind(1, filepath);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        if (!cursor.step())
            return std::nullopt;
        return Document{cursor.getint64(0), cursor.getstring(1), filepath, cursor.getint(2)};
    }
    catch (const sqlite3x::database_error& error)
    {
        Report(error);
        return std::nullopt;
    }
}

std::vector<DatabaseV2::Document> DatabaseV2::GetRatedDocuments(const Volume& volume)
{
    std::vector<Document> documents;
    try
    {
        sqlite3x::sqlite3_command command(connection, kGetRatedDocuments);
        command.bind(1, volume.id);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
            documents.push_back(
                Document{cursor.getint64(0), cursor.getstring(1), cursor.getstring(2), cursor.getint(3)});
    }
    catch (const sqlite3x::database_error& error)
    {
        Report(error);
    }
    return documents;
}

void DatabaseV2::Document::SetRating(DatabaseV2& database, std::int32_t newRating)
{
    rating = newRating;
    try
    {
        if (newRating < 1)
        {
            sqlite3x::sqlite3_command command(database.connection, kClearRating);
            command.bind(1, id);
            command.executenonquery();
        }
        else
        {
            sqlite3x::sqlite3_command command(database.connection, kSetRating);
            command.bind(1, id);
            command.bind(2, static_cast<int>(newRating));
            command.executenonquery();
        }
    }
    catch (const sqlite3x::database_error& error)
    {
        Report(error);
    }
}

void DatabaseV2::Document::AddTag(DatabaseV2& database, const Tag& tag) const
{
    ChangeDocumentTag(database.connection, kAddDocumentTag, id, tag.id);
}

void DatabaseV2::Document::RemoveTag(DatabaseV2& database, const Tag& tag) const
{
    ChangeDocumentTag(database.connection, kRemoveDocumentTag, id, tag.id);
}

std::vector<DatabaseV2::Tag> DatabaseV2::Document::GetTags(DatabaseV2& database) const
{
    std::vector<Tag> tags;
    try
    {
        sqlite3x::sqlite3_command command(database.connection, kGetDocumentTags);
        command.bind(1, id);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
            tags.push_back(Tag{cursor.getint64(0), cursor.getint64(1), cursor.getstring(2)});
    }
    catch (const sqlite3x::database_error& error)
    {
        Report(error);
    }
    return tags;
}
} // namespace vyr
