#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/SqlBulkCache.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Connection.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/Database/TagsFile.h"
#include "Vyr/FileSystem/Volume.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyr
{
namespace
{
const char* const kSelectOldRatings = "select id, name, filepath, rating from vsb_file where volume = ?";
const char* const kWriteVersion = "insert or replace into vyr_volume_version (volume_id, byte_size, update_time) "
                                  "values(:volume_id, :byte_size, :update_time)";
const char* const kSelectFile = "select id from vyr_file where filepath = ?";
const char* const kCountFiles = "select count(*) from vyr_file";
const char* const kInsertFile =
    "insert or ignore into vyr_file (name, filepath, volume_id) values(:name, :filepath, :volume_id)";
const char* const kSelectTagType = "select id from vyr_tag_type where name = ?";
const char* const kInsertTagType = "insert or ignore into vyr_tag_type (name) values(?)";
const char* const kSelectTag = "select id from vyr_tag where name = ?";
const char* const kInsertTag = "insert or ignore into vyr_tag (name, tag_type_id) values(:name, :tag_type_id)";
const char* const kInsertHierarchy =
    "insert or ignore into vyr_tag_hierarchy (parent_id, child_id) values(:parent_id, :child_id)";
/** The link insert of one row; each further row of a statement adds kMoreFileTags. */
const char* const kInsertFileTags = "insert or ignore into vyr_file_tag (file_id, tag_id) values(?, ?)";
const char* const kMoreFileTags = ", (?, ?)";

const char* const kKindTagType = "kind";
const char* const kModeTagType = "mode";
const char* const kTypeTagType = "type";

/** The file name part of a path's text, as Path::GetFileName takes it, without building a String: the walk
    asks it of every entry of a bank. */
std::string_view IndexingFileName(std::string_view text)
{
    if (text.size() >= 2 && text.find('/') != std::string_view::npos)
        return text.substr(text.rfind('/') + 1);
    if (const size_t dollar = text.rfind('$'); dollar != std::string_view::npos)
        return text.substr(dollar + 1);
    return text;
}

/** The kind a file name's extension gives (see DatabaseV2::GetFileKind); decided false for a name without
    an extension, whose kind only a sample reader can tell. */
int FileKindByName(std::string_view name, bool& decided)
{
    static const std::map<std::string, int, std::less<>> kinds = {
        {".vyrp", 0}, {".tzrp", 0}, {".hvp", 0}, {".nki", 0},  {".exs", 0}, {".wav", 1}, {".aiff", 1},
        {".aif", 1},  {".snd", 1},  {".au", 1},  {".flac", 1}, {".sd2", 1}, {".sf", 1},
    };
    decided = true;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
    {
        decided = false;
        return -1;
    }
    const std::string_view extension = name.substr(dot);
    std::string lower;
    lower.reserve(extension.size());
    for (const char c : extension)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
        {
            // Beyond ASCII the case rules are the String's own.
            lower = String(std::string(extension)).ToLower().ToStdString();
            break;
        }
        lower.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte));
    }
    const auto found = kinds.find(lower);
    return found == kinds.end() ? -1 : found->second;
}

/** Binds a text without copying it into a std::string first; an empty view binds empty text, never null. */
void BindIndexingText(sqlite3x::sqlite3_command& command, int index, std::string_view text)
{
    command.bind(index, text.empty() ? "" : text.data(), static_cast<int>(text.size()));
}

/** Thrown from between two files when the cancel check asks to stop; the transaction then rolls back. */
struct IndexingCancelled
{
};

void CheckCancel(const DatabaseV2::CancelCheck& cancel)
{
    if (cancel && cancel())
        throw IndexingCancelled{};
}

/** Runs a select of one id; false for no row and, as a miss, for a database error. */
bool SelectId(sqlite3x::sqlite3_command& command, const std::string& text, std::int64_t& id)
{
    try
    {
        command.bind(1, text);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        if (!cursor.step())
            return false;
        id = cursor.getint64(0);
        return true;
    }
    catch (const sqlite3x::database_error&)
    {
        return false;
    }
}

