// The file page's preview: selecting a sample of a mounted bank shows its facts beside the columns, and
// selecting a folder of the bank shows the bank's description and version.
#include "Editor/EditorTestSupport.h"
#include "Editor/WidgetTestSupport.h"
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "BankBuilder/BankBuilder.h"
#include "support/Screenshots.h"
#include "support/WavBytes.h"

#include "Tessorin/UI/TessorinFileBrowser.h"
#include "Tessorin/UI/TzrFileBrowserPreview.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/UI/FileBrowser/Search/FileDatabaseView.h"
#include "Vyr/UI/FileBrowser/Search/ResultsView.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
// Builds a small bank on disk, mounts it and selects paths in a browser, comparing the preview's
// text with what was written into the bank.
TEST(TessorinFileBrowserPreview, ASampleShowsItsFactsAndABankFolderItsDescription)
{
    Tessorin product;
    const juce::File folder = juce::File::createTempFile("filepreview");
    folder.createDirectory();
    const juce::File file = folder.getChildFile("Preview Bank.vyf");
    // The sample holds 44100 silent frames, mono at 44100 Hz, which gives the "1.000 sec" expected
    // below. The description belongs to the node named "Samples", the folder selected later, and
    // the version comes from the manifest.
    vyr::test::WriteBank(
        file, {{"description.xml", "<Bank><PATH_NODE Name=\"Samples\"><DESCRIPTION>Close pianos.</DESCRIPTION>"
                                   "</PATH_NODE></Bank>"},
               {"Samples/a.wav", vyr::test::Pcm16WavBytes(44100, 1, std::vector<std::int16_t>(44100, 0))},
               {".__manifest__.", vyr::test::ManifestBytes("<Manifest><Main><ContentVersion>1.5</ContentVersion>"
                                                           "</Main></Manifest>")}});
    vyr::String error;
    ASSERT_TRUE(vyr::Path(file.getFullPathName().toRawUTF8()).Mount(true, error)) << error.CStr();
    // The volume is found by its file name, extension included. The pointer is kept because
    // unmounting at the end needs it.
    const std::shared_ptr<vyr::Volume> bank = vyr::VFSHolder::GetInstance()->GetVolumeByName("Preview Bank.vyf");
    {
        // The proxy is built on null pointers, so the page has to show its preview without a
        // running engine. The surrounding scope destroys browser and window before the bank is
        // unmounted.
        vyr::EngineProxy proxy{nullptr, nullptr, false};
        test::WidgetTestWindow window(800, 600);
        TessorinFileBrowser browser(proxy, "/part0");
        window.Add(browser, {0, 0, 800, 600});
        // The preview may not exist right after the browser is added, so messages are pumped until
        // it does.
        ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return browser.GetPreview() != nullptr; }));
        auto* preview = dynamic_cast<TzrFileBrowserPreview*>(browser.GetPreview());
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(preview->getBounds().isEmpty());

        // A path into a mounted bank starts with "$" and the volume's name, followed by the path
        // inside the bank. The handler is called directly in place of a click.
        browser.OnViewFileSelected(vyr::Path("$Preview Bank.vyf/Samples/a.wav"), true);
        // Read straight after the selection without pumping messages, so the panel must be filled
        // within the call.
        const juce::String facts = preview->GetPanel().GetText();
        EXPECT_TRUE(facts.contains("1 channel(s) 16 bits\n44100 Hz\n1.000 sec")) << facts;
        vyr::test::KeepTestScreenshot(window.window.createComponentSnapshot(window.window.getLocalBounds()),
                                      "file_page_preview");

        browser.OnViewFileSelected(vyr::Path("$Preview Bank.vyf/Samples"), true);
        // Description and version are separated by a blank line. The exact comparison also shows
        // that none of the sample's facts remain.
        EXPECT_EQ(preview->GetPanel().GetText(), "Close pianos.\n\nVersion 1.5");
    }
    // Order matters: the widgets are gone by now, and the bank is unmounted before its file is
    // deleted with the folder.
    vyr::VFSHolder::GetInstance()->Unmount(bank.get());
    folder.deleteRecursively();
}
TEST(FileDatabasePage, AQuickSearchShowsItsResultsInTheTable)
{
    const juce::File folder = juce::File::createTempFile("filesearchpage");
    folder.createDirectory();
    {
        vyr::EngineProxy proxy{nullptr, nullptr, false};
        test::WidgetTestWindow window(600, 300);
        // The page gets an index file of its own inside the temporary folder, so the test starts
        // without earlier entries and leaves the user's index alone.
        vyr::FileDatabaseView page(proxy, folder.getChildFile("index.db").getFullPathName().toStdString());
        window.Add(page, {0, 0, 600, 300});
        page.SetRowHeight(16);
        // Rows are inserted directly, so no bank has to be mounted or scanned. "pia" occurs in two
        // of the three names, and the third, the bass, must be filtered out.
        page.GetDatabase().connection.executenonquery(
            "insert into vsb_file (name, filepath, type, rating, volume) values "
            "('Grand Piano.vyrp', '$Keys.vyf/Instruments/Grand Piano.vyrp', 'Instrument', 5, '$Keys.vyf'), "
            "('Piano Loop.wav', '$Keys.vyf/Loops/Piano Loop.wav', 'Loop', 0, '$Keys.vyf'), "
            "('Bass.vyrp', '$Low.vyf/Instruments/Bass.vyrp', 'Instrument', 0, '$Low.vyf')");
        // `true` makes the text editor send its change message, as typing would; without it the
        // search would not hear of the new text.
        page.GetQuickSearchEditor().setText("pia", true);
        // Both conditions are needed: the count shows that the results arrived, and IsSearching
        // that no search is still running which could change them.
        ASSERT_TRUE(test::PumpEditorMessagesUntil(
            [&] { return page.GetResultsView().GetResults().size() == 2 && !page.GetResultsView().IsSearching(); }));
        // Waits the full 50 ms, since the condition is never true, giving the table time to take
        // over the results before its rows are counted.
        test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(page.GetResultsTable().getNumRows(), 2);
        // The row was stored as "Grand Piano.vyrp"; the cell shows the name without its extension.
        EXPECT_EQ(page.GetResultsView().GetCellText(1, 0), "Grand Piano");
        vyr::test::KeepTestScreenshot(window.window.createComponentSnapshot(window.window.getLocalBounds()),
                                      "file_database_page");
    }
    folder.deleteRecursively();
}
/** A browser whose volume tree shows the search group (the product's keeps it hidden). */
class SearchingBrowser : public vyr::FileBrowser
{
  public:
    using vyr::FileBrowser::FileBrowser;
    // Forwards to the base class, so a test can turn the group on once the browser is built.
    void ShowSearches() { ShowTreeSearchGroup(); }
};

