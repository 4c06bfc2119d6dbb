#include "SoundBankFixture.h"

#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Cursor.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Samples/VolumeSampleReaders.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The Linux message loop's single step (modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr::test
{
namespace
{
/** The volume registry (deleted with JUCE's shutdown objects) and the message manager go before the program
    exits. */
class SoundBankJuceShutdown : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const soundBankJuceShutdown =
    ::testing::AddGlobalTestEnvironment(new SoundBankJuceShutdown);

void PrepareSoundBankProcessOnce()
{
    static const bool prepared = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<VyrFS2VolumeCreator>());
        VFSHolder::GetInstance()->MountNativeVolumes();
        InstallVolumeSampleReaders();
        return true;
    }();
    (void)prepared;
}

void LittleEndianInto(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
} // namespace

void SoundBankFixture::SetUp()
{
    PrepareSoundBankProcessOnce();
    juce::MessageManager::getInstance();
    configHome = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", (Scratch() / "config").string());
    taglibrary::ResetForTesting();
    taglibrary::SetPresenter(
        [this](const taglibrary::MessageBox& box, std::function<void(int)> onChosen)
        {
            shownBoxes.push_back(box);
            boxAnswers.push_back(std::move(onChosen));
        });
    taglibrary::SetUrlLauncher(
        [this](const std::string& url)
        {
            launchedUrls.push_back(url);
            return false;
        });
    library = std::make_unique<DatabaseV2>();
    library->SetSoundBankFolderSource([this] { return folders; });
}

void SoundBankFixture::TearDown()
{
    PumpSoundBankMessages();
    library.reset();
    const std::string prefix = Scratch().string();
    for (const std::shared_ptr<Volume>& volume : VFSHolder::GetInstance()->GetVolumes())
    {
        if (volume->GetBasePath().ToString().ToStdString().rfind(prefix, 0) == 0)
            VFSHolder::GetInstance()->Unmount(volume.get());
    }
    taglibrary::SetPresenter(nullptr);
    taglibrary::SetUrlLauncher(nullptr);
    taglibrary::ResetForTesting();
    configHome.reset();
}

std::filesystem::path SoundBankFixture::DataFolder() const
{
    // The preferences folder's sibling in the configuration folder.
    return Scratch() / "config" / "Tessorin";
}

std::filesystem::path SoundBankFixture::WriteSoundBank(const std::string& relativeFile, std::vector<BankEntry> entries,
                                                       const std::string& manifestXml)
{
    const std::filesystem::path file = Scratch() / relativeFile;
    std::filesystem::create_directories(file.parent_path());
    if (!manifestXml.empty())
        entries.push_back(BankEntry{VyrFS2Volume::kManifestName, ManifestBytes(manifestXml)});
    WriteBank(juce::File(file.string()), entries);
    return file;
}

std::shared_ptr<Volume> SoundBankFixture::MountSoundBank(const std::filesystem::path& file)
{
    String error;
    EXPECT_TRUE(Path(String(file.string())).Mount(true, error)) << error.CStr();
    std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(file.filename().string()));
    EXPECT_NE(volume, nullptr);
    return volume;
}

void SoundBankFixture::UnmountSoundBank(const std::string& name)
{
    if (const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(name)))
        VFSHolder::GetInstance()->Unmount(volume.get());
}

SearchPaths::Entry SoundBankFixture::SoundBankFolder(const std::string& relativeFolder, bool recursive)
{
    const std::filesystem::path folder = Scratch() / relativeFolder;
    std::filesystem::create_directories(folder);
    return SearchPaths::Entry(Path(String(folder.string())), recursive, true, true, true);
}

void SoundBankFixture::SetSoundBankFolders(std::vector<SearchPaths::Entry> entries)
{
    folders = std::move(entries);
}

void SoundBankFixture::PumpSoundBankMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

std::string SoundBankTagsJson(std::int64_t stamp, const std::string& presetsJson)
{
    std::string text = "{";
    if (stamp >= 0)
        text += "\"timestamp\": " + std::to_string(stamp) + ", ";
    return text + "\"name\": \"bank\", \"presets\": " + presetsJson + "}";
}

std::string SoundBankWavBytes(int frames, bool withMusicalLength)
{
    std::string data;
    for (int i = 0; i < frames; ++i)
        LittleEndianInto(data, static_cast<std::uint32_t>((i * 997) & 0x3fff), 2);
    std::string acid;
    if (withMusicalLength)
    {
        acid = "acid";
        LittleEndianInto(acid, 24, 4);
        LittleEndianInto(acid, 1, 4);  // one-shot flags
        LittleEndianInto(acid, 60, 2); // root note
        LittleEndianInto(acid, 0, 2);
        LittleEndianInto(acid, 0, 4);
        LittleEndianInto(acid, 8, 4);  // beats
        LittleEndianInto(acid, 4, 2);  // beat unit
        LittleEndianInto(acid, 4, 2);  // beats per bar
        LittleEndianInto(acid, 0x42f00000u, 4); // 120.0f
    }
    std::string bytes = "RIFF";
    LittleEndianInto(bytes, static_cast<std::uint32_t>(36 + data.size() + acid.size()), 4);
    bytes += "WAVEfmt ";
    LittleEndianInto(bytes, 16, 4);
    LittleEndianInto(bytes, 1, 2);     // PCM
    LittleEndianInto(bytes, 1, 2);     // mono
    LittleEndianInto(bytes, 44100, 4); // rate
    LittleEndianInto(bytes, 88200, 4); // bytes per second
    LittleEndianInto(bytes, 2, 2);     // block align
    LittleEndianInto(bytes, 16, 2);    // bits
    bytes += acid;
    bytes += "data";
    LittleEndianInto(bytes, static_cast<std::uint32_t>(data.size()), 4);
    return bytes + data;
}

std::vector<std::string> SoundBankRows(DatabaseV2& library, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3x::sqlite3_command command(library.GetConnection(), sql);
    sqlite3x::sqlite3_cursor cursor = command.executecursor();
    while (cursor.step())
    {
        std::string row;
        for (int column = 0; column < command.colcount(); ++column)
            row += (column == 0 ? "" : "|") + cursor.getstring(column);
        rows.push_back(row);
    }
    return rows;
}
} // namespace vyr::test