/** The id of the row an "insert or ignore" just wrote; when it was ignored (a row of that key exists after
    all), the existing row's id. */
std::int64_t InsertedId(sqlite3x::sqlite3_connection& connection, sqlite3x::sqlite3_command& select,
                        std::string_view key)
{
    if (connection.changes() == 1)
        return connection.insertid();
    std::int64_t id = -1;
    const std::string text(key);
    if (!SelectId(select, text, id))
        throw sqlite3x::database_error("cannot find the row of %s", text.c_str());
    return id;
}

/** What the tags file gives: the presets by path, and whether it was read at all. */
struct TagsDocument
{
    std::map<std::string, std::set<DatabaseV2::TagEntry>> presets;
    bool read = false;
};

/** Every node of the document, depth first in document order, each after its parent (the root's parent is
    -1). The type comes as a TagsJsonType number: the reader compares it for every node, a bank has hundreds
    of thousands. */
const char* const kTagsFileTree = "select id, coalesce(parent, -1), case type when 'object' then 1 "
                                  "when 'array' then 2 when 'text' then 3 when 'integer' then 4 "
                                  "when 'real' then 5 when 'null' then 6 else 0 end, key, atom from json_tree(?)";

/** The numbers kTagsFileTree gives for json_tree's types; true and false are Other. */
enum TagsJsonType
{
    kTagsJsonOther = 0,
    kTagsJsonObject = 1,
    kTagsJsonArray = 2,
    kTagsJsonText = 3,
    kTagsJsonInteger = 4,
    kTagsJsonReal = 5,
    kTagsJsonNull = 6,
};

/** One property of "presets" as the document gives it, before paths are checked and merged. */
struct TagsFilePreset
{
    std::string name;
    std::vector<DatabaseV2::TagEntry> characters;
    std::vector<DatabaseV2::TagEntry> types;
    bool typesNotList = false;
};

/** Reads the rows of kTagsFileTree into the presets the way a reader of whole objects would: of keys given
    twice the last value wins, "characters" come before "types", and an element that is an object, a
    boolean or null names nothing. Rows below what a tags file uses are passed over. A row's columns are
    read only as far as its place needs: each read is a call into SQLite. */
class TagsFileTreeReader
{
  public:
    bool rootIsObject = false;
    bool presetsIsObject = false;
    /** A deque: presetIndex views the names in place. */
    std::deque<TagsFilePreset> presets;

    void Read(sqlite3x::sqlite3_cursor& cursor)
    {
        while (cursor.step())
        {
            const std::int64_t parent = cursor.getint64(1);
            const int type = cursor.getint(2);
            if (parent < 0)
            {
                rootId = cursor.getint64(0);
                rootIsObject = type == kTagsJsonObject;
                continue;
            }
            if (parent == rootId)
                StartTopLevel(cursor, type);
            else if (parent == presetsId)
                StartPreset(cursor, type);
            else if (parent == presetId)
                StartList(cursor, type);
            else if (parent == charactersId)
                AddCharacter(cursor, type);
            else if (parent == typesId)
                AddType(cursor, type);
            else if (parent == pairId)
                AddPairElement(cursor, type);
        }
        FinishPair();
    }

  private:
    static constexpr std::int64_t kNone = -1;
    std::int64_t rootId = kNone;
    std::int64_t presetsId = kNone;
    std::int64_t presetId = kNone;
    std::int64_t charactersId = kNone;
    std::int64_t typesId = kNone;
    std::int64_t pairId = kNone;
    int pairCount = 0;
    bool pairUsable[2] = {false, false};
    std::string pairText[2];
    std::unordered_map<std::string_view, size_t> presetIndex;
    size_t current = 0;

