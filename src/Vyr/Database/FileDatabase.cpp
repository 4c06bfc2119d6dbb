#include "Vyr/Database/FileDatabase.h"

#include "Vyr/Database/DataFolder.h"
#include "Vyr/Database/FileDatabaseSchema.h"
#include "Vyr/Database/SqlScript.h"
#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>

namespace vyr
{
namespace
{
const char* const kFileDatabaseInsertFile = "insert or ignore into vsb_file (name, description, type, filepath, volume) "
                                "values(:name, :description, :type, :filepath, :volume)";
const char* const kSetVolumeSize = "insert or replace into vsb_volume (name, byteSize) values(:name, :byteSize)";
const char* const kHasSearch = "select count(*) from sqlite_master where type='table' and name='vsb_search'";
const char* const kVersion = "select max(version) from vsb_version limit 1";
const char* const kSearchCopy = "insert into vsb_search (file_id, name, type, description, rating, tags, filepath, "
                                "volume) select file_id, name, type, description, rating, tags, filepath, volume "
                                "from vsb_search_string";
constexpr int kCurrentVersion = 3;

/** Thrown from between two files when the cancel check asks to stop; the volume's transaction rolls back. */
struct FileIndexCancelled
{
};

/** Set once the script has run through in this process; any thread may open a file index. */
std::atomic<bool> scriptRan{false};

/** Busy, locked and I/O failures say nothing about the file's content: such a file is never deleted. */
bool IsTransientFailure(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_IOERR ||
           primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_NOMEM;
}

void BindByName(sqlite3x::sqlite3_command& command, const char* name, const std::string& text)
{
    command.bind(sqlite3_bind_parameter_index(command.handle(), name), text);
}

void RunStatement(sqlite3x::sqlite3_connection& connection, const std::string& statement)
{
    try
    {
        connection.executenonquery(statement);
    }
    catch (const sqlite3x::database_error&)
    {
        std::cerr << "Failed: " << statement << std::endl;
        throw;
    }
}

std::string SearchTableStatement()
{
    for (const std::string& statement : SplitSqlScript(kFileDatabaseSchemaScript))
    {
        if (statement.find("virtual table ") != std::string::npos)
            return statement.substr(0, statement.find_last_not_of("; ") + 1);
    }
    return std::string();
}
} // namespace

std::string FileDatabase::GetDefaultPath()
{
    return (database::GetDataFolder() / (std::string(database::kProductName) + ".db")).string();
}

String FileDatabase::GetFileType(const String& extension)
{
    // Built once, thread-safely, on first use.
    static const std::map<std::string, const char*> kinds = {
        {".vyrp", "Instrument"},   {".tzrp", "Instrument"},         {".hvp", "Instrument"},
        {".nki", "Instrument"},    {".exs", "Instrument"},          {".rex", "Loop"},
        {".rx2", "Loop"},          {".caf", "Loop"},                {".snd", "Sound"},
        {".au", "Sound"},          {".flac", "Sound"},              {".sd2", "Sound"},
        {".sf", "Sound"},          {".mid", "MIDI"},                {".pzkit", "Pulsor Kit"},
        {".pzpk", "Pulsor Pattern+Kit"}, {".pzbank", "Pulsor Bank"}, {".pzp", "Pulsor Pattern"},
        {".vyrm", "Vantor Multi"}, {".hvm", "Halvane Multi"},       {".tzr", "Tessorin Multi"},
        {".trpro", "TremoraPro Multi"},
    };
    const auto found = kinds.find(extension.ToLower().ToStdString());
    return found == kinds.end() ? String("") : String(found->second);
}

FileDatabase::FileDatabase(const std::string& filePath, int busyTimeoutMs) : Database(filePath, busyTimeoutMs)
{
    CreateSchema();
}

FileDatabase::~FileDatabase()
{
    insertCommand.reset();
}

void FileDatabase::CreateSchema()
{
    bool hasSearch = false;
    int version = 0;
    bool readable = true;
    try
    {
        hasSearch = connection.executeint(kHasSearch) != 0;
        version = connection.executeint(kVersion);
    }
    catch (const sqlite3x::database_error& error)
    {
        if (IsTransientFailure(error.code()))
            throw;
        readable = false;
    }

    bool upgraded = false;
    if (readable && version == 2)
    {
        UpgradeFromVersionTwo();
        hasSearch = true;
        upgraded = true;
        version = kCurrentVersion;
    }
    if (!readable || version != kCurrentVersion)
    {
        // Not a file of ours in any usable version: start again empty.
        const std::string file = GetPath();
        Close();
        std::error_code error;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(file + suffix, error);
        Open(file);
        hasSearch = false;
    }
    // An upgraded file always gets the script: without it its version row would stay at 2 and the upgrade
    // would run again at every opening.
    if (upgraded || version != kCurrentVersion || !readable || !scriptRan.load())
        RunScript(hasSearch);
    PrepareInsert();
}

void FileDatabase::UpgradeFromVersionTwo()
{
    const std::string create = SearchTableStatement();
    sqlite3x::sqlite3_transaction transaction(connection);
    for (const std::string& statement : {std::string("drop table vsb_search"), create, std::string(kSearchCopy)})
        RunStatement(connection, statement);
    transaction.commit();
}

void FileDatabase::RunScript(bool hasSearch)
{
    try
    {
        sqlite3x::sqlite3_transaction transaction(connection);
        for (const std::string& statement : SplitSqlScript(kFileDatabaseSchemaScript))
        {
            if (hasSearch && statement.find("virtual table ") != std::string::npos)
                continue;
            RunStatement(connection, statement);
        }
        transaction.commit();
        scriptRan.store(true);
    }
    catch (const sqlite3x::database_error& error)
    {
        std::cerr << error.what() << std::endl;
    }
}

void FileDatabase::PrepareInsert()
{
    try
    {
        insertCommand = std::make_unique<sqlite3x::sqlite3_command>(connection, kFileDatabaseInsertFile);
    }
    catch (const sqlite3x::database_error& error)
    {
        insertCommand.reset();
        std::cerr << error.what() << std::endl;
    }
}

void FileDatabase::AddFile(const Path& file)
{
    try
    {
        const std::shared_ptr<Volume> volume = file.GetVolume();
        if (volume == nullptr)
            return;
        const String extension = file.GetExtension().ToLower();
        String kind;
        if (extension.IsNotEmpty() && extension != ".wav" && extension != ".aif" && extension != ".aiff")
            kind = GetFileType(extension);
        else if (const std::shared_ptr<SampleReader> reader = file.CreateSampleReader())
        {
            const SampleInfo info = reader->ReadInfo();
            if (!info.lupexChunk.empty() || info.HasMusicalLength())
                kind = "Loop";
            else
                kind = info.markers.empty() && info.zaviChunk.empty() ? "Sound" : "Loop";
        }
        else if (volume->GetKind() != Volume::KindNative)
            kind = "Instrument";
        // Without a prepared insert the schema never applied: there is nowhere to put the file.
        if (kind.IsEmpty() || insertCommand == nullptr)
            return;

        BindByName(*insertCommand, ":name", file.GetFileName().ToStdString());
        BindByName(*insertCommand, ":description", std::string());
        BindByName(*insertCommand, ":type", kind.ToStdString());
        BindByName(*insertCommand, ":filepath", file.ToString().ToStdString());
        BindByName(*insertCommand, ":volume",
                   volume->GetKind() == Volume::KindNative ? std::string() : volume->GetName().ToStdString());
        insertCommand->executenonquery();
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << std::endl;
        throw std::exception();
    }
}

void FileDatabase::IndexPath(const Path& path, double start, double range)
{
    if (!path.GetAttributes().isDirectory)
    {
        if (cancelCheck != nullptr && *cancelCheck && (*cancelCheck)())
            throw FileIndexCancelled{};
        if (!path.GetFileName().StartsWith("."))
            AddFile(path);
        return;
    }
    std::vector<Path> entries;
    path.List(entries);
    const double count = static_cast<double>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const double position = start + static_cast<double>(i) * range / count;
        if (IndexingProgress.HasSlots())
            IndexingProgress.Emit(position);
        IndexPath(entries[i], position, range / count);
    }
}

