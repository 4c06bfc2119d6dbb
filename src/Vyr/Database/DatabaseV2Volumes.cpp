#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/Sqlite/DatabaseError.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"

#include <iostream>

namespace vyr
{
namespace
{
const char* const kAddVolume = "insert or ignore into vyr_volume (name) values(?)";
const char* const kFindVolume = "select id from vyr_volume where name = ?";
const char* const kRemoveVolume = "delete from vyr_volume where id = ?";
const char* const kGetVolumes = "select id, name from vyr_volume ORDER BY name COLLATE NOCASE";
const char* const kGetVolumeByteSize = "select byte_size from vyr_volume_version where volume_id = ?";
const char* const kGetVolumeUpdateTime = "select update_time from vyr_volume_version where volume_id = ?";

void DatabaseV2VolumesReport(const sqlite3x::database_error& error)
{
    std::cerr << error.what() << std::endl;
}
} // namespace

DatabaseV2::Volume DatabaseV2::AddVolume(const std::string& name)
{
    std::int64_t id = -1;
    switch (LookupId(kFindVolume, name, id))
    {
    case Lookup::Found:
        return Volume{id, name};
    case Lookup::Failed:
        return Volume{};
    case Lookup::Missing:
        break;
    }
    id = InsertOrFind(kAddVolume, kFindVolume, name, 0, false);
    return id < 0 ? Volume{} : Volume{id, name};
}

std::optional<DatabaseV2::Volume> DatabaseV2::FindVolume(const std::string& name)
{
    std::int64_t id = -1;
    if (LookupId(kFindVolume, name, id) != Lookup::Found)
        return std::nullopt;
    return Volume{id, name};
}

void DatabaseV2::RemoveVolume(const Volume& volume)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, kRemoveVolume);
        command.bind(1, volume.id);
        command.executenonquery();
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2VolumesReport(error);
    }
}

std::vector<DatabaseV2::Volume> DatabaseV2::GetVolumes()
{
    std::vector<Volume> volumes;
    GetVolumes(volumes);
    return volumes;
}

void DatabaseV2::GetVolumes(std::vector<Volume>& volumes)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, kGetVolumes);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        while (cursor.step())
            volumes.push_back(Volume{cursor.getint64(0), cursor.getstring(1)});
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2VolumesReport(error);
    }
}

namespace
{
std::int64_t ReadVolumeValue(sqlite3x::sqlite3_connection& connection, const char* sql, std::int64_t volumeId,
                             std::int64_t failure)
{
    try
    {
        sqlite3x::sqlite3_command command(connection, sql);
        command.bind(1, volumeId);
        sqlite3x::sqlite3_cursor cursor = command.executecursor();
        return cursor.step() ? cursor.getint64(0) : failure;
    }
    catch (const sqlite3x::database_error& error)
    {
        DatabaseV2VolumesReport(error);
        return failure;
    }
}
} // namespace

std::int64_t DatabaseV2::GetVolumeByteSize(const Volume& volume)
{
    return ReadVolumeValue(connection, kGetVolumeByteSize, volume.id, -1);
}

std::int64_t DatabaseV2::GetVolumeUpdateTime(const Volume& volume)
{
    return ReadVolumeValue(connection, kGetVolumeUpdateTime, volume.id, 0);
}
} // namespace vyr