    /** The text of a string or number element; false for anything else. */
    static bool ElementText(sqlite3x::sqlite3_cursor& cursor, int type, std::string& text)
    {
        switch (type)
        {
        case kTagsJsonText:
            text = cursor.getview(4);
            return true;
        case kTagsJsonInteger:
            text = std::to_string(cursor.getint64(4));
            return true;
        case kTagsJsonReal:
            text = database::JsonRealText(cursor.getdouble(4));
            return true;
        default:
            return false;
        }
    }

    void StartTopLevel(sqlite3x::sqlite3_cursor& cursor, int type)
    {
        FinishPair();
        if (!rootIsObject || cursor.getview(3) != "presets")
            return;
        presetIndex.clear();
        presets.clear();
        presetsIsObject = type == kTagsJsonObject;
        presetsId = presetsIsObject ? cursor.getint64(0) : kNone;
        presetId = charactersId = typesId = kNone;
    }

    void StartPreset(sqlite3x::sqlite3_cursor& cursor, int type)
    {
        FinishPair();
        // Stored first, so that the index can view the name in place; a name given before gives it back.
        presets.push_back(TagsFilePreset{std::string(cursor.getview(3)), {}, {}, false});
        const auto [found, added] = presetIndex.try_emplace(presets.back().name, presets.size() - 1);
        current = found->second;
        if (!added)
        {
            presets.pop_back();
            TagsFilePreset& preset = presets[current];
            preset.characters.clear();
            preset.types.clear();
            preset.typesNotList = false;
        }
        presetId = type == kTagsJsonObject ? cursor.getint64(0) : kNone;
        charactersId = typesId = kNone;
    }

    void StartList(sqlite3x::sqlite3_cursor& cursor, int type)
    {
        FinishPair();
        const std::string_view key = cursor.getview(3);
        TagsFilePreset& preset = presets[current];
        if (key == "characters")
        {
            preset.characters.clear();
            charactersId = type == kTagsJsonArray ? cursor.getint64(0) : kNone;
        }
        else if (key == "types")
        {
            preset.types.clear();
            preset.typesNotList = type != kTagsJsonArray && type != kTagsJsonNull;
            typesId = type == kTagsJsonArray ? cursor.getint64(0) : kNone;
        }
    }

    void AddCharacter(sqlite3x::sqlite3_cursor& cursor, int type)
    {
        std::string name;
        if (ElementText(cursor, type, name))
            presets[current].characters.push_back(DatabaseV2::TagEntry{kModeTagType, std::move(name), {}});
    }

    void AddType(sqlite3x::sqlite3_cursor& cursor, int type)
    {
        FinishPair();
        std::string name;
        if (ElementText(cursor, type, name))
            presets[current].types.push_back(DatabaseV2::TagEntry{kTypeTagType, std::move(name), {}});
        else if (type == kTagsJsonArray)
        {
            pairId = cursor.getint64(0);
            pairCount = 0;
        }
    }

    void AddPairElement(sqlite3x::sqlite3_cursor& cursor, int type)
    {
        if (pairCount < 2)
            pairUsable[pairCount] = ElementText(cursor, type, pairText[pairCount]);
        ++pairCount;
    }

    /** A list element [name] or [parent, name, ...] is complete once a row outside it comes. */
    void FinishPair()
    {
        if (pairId == kNone)
            return;
        pairId = kNone;
        std::vector<DatabaseV2::TagEntry>& types = presets[current].types;
        if (pairCount == 1 && pairUsable[0])
            types.push_back(DatabaseV2::TagEntry{kTypeTagType, pairText[0], {}});
        else if (pairCount >= 2 && pairUsable[0] && pairUsable[1])
            types.push_back(DatabaseV2::TagEntry{kTypeTagType, pairText[1], pairText[0]});
    }
};