TEST(FileDatabasePage, ATreeSearchPutsTheKeyboardInTheQuickSearch)
{
    const juce::File folder = juce::File::createTempFile("filesearchfocus");
    folder.createDirectory();
    // The index lives in the product's data folder beside the user's configuration.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string before the variable is changed, because setenv may invalidate the
    // pointer getenv returned.
    const std::string savedConfigHome = previous != nullptr ? previous : "";
    ::setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    {
        vyr::EngineProxy proxy{nullptr, nullptr, false};
        test::WidgetTestWindow window(800, 500);
        vyr::FileBrowser::Options options;
        options.volumeGroups = {1, 0, 2};
        // Built after XDG_CONFIG_HOME points to the temporary folder, so the index is looked for
        // there and not in the user's own configuration.
        SearchingBrowser browser(proxy, options);
        window.Add(browser, {0, 0, 800, 500});
        browser.ShowSearches();
        // JUCE gives a component the keyboard focus only while its window has it, so the test
        // brings the window forward and waits for that before choosing a search.
        window.window.toFront(true);
        ASSERT_TRUE(test::PumpEditorMessagesUntil(
            [&] { return window.window.getPeer() != nullptr && window.window.getPeer()->isFocused(); }));
        ASSERT_TRUE(vyr::test::ChooseTreeSearch(browser, "Instruments"));
        vyr::FileDatabaseView* page = browser.GetDatabaseView();
        ASSERT_NE(page, nullptr);
        // `false` asks for the editor itself to have the focus, not one of its children.
        EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return page->GetQuickSearchEditor().hasKeyboardFocus(false); }))
            << "typing goes to the quick search";
    }
    // An empty saved value means the variable was unset or empty before. Both end as unset, which
    // the XDG rules treat alike.
    if (savedConfigHome.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    // The scope above has closed the page and its database, so the index is no longer in use when
    // its folder goes.
    folder.deleteRecursively();
}
} // namespace
} // namespace tzr