bool FileDatabase::IndexVolume(Volume& volume, const CancelCheck& cancel)
{
    struct CancelScope
    {
        FileDatabase& owner;
        ~CancelScope() { owner.cancelCheck = nullptr; }
    } scope{*this};
    cancelCheck = &cancel;

    const Path root = volume.GetRootPath();
    try
    {
        // One transaction for the whole volume, so that a cancel or a failure in the loop folder also takes
        // back the instrument folder's rows.
        sqlite3x::sqlite3_transaction transaction(connection);
        bool walked = false;
        for (const char* key : {"Instruments", "Loops"})
        {
            const String folder = volume.GetManifestValue("Sounds", key, String());
            if (folder.IsEmpty())
                continue;
            IndexPath(root.GetChild(Path(folder)), 0.0, 1.0);
            walked = true;
        }
        if (!walked)
            IndexPath(root, 0.0, 1.0);
        SetVolumeSize(volume);
        transaction.commit();
    }
    catch (const FileIndexCancelled&)
    {
        return false;
    }
    return true;
}

void FileDatabase::SetVolumeSize(Volume& volume)
{
    sqlite3x::sqlite3_command command(connection, kSetVolumeSize);
    BindByName(command, ":name", volume.GetName().ToStdString());
    command.bind(sqlite3_bind_parameter_index(command.handle(), ":byteSize"),
                 static_cast<std::int64_t>(volume.GetSize()));
    command.executenonquery();
}

FileModel::FileModel(Database* owner) : DatabaseModel(owner, "vsb_file")
{
    AddField(&name);
    AddField(&description);
    AddField(&rating);
    AddField(&filepath);
}

void FileModel::SetFavourite(bool favourite)
{
    rating.setValue(favourite ? 5 : 0);
    Save();
}

bool FileModel::IsFavourite() const
{
    return !rating.isNull() && rating.getValue() == 5;
}
} // namespace vyr