TagsDocument ReadTagsDocument(sqlite3x::sqlite3_connection& connection, const Path& tagsPath,
                              const std::string& text, const Path& root)
{
    TagsDocument document;
    if (tagsPath.IsEmpty())
        return document;
    TagsFileTreeReader reader;
    if (!text.empty())
    {
        try
        {
            sqlite3x::sqlite3_command tree(connection, kTagsFileTree);
            tree.bind(1, text);
            sqlite3x::sqlite3_cursor cursor = tree.executecursor();
            reader.Read(cursor);
        }
        catch (const sqlite3x::database_error& error)
        {
            std::cerr << "Tags file skipped: " << tagsPath.ToString().CStr() << ": " << error.what()
                      << std::endl;
            return document;
        }
    }
    if (!reader.rootIsObject)
    {
        std::cerr << "Tags file skipped: " << tagsPath.ToString().CStr() << " is not a readable JSON object"
                  << std::endl;
        return document;
    }
    if (!reader.presetsIsObject)
    {
        std::cerr << "Tags file skipped: " << tagsPath.ToString().CStr() << " lists no \"presets\"" << std::endl;
        return document;
    }
    document.read = true;
    const std::string rootPrefix = root.IsEmpty() ? std::string() : root.ToString().ToStdString() + "/";
    for (TagsFilePreset& preset : reader.presets)
    {
        const Path path{String(preset.name)};
        // The names are outside input: a path that leaves the bank is never stored nor opened.
        if (!database::IsPathTextInsideVolume(path.ToString().View(), rootPrefix))
        {
            std::cerr << "Tags file entry skipped (outside the bank): " << path.ToString().CStr() << std::endl;
            continue;
        }
        if (preset.typesNotList)
            std::cerr << "Tags file entry " << path.ToString().CStr() << ": \"types\" is not a list" << std::endl;
        if (preset.characters.empty() && preset.types.empty())
            continue;
        std::set<DatabaseV2::TagEntry>& target = document.presets[std::string(path.ToString().View())];
        for (std::vector<DatabaseV2::TagEntry>* list : {&preset.characters, &preset.types})
        {
            for (DatabaseV2::TagEntry& entry : *list)
                target.insert(std::move(entry));
        }
    }
    return document;
}
} // namespace

struct DatabaseV2::IndexStatements
{
    explicit IndexStatements(sqlite3x::sqlite3_connection& connection)
        : insertFile(connection, kInsertFile), selectFile(connection, kSelectFile),
          selectTagType(connection, kSelectTagType), insertTagType(connection, kInsertTagType),
          selectTag(connection, kSelectTag), insertTag(connection, kInsertTag),
          insertHierarchy(connection, kInsertHierarchy)
    {
    }

    sqlite3x::sqlite3_command insertFile;
    sqlite3x::sqlite3_command selectFile;
    sqlite3x::sqlite3_command selectTagType;
    sqlite3x::sqlite3_command insertTagType;
    sqlite3x::sqlite3_command selectTag;
    sqlite3x::sqlite3_command insertTag;
    sqlite3x::sqlite3_command insertHierarchy;
    std::int64_t kindTagIds[2] = {-1, -1};
    /** Tag type and tag ids met so far in this call, by name: a bank names the same few tags thousands of
        times, and only this call writes to the library meanwhile. */
    std::unordered_map<std::string, std::int64_t> tagTypes;
    std::unordered_map<std::string, std::int64_t> tags;

    /** Links a file to a tag. The links are written in the order given, several rows per statement (a
        statement's own cost per row outweighed the row's): FlushLinks writes what is still held. */
    void AddLink(sqlite3x::sqlite3_connection& connection, std::int64_t fileId, std::int64_t tagId)
    {
        pendingLinks[pendingCount++] = {fileId, tagId};
        if (pendingCount == kLinkRowsPerStatement)
            FlushLinks(connection);
    }

