/*
 * Gives each test a private library and settings folder while the process-wide services stay up.
 * SetUp prepares those services once, points the environment at a new scratch folder, drops any
 * old indexing worker and resets the shared preferences. Tests then write banks and name the
 * folders to index before they build a context. Messages move only when a test calls one of the
 * pump helpers, which makes asynchronous results arrive at known points. TearDown stops the worker
 * before it unmounts the scratch volumes, restores the environment and deletes the files.
 */
#include "LibraryBrowserTestSupport.h"

#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include "BankBuilder/BankBuilder.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

#include <unistd.h>

namespace juce
{
// The Linux message loop's single step (modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr::test
{
namespace
{
// The volume registry, sample readers and settings store outlive a single test, so a static local
// runs this set-up once however many tests call it. The volume creator is registered before
// anything is mounted.
void PrepareLibraryBrowserProcessOnce()
{
    static const bool prepared = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<VyrFS2VolumeCreator>());
        VFSHolder::GetInstance()->MountNativeVolumes();
        InstallVolumeSampleReaders();
        ConfigFileHolder::Instance().Create("com.vyrtest", "LibraryBrowser");
        return true;
    }();
    (void)prepared;
}

// The text is not escaped, so names and tags in test banks must not contain quotes, backslashes or
// control characters.
std::string LibraryBrowserJsonText(const std::string& text)
{
    return "\"" + text + "\"";
}
} // namespace

void LibraryBrowserFixture::SetUp()
{
    PrepareLibraryBrowserProcessOnce();
    // The first call makes the calling thread JUCE's message thread, which the pump helpers rely
    // on.
    juce::MessageManager::getInstance();
    // mkdtemp replaces the six X characters in place, hence a mutable string whose final content
    // becomes the scratch path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vyr-library-browser-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        previousConfigHome = old;
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    // A flag is kept beside the value so that TearDown can tell an unset DISPLAY from an empty
    // one. For the settings folder an empty saved value means unset.
    if (const char* display = std::getenv("DISPLAY"))
    {
        hadDisplay = true;
        previousDisplay = display;
    }
    ::unsetenv("DISPLAY");
    taglibrary::ResetForTesting();
    // Swallows library questions: no window opens and the answer callback is not called.
    taglibrary::SetPresenter([](const taglibrary::MessageBox&, std::function<void(int)>) {});
    // A worker left from earlier would have done its first indexing already. Without one, the
    // test's first context goes through start-up indexing on the scratch library.
    VolumeIndexingThread::DeleteInstance();
    SetLibraryFolders({});
    ConfigFile& store = Preferences();
    // The store is created once per process, so values written by an earlier test would otherwise
    // leak into this one.
    for (const char* key : {"LibraryBrowser.query.search_string", "LibraryBrowser.query.kindTags",
                            "LibraryBrowser.query.instrumentTags", "LibraryBrowser.query.instrumentSubTags",
                            "LibraryBrowser.query.timbreTags", "LibraryBrowser.query.volumes",
                            "LibraryBrowser.results.selectedDocument"})
        store.SetString(key, "");
    store.SetInt("LibraryBrowser.query.sortBy", 0);
    store.SetBool("LibraryBrowser.query.sortAsc", true);
    store.SetBool("LibraryBrowser.query.displayOnlyFavorites", false);
    store.SetBool("LibraryBrowser.displayResultsWhenSearchIsEmpty", true);
    store.SetString("LibraryBrowser.query.kindTags", "Instrument");
}

