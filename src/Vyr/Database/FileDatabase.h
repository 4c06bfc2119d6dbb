#pragma once

#include "Vyr/Database/Database.h"
#include "Vyr/Database/DatabaseField.h"
#include "Vyr/Database/DatabaseModel.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <functional>
#include <memory>
#include <string>

namespace sqlite3x
{
class sqlite3_command;
}

namespace vyr
{
class Volume;

/** The older sound index ("Tessorin.db"): one row per preset, instrument, loop, sound or MIDI file of the
    indexed volumes with a kind, a description, a rating and free tags, and a full-text table kept current by
    triggers. The file browser's search views read and edit it; the shell's indexing thread fills it. A file
    of schema version 2 is upgraded, any other content replaced.

    Threads: one object per thread, any thread but the audio thread (the indexing thread owns one, the file
    browser another). IndexingProgress is emitted on the indexing thread. */
class FileDatabase : public Database
{
  public:
    /** "Tessorin.db" in the product's data folder (created when missing). */
    static std::string GetDefaultPath();
    /** The kind text of a lower-cased extension (dot included); empty when it has none. Threads: any. */
    static String GetFileType(const String& extension);

    /** Opens and brings the schema up to date; a failing upgrade of a version-2 file throws
        sqlite3x::database_error. */
    explicit FileDatabase(const std::string& path, int busyTimeoutMs = database::kMessageThreadBusyTimeoutMs);
    ~FileDatabase() override;

    using CancelCheck = std::function<bool()>;

    /** Walks the manifest's instrument and loop folders, else the whole volume, and records the volume's
        size, all in one transaction. False when cancel (asked between files) stopped it; a failing file
        throws. Either way nothing of the walk stays. */
    bool IndexVolume(Volume& volume, const CancelCheck& cancel = {});
    void IndexPath(const Path& path, double start, double range);
    /** Classifies and inserts one file ("insert or ignore": a known path stays as it is); skipped without a
        prepared insert (the schema did not apply). Throws std::exception when it cannot be inserted. */
    void AddFile(const Path& file);
    void SetVolumeSize(Volume& volume);

    /** Whether the insert statement is ready (the schema applied). */
    bool CanInsert() const noexcept { return insertCommand != nullptr; }

    SignalN<dummy_mutex, double> IndexingProgress;

  private:
    void CreateSchema();
    void UpgradeFromVersionTwo();
    void RunScript(bool hasSearch);
    void PrepareInsert();

    std::unique_ptr<sqlite3x::sqlite3_command> insertCommand;
    /** The running IndexVolume's check, null outside it. */
    const CancelCheck* cancelCheck = nullptr;
};

/** The row model of vsb_file, for the results list's favourite mark. */
class FileModel : public DatabaseModel
{
  public:
    explicit FileModel(Database* database);

    /** Rating 5 (true) or 0, saved at once. */
    void SetFavourite(bool favourite);
    bool IsFavourite() const;

    StringField name{"name", "", 1024};
    TextField description{"description", ""};
    IntField rating{"rating", 0};
    TextField filepath{"filepath", ""};
};
} // namespace vyr