    void FlushLinks(sqlite3x::sqlite3_connection& connection)
    {
        if (pendingCount == 0)
            return;
        const size_t rows = pendingCount;
        pendingCount = 0;
        std::unique_ptr<sqlite3x::sqlite3_command>& command = linkRows[rows - 1];
        if (command == nullptr)
        {
            std::string sql = kInsertFileTags;
            for (size_t row = 1; row < rows; ++row)
                sql += kMoreFileTags;
            command = std::make_unique<sqlite3x::sqlite3_command>(connection, sql);
        }
        for (size_t row = 0; row < rows; ++row)
        {
            command->bind(static_cast<int>(2 * row + 1), pendingLinks[row].first);
            command->bind(static_cast<int>(2 * row + 2), pendingLinks[row].second);
        }
        command->executenonquery();
    }

    static constexpr size_t kLinkRowsPerStatement = 8;
    std::pair<std::int64_t, std::int64_t> pendingLinks[kLinkRowsPerStatement];
    size_t pendingCount = 0;
    std::unique_ptr<sqlite3x::sqlite3_command> linkRows[kLinkRowsPerStatement];
};

bool DatabaseV2::TagEntry::operator<(const TagEntry& other) const
{
    // Compares name + tagType + parent byte by byte without building the two texts: a bank's tags file
    // sorts hundreds of thousands of entries.
    const std::string_view mine[3] = {name, tagType, parent};
    const std::string_view theirs[3] = {other.name, other.tagType, other.parent};
    size_t i = 0;
    size_t j = 0;
    size_t atMine = 0;
    size_t atTheirs = 0;
    while (true)
    {
        while (i < 3 && atMine == mine[i].size())
        {
            ++i;
            atMine = 0;
        }
        while (j < 3 && atTheirs == theirs[j].size())
        {
            ++j;
            atTheirs = 0;
        }
        if (i == 3 || j == 3)
            return i == 3 && j != 3;
        const auto a = static_cast<unsigned char>(mine[i][atMine]);
        const auto b = static_cast<unsigned char>(theirs[j][atTheirs]);
        if (a != b)
            return a < b;
        ++atMine;
        ++atTheirs;
    }
}

int DatabaseV2::GetFileKind(const Path& path)
{
    bool decided = false;
    const int kind = FileKindByName(IndexingFileName(path.ToString().View()), decided);
    if (decided)
        return kind;
    return path.CreateSampleReader() != nullptr ? 1 : -1;
}

std::int64_t DatabaseV2::ReadTagsTimestamp(const Path& path)
{
    if (path.IsEmpty())
        return 0;
    try
    {
        // The JSON functions need a connection, not a database.
        sqlite3x::sqlite3_connection scratch(":memory:");
        return database::ReadTagsFile(scratch, path, nullptr);
    }
    catch (const sqlite3x::database_error& error)
    {
        std::cerr << "Tags file not read: " << error.what() << std::endl;
        return 0;
    }
}

std::vector<DatabaseV2::Document> DatabaseV2::ReadOldRatings(const std::string& volumeName)
{
    std::vector<Document> kept;
    const std::filesystem::path file = FileDatabase::GetDefaultPath();
    std::error_code exists;
    if (!std::filesystem::is_regular_file(file, exists))
        return kept;
    try
    {
        sqlite3x::sqlite3_connection older(file.string());
        sqlite3x::sqlite3_command select(older, kSelectOldRatings);
        select.bind(1, volumeName);
        sqlite3x::sqlite3_cursor cursor = select.executecursor();
        while (cursor.step())
        {
            const int rating = cursor.getint(3);
            if (rating > 0)
                kept.push_back(Document{cursor.getint64(0), cursor.getstring(1), cursor.getstring(2), rating});
        }
    }
    catch (const sqlite3x::database_error& error)
    {
        std::cerr << error.what() << std::endl;
    }
    return kept;
}