void LibraryBrowserFixture::TearDown()
{
    // The worker goes first, while its volumes, files and environment still exist. Pumping
    // afterwards delivers messages it had already posted.
    VolumeIndexingThread::DeleteInstance();
    PumpLibraryMessages();
    const std::string prefix = scratch.string();
    for (const std::shared_ptr<Volume>& volume : VFSHolder::GetInstance()->GetVolumes())
    {
        // rfind with position 0 is a starts-with test, so volumes outside the scratch folder, such
        // as the native ones, stay mounted for the next test.
        if (volume->GetBasePath().ToString().ToStdString().rfind(prefix, 0) == 0)
            VFSHolder::GetInstance()->Unmount(volume.get());
    }
    SetLibraryFolders({});
    taglibrary::SetPresenter(nullptr);
    taglibrary::ResetForTesting();
    if (previousConfigHome.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", previousConfigHome.c_str(), 1);
    if (hadDisplay)
        ::setenv("DISPLAY", previousDisplay.c_str(), 1);
    // With an error code, a failed removal is ignored instead of throwing out of TearDown.
    std::error_code error;
    std::filesystem::remove_all(scratch, error);
}

// Valid once SetUp has run, because that is where the store gets created.
ConfigFile& LibraryBrowserFixture::Preferences()
{
    return *ConfigFileHolder::Instance().Get();
}

// Builds the program files, the tag file and the manifest in memory, then writes them as one bank.
// Warm Pad in Alpha.vyf gets the key "$Alpha.vyf/Instruments/Warm Pad.vyrp" with characters
// ["Warm", "Soft"] and types [["Pad", "Analog"]].
std::filesystem::path LibraryBrowserFixture::WriteLibraryBank(const std::string& name,
                                                               const std::vector<LibraryBrowserProgram>& programs,
                                                               const std::string& folder)
{
    std::vector<BankEntry> entries;
    std::string presets = "{";
    for (const LibraryBrowserProgram& program : programs)
    {
        const std::string local = "Instruments/" + program.name + ".vyrp";
        entries.push_back({local, "<Program/>"});
        std::string timbres;
        for (const std::string& timbre : program.timbres)
            timbres += (timbres.empty() ? "" : ", ") + LibraryBrowserJsonText(timbre);
        std::string types;
        for (const auto& [type, sub] : program.types)
        {
            types += types.empty() ? "" : ", ";
            // An empty sub-type gives a one-element array, so {"Lead", ""} becomes ["Lead"] and
            // not a pair with an empty name.
            types += sub.empty() ? "[" + LibraryBrowserJsonText(type) + "]"
                                 : "[" + LibraryBrowserJsonText(type) + ", " + LibraryBrowserJsonText(sub) + "]";
        }
        // The text starts as a lone brace, so a size above 1 means an entry is already there and a
        // comma is needed.
        presets += (presets.size() > 1 ? ", " : "") + LibraryBrowserJsonText("$" + name + "/" + local) +
                   ": {\"characters\": [" + timbres + "], \"types\": [" + types + "]}";
    }
    presets += "}";
    entries.push_back({"tags.json", "{\"timestamp\": 5, \"name\": \"bank\", \"presets\": " + presets + "}"});
    entries.push_back({VyrFS2Volume::kManifestName,
                       ManifestBytes("<Manifest><Sounds><Instruments>Instruments</Instruments></Sounds></Manifest>")});
    const std::filesystem::path file = scratch / folder / name;
    std::filesystem::create_directories(file.parent_path());
    WriteBank(juce::File(file.string()), entries);
    return file;
}

// Folders are relative to the scratch folder and are created when absent, so the call may come
// before or after the banks are written.
void LibraryBrowserFixture::SetLibraryFolders(const std::vector<std::string>& relativeFolders)
{
    std::vector<SearchPaths::Entry> entries;
    for (const std::string& relative : relativeFolders)
    {
        const std::filesystem::path folder = scratch / relative;
        std::filesystem::create_directories(folder);
        entries.emplace_back(Path(String(folder.string())), false, true, true, false);
    }
    SearchPaths::WriteEntries("SoundBanksFolders", entries);
}

// The predicate is checked before the first dispatch, so a condition that already holds returns
// true with the queue untouched. The sleep happens just when the queue is empty, which drains
// pending messages at full speed.
bool LibraryBrowserFixture::PumpLibraryUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
    }
    return true;
}

void LibraryBrowserFixture::PumpLibraryMessages()
{
    // The limit of 1000 ends the loop even if handlers keep posting new messages.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

std::vector<std::string> LibraryBrowserFixture::LibraryVolumeNames()
{
    std::vector<std::string> names;
    DatabaseV2 library;
    for (const DatabaseV2::Volume& volume : library.GetVolumes())
        names.push_back(volume.name);
    return names;
}
} // namespace vyr::test
