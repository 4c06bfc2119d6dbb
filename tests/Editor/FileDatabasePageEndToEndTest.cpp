// The file page's search page from a built bank to a rendered note: the demo bank, made by the install-time
// tool into the sound-bank folder, is indexed by the real worker into the older file index; in a file page
// whose tree shows the search group, "Instruments" and the quick search "piano" find its program; a
// double-click mounts the bank from the sound-bank folder and loads the program into the part. The saved
// state names the bank's file and, through the headless host, sounds a held key above -40 dBFS.
#include "EditorTestSupport.h"
#include "HeadlessHostRun.h"
#include "Integration/HostOutputFiles.h"
#include "LibraryBrowserTestFolder.h"
#include "WidgetTestSupport.h"
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"
#include "support/SignalMeasures.h"

#include "Tessorin/UI/TessorinFileBrowser.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/Plugin/PluginStateCodec.h"
#include "Vyr/Database/FileDatabase.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"

#include <gtest/gtest.h>

namespace tzr::test
{
namespace
{
constexpr const char* kPianoPath = "$Demo Piano.vyf/Instruments/Grand Piano.vyrp";

/** The product's file page with the tree's search group shown (the product keeps it hidden). */
class SearchingFilePage : public TessorinFileBrowser
{
  public:
    using TessorinFileBrowser::TessorinFileBrowser;
    void ShowSearches() { ShowTreeSearchGroup(); }
};

class FileDatabasePageEndToEndTest : public LibraryBrowserTestFolder
{
  protected:
    void SetUp() override
    {
        OpenTestFolder("vyr-file-search");
        product->prepareToPlay(kEditorRate, kEditorBlock);
        MakeDemoBankInBanksFolder();
        for (vyr::ConfigFile* store : {vyr::ConfigFileHolder::Instance().Get(), product->GetConfigFile()})
            ResetLibraryBrowserSettings(*store);
    }

    void TearDown() override { CloseTestFolder(); }

    static int IndexedPianos()
    {
        vyr::FileDatabase index(vyr::FileDatabase::GetDefaultPath());
        sqlite3x::sqlite3_command count(index.connection,
                                        "select count(*) from vsb_file where filepath = '" + std::string(kPianoPath) +
                                            "'");
        return count.executeint();
    }
};

TEST_F(FileDatabasePageEndToEndTest, ABuiltBankIsFoundOpenedIntoThePartSavedAndHeard)
{
    bool indexed = false;
    vyr::VolumeIndexingThread::GetOrCreate().StartInitialIndexing([&indexed] { indexed = true; });
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return indexed; }, std::chrono::seconds(60)));
    ASSERT_EQ(IndexedPianos(), 1) << "the worker filled the older index";
    // Opening has to mount the bank itself.
    if (const std::shared_ptr<vyr::Volume> mounted = vyr::VFSHolder::GetInstance()->GetVolumeByName("Demo Piano.vyf"))
        vyr::VFSHolder::GetInstance()->Unmount(mounted.get());

    vyr::EngineProxy* proxy = product->GetEngineProxy();
    ASSERT_NE(proxy, nullptr);
    WidgetTestWindow window(900, 600);
    SearchingFilePage page(*proxy, vyr::String("/vyr/Part 0"));
    window.Add(page, {0, 0, 900, 600});
    page.ShowSearches();
    ASSERT_TRUE(vyr::test::ChooseTreeSearch(page, "Instruments"));
    vyr::FileDatabaseView* search = page.GetDatabaseView();
    ASSERT_NE(search, nullptr);

    for (const char letter : {'p', 'i', 'a', 'n', 'o'})
        search->GetQuickSearchEditor().keyPressed(juce::KeyPress(letter, 0, static_cast<juce::juce_wchar>(letter)));
    vyr::ResultsView& results = search->GetResultsView();
    ASSERT_TRUE(PumpEditorMessagesUntil(
        [&]
        {
            return !results.IsSearchPending() && !results.IsSearching() && results.GetResults().size() == 1 &&
                   search->GetResultsTable().getNumRows() == 1;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(results.GetCellText(1, 0), "Grand Piano");

    // A double-click on the row, through the window as a user's.
    search->GetResultsTable().updateContent();
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(30));
    juce::Component* row = search->GetResultsTable().getComponentForRowNumber(0);
    ASSERT_NE(row, nullptr);
    window.Click(*row, juce::ModifierKeys::leftButtonModifier, {20, 4});
    window.Click(*row, juce::ModifierKeys::leftButtonModifier, {20, 4});
    vyr::Part& part = EditorFirstPart(*product);
    ASSERT_TRUE(PumpEditorMessagesUntil(
        [&]
        {
            vyr::Program* program = part.GetProgram();
            return program != nullptr && program->GetProgramPath().ToString() == vyr::String(kPianoPath);
        },
        std::chrono::seconds(20)));
    EXPECT_NE(vyr::VFSHolder::GetInstance()->GetVolumeByName("Demo Piano.vyf"), nullptr)
        << "mounted from the sound-bank folder";

    juce::MemoryBlock state;
    product->getStateInformation(state);
    std::string text;
    vyr::String error;
    ASSERT_TRUE(vyr::PluginStateCodec::Decode(state.getData(), state.getSize(), text, error)) << error.CStr();
    EXPECT_NE(text.find(std::string("ProgramPath=\"") + kPianoPath + "\""), std::string::npos)
        << "the saved program path names the bank's file";

    const juce::File midi(juce::String((scratch / "note.mid").string()));
    const std::string midiBytes = vyr::host::HeldNoteMidi(60);
    ASSERT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
    const juce::File stateFile(juce::String((scratch / "state.xml").string()));
    ASSERT_TRUE(stateFile.replaceWithData(state.getData(), state.getSize()));
    const juce::File output(juce::String((scratch / "out").string()));
    const HeadlessHostRun host =
        RunHeadlessHost({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.getFullPathName(),
                         output.getFullPathName(), "--tail", "0.2", "--state-in", stateFile.getFullPathName()});
    ASSERT_EQ(host.status, 0) << host.output;
    const std::vector<float> left = vyr::host::ReadMainOutLeft(output.getFullPathName().toStdString());
    EXPECT_GT(vyr::test::PeakBetween(left, 0, left.size()), 0.01f) << "a note above -40 dBFS";
}
} // namespace
} // namespace tzr::test