bool DatabaseV2::IndexVolume(vyr::Volume& volume, const ProgressCallback& progress, const CancelCheck& cancel)
{
    const std::string volumeName = volume.GetName().ToStdString();
    const Path root = volume.GetRootPath();
    CopyBankPictures(volume);

    sqlite3x::sqlite3_transaction transaction(connection);
    if (heldBulkCache == nullptr)
        heldBulkCache = std::make_unique<SqlBulkCache>(connection);
    try
    {
        std::vector<Document> kept;
        if (const std::optional<Volume> known = FindVolume(volumeName))
        {
            kept = GetRatedDocuments(*known);
            RemoveVolume(*known);
        }
        else
            kept = ReadOldRatings(volumeName);

        std::int64_t stamp = 0;
        std::string tagsText;
        const Path tagsPath = ChooseTagsFile(volume, stamp, &tagsText);
        const TagsDocument tags = ReadTagsDocument(connection, tagsPath, tagsText, root);
        tagsText = std::string();

        // A bank as large as what the library holds besides it is written faster into bare tables, its
        // search indexes built afterwards in one sorted pass; a small bank added to a large library is not.
        bool rebuildIndexes = !tags.presets.empty();
        if (rebuildIndexes)
        {
            sqlite3x::sqlite3_command count(connection, kCountFiles);
            rebuildIndexes = static_cast<std::int64_t>(tags.presets.size()) >= count.executeint64();
        }
        if (rebuildIndexes)
            DropSearchIndexes();

        const Volume row = AddVolume(volumeName);
        if (row.id < 0)
            throw sqlite3x::database_error("cannot add the volume %s", volumeName.c_str());
        {
            sqlite3x::sqlite3_command writeVersion(connection, kWriteVersion);
            writeVersion.bind(1, row.id);
            writeVersion.bind(2, static_cast<std::int64_t>(volume.GetSize()));
            writeVersion.bind(3, stamp);
            writeVersion.executenonquery();
        }

        IndexStatements statements(connection);
        statements.insertFile.bind(3, row.id);
        const char* const kindNames[2] = {"Instrument", "Sound"};
        for (int kind = 0; kind < 2; ++kind)
        {
            const Tag tag = AddTag(kindNames[kind], kKindTagType, std::string());
            if (tag.id < 0)
                throw sqlite3x::database_error("cannot add the kind tag %s", kindNames[kind]);
            statements.kindTagIds[kind] = tag.id;
        }

        if (tags.read)
            WriteTagsPhase(tags.presets, root, statements, progress, cancel);

        for (const char* key : {"Instruments", "Loops"})
        {
            const String folder = volume.GetManifestValue("Sounds", key, String());
            if (folder.IsNotEmpty())
                IndexFolder(root.GetChild(Path(folder)), root, statements, progress, cancel, 0.0, 1.0, tags.read);
        }
        statements.FlushLinks(connection);

        if (rebuildIndexes)
            CreateSearchIndexes();
        for (const Document& record : kept)
        {
            if (std::optional<Document> document = FindDocument(record.filepath))
                document->SetRating(*this, record.rating);
        }
    }
    catch (const IndexingCancelled&)
    {
        return false;
    }
    transaction.commit();
    return true;
}

void DatabaseV2::WriteTagsPhase(const CollectedPresets& presets, const Path&, IndexStatements& statements,
                                const ProgressCallback& progress, const CancelCheck& cancel)
{
    auto tagTypeId = [&](const std::string& typeName)
    {
        if (const auto found = statements.tagTypes.find(typeName); found != statements.tagTypes.end())
            return found->second;
        std::int64_t id = -1;
        if (!SelectId(statements.selectTagType, typeName, id))
        {
            statements.insertTagType.bind(1, typeName);
            statements.insertTagType.executenonquery();
            id = InsertedId(connection, statements.selectTagType, typeName);
        }
        statements.tagTypes.emplace(typeName, id);
        return id;
    };
    auto insertTag = [&](const std::string& name, std::int64_t typeId)
    {
        statements.insertTag.bind(1, name);
        statements.insertTag.bind(2, typeId);
        statements.insertTag.executenonquery();
        const std::int64_t id = InsertedId(connection, statements.selectTag, name);
        statements.tags.emplace(name, id);
        return id;
    };
    auto findTag = [&](const std::string& name, std::int64_t& id)
    {
        if (const auto found = statements.tags.find(name); found != statements.tags.end())
        {
            id = found->second;
            return true;
        }
        if (!SelectId(statements.selectTag, name, id))
            return false;
        statements.tags.emplace(name, id);
        return true;
    };
    std::int64_t fileId = -1;
    auto linkFile = [&](std::int64_t tagId) { statements.AddLink(connection, fileId, tagId); };

    for (const auto& [pathText, entries] : presets)
    {
        CheckCancel(cancel);
        const std::string_view name = IndexingFileName(pathText);
        // The volume's rows were just removed, so its paths are new: inserting first saves a lookup per
        // preset, and an ignored insert still finds the row that holds the path.
        BindIndexingText(statements.insertFile, 1, name);
        statements.insertFile.bind(2, pathText);
        statements.insertFile.executenonquery();
        fileId = InsertedId(connection, statements.selectFile, pathText);

        for (const TagEntry& entry : entries)
        {
            std::int64_t parentId = -1;
            if (!entry.parent.empty() && !findTag(entry.parent, parentId))
                parentId = insertTag(entry.parent, tagTypeId(entry.tagType));
            std::int64_t tagId = -1;
            if (!findTag(entry.name, tagId))
            {
                tagId = insertTag(entry.name, tagTypeId(entry.tagType));
                if (!entry.parent.empty())
                {
                    statements.insertHierarchy.bind(1, parentId);
                    statements.insertHierarchy.bind(2, tagId);
                    statements.insertHierarchy.executenonquery();
                }
            }
            linkFile(tagId);
            if (!entry.parent.empty())
                linkFile(parentId);
        }
        bool decided = false;
        int kind = FileKindByName(name, decided);
        if (!decided)
            kind = GetFileKind(Path{String(pathText)});
        if (kind == 0 || kind == 1)
            linkFile(statements.kindTagIds[kind]);
    }
    statements.FlushLinks(connection);
    progress(1.0);
}

void DatabaseV2::IndexFolder(const Path& path, const Path& root, IndexStatements& statements,
                             const ProgressCallback& progress, const CancelCheck& cancel, double start, double span,
                             bool soundsOnly)
{
    if (!path.GetAttributes().isDirectory)
    {
        IndexFile(path, statements, cancel, soundsOnly);
        return;
    }
    // The listing brings each entry's kind: asking every entry for its attributes again would look each
    // one up by its path, and a bank holds tens of thousands.
    std::vector<ListedPath> entries;
    path.ListWithKinds(entries);
    const double count = static_cast<double>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const double position = start + static_cast<double>(i) * span / count;
        progress(position);
        if (entries[i].isDirectory)
            IndexFolder(entries[i].path, root, statements, progress, cancel, position, span / count,
                        soundsOnly);
        else
            IndexFile(entries[i].path, statements, cancel, soundsOnly);
    }
}

void DatabaseV2::IndexFile(const Path& path, IndexStatements& statements, const CancelCheck& cancel,
                           bool soundsOnly)
{
    CheckCancel(cancel);
    const std::string_view pathText = path.ToString().View();
    const std::string_view name = IndexingFileName(pathText);
    if (!name.empty() && name.front() == '.')
        return;
    bool decided = false;
    int kind = FileKindByName(name, decided);
    if (!decided)
        kind = path.CreateSampleReader() != nullptr ? 1 : -1;
    if (kind < 0 || (soundsOnly && kind != 1))
        return;
    BindIndexingText(statements.insertFile, 1, name);
    BindIndexingText(statements.insertFile, 2, pathText);
    statements.insertFile.executenonquery();
    const std::int64_t fileId = InsertedId(connection, statements.selectFile, pathText);
    statements.AddLink(connection, fileId, statements.kindTagIds[kind]);
}
} // namespace vyr
