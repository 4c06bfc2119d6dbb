// The file browser: its layout, the save mode's path and name checks, opening sound-bank files (mount,
// select, the already-mounted report) and handing other files to the owner.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/Pane.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"
#include "Vyr/UI/Widgets/Button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserPumpFor;
using test::FileBrowserSandbox;

// The tests stand in for the browser's views and buttons: they call OnViewFileSelected,
// OnViewFileOpened and buttonClicked directly, then look at the current path, the two signals to
// the owner and the errors reported through the proxy. Sound banks are real files in a sandbox but
// are mounted in the process-wide VFSHolder, so each test uses bank names of its own and has the
// sandbox track what it mounts.
struct FileBrowserErrorLog : ErrorListener
{
    void ErrorReported(Error* error) override
    {
        entries.push_back(error->GetContext().ToStdString() + ": " + error->GetDetail().ToStdString());
    }
    std::vector<std::string> entries;
};

// Stands in for the owner of the browser: counts the files handed over and keeps the flag of each
// close request in order.
struct FileBrowserSignalLog : Trackable
{
    void Chosen() { ++chosen; }
    void Close(bool accepted) { closes.push_back(accepted); }
    int chosen = 0;
    std::vector<bool> closes;
};

class FileBrowserTest : public testing::Test
{
  protected:
    FileBrowserTest()
    {
        // The browser opens the tag library at its default place, under the user's configuration folder.
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            savedConfigHome = previous;
        // Has to be in place before MakeBrowser is called, because the browser looks up the tag
        // library when it opens it.
        sandbox.MakeFolder("config");
        ::setenv("XDG_CONFIG_HOME", sandbox.Child("config").getFullPathName().toRawUTF8(), 1);
        proxy.AddErrorListener(&errors);
    }

    ~FileBrowserTest() override
    {
        // The log is declared after the proxy and is destroyed before it, so it must be taken off
        // the proxy here.
        proxy.RemoveErrorListener(&errors);
        if (savedConfigHome.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    }

    // Every browser made in a test reports to the same signal log, so the counts add up over all
    // of them. Mode 0 has both buttons, 2 has no close button, 7 has no OK button, and 3 is the
    // save mode with a name field.
    std::unique_ptr<FileBrowser> MakeBrowser(int mode)
    {
        FileBrowser::Options options;
        options.mode = mode;
        options.volumeGroups = {1, 0, 2};
        auto browser = std::make_unique<FileBrowser>(proxy, options);
        browser->setSize(800, 600);
        browser->fileChosen.Connect(&signals, &FileBrowserSignalLog::Chosen);
        browser->closeRequested.Connect(&signals, &FileBrowserSignalLog::Close);
        return browser;
    }

    FileBrowserSandbox sandbox;
    std::string savedConfigHome;
    EngineProxy proxy{nullptr, nullptr, false};
    FileBrowserErrorLog errors;
    FileBrowserSignalLog signals;
};

TEST_F(FileBrowserTest, LayoutOfAnEightHundredBySixHundredBrowser)
{
    auto browser = MakeBrowser(0);
    // With margins of 5, the tree takes x from 5 to 155 and the main pane starts at 160, leaving
    // 800 - 160 - 5 = 635. Both end at y 570, and the buttons start 5 below.
    EXPECT_EQ(browser->GetTreePane()->getBounds(), juce::Rectangle<int>(5, 5, 150, 565));
    EXPECT_EQ(browser->GetMainPane()->getBounds(), juce::Rectangle<int>(160, 5, 635, 565));
    EXPECT_EQ(browser->GetOkButton()->getRight(), 795);
    EXPECT_EQ(browser->GetOkButton()->getY(), 575);
    EXPECT_EQ(browser->GetCloseButton()->getRight(), browser->GetOkButton()->getX() - 5);
    browser->HideVolumeTree();
    // Without the tree the main pane takes the full width between the margins, 800 - 10 = 790.
    EXPECT_EQ(browser->GetMainPane()->getBounds(), juce::Rectangle<int>(5, 5, 790, 565));
    EXPECT_EQ(MakeBrowser(2)->GetCloseButton(), nullptr);
    EXPECT_EQ(MakeBrowser(7)->GetOkButton(), nullptr);
}

TEST_F(FileBrowserTest, SaveModeComposesThePathInTheSelectedFolder)
{
    const juce::File bank = sandbox.WriteBank("Bank.vyf");
    ASSERT_TRUE(Path(bank.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Bank.vyf");
    // Once a folder is selected and once a file inside it; both must lead to the same folder, so
    // for a file the name replaces the last part of the path.
    for (const char* selected : {"$Bank.vyf/Presets", "$Bank.vyf/Presets/Lead.vyrp"})
    {
        auto browser = MakeBrowser(3);
        browser->OnViewFileSelected(Path(selected), true);
        browser->GetNameField()->setText("new.vyrp", true);
        FileBrowserPumpFor(std::chrono::milliseconds(20)); // the editor tells its listeners later
        EXPECT_TRUE(browser->GetOkButton()->isEnabled());
        browser->buttonClicked(browser->GetOkButton());
        EXPECT_EQ(browser->GetCurrentPath(), Path("$Bank.vyf/Presets/new.vyrp")) << selected;
    }
    // One choice and one accepted close for each of the two browsers.
    EXPECT_EQ(signals.chosen, 2);
    EXPECT_EQ(signals.closes, (std::vector<bool>{true, true}));
}

TEST_F(FileBrowserTest, SaveModeRefusesEmptyAndEscapingNames)
{
    auto browser = MakeBrowser(3);
    browser->OnViewFileSelected(sandbox.RootPath(), true);
    // The empty name and the dot name no file, a/b would land in another folder, and the two with
    // dots at the front would leave the selected one.
    for (const char* bad : {"", "a/b", "..", "../up.vyrp", "."})
    {
        browser->GetNameField()->setText(bad, true);
        FileBrowserPumpFor(std::chrono::milliseconds(20));
        EXPECT_FALSE(browser->GetOkButton()->isEnabled()) << bad;
        // Called directly, so the click arrives although the button is disabled. The handler has
        // to refuse the name by itself.
        browser->buttonClicked(browser->GetOkButton());
        // A refused name leaves the current path at the selected folder, with nothing appended.
        EXPECT_EQ(browser->GetCurrentPath(), sandbox.RootPath()) << bad;
    }
    EXPECT_EQ(signals.chosen, 0);
    EXPECT_TRUE(signals.closes.empty());
}

TEST_F(FileBrowserTest, OpeningABankMountsItOnceAndASecondCopyIsReported)
{
    const juce::File first = sandbox.WriteBank("one/Twin.vyf");
    // A volume is named after the file alone, so two banks in different folders both claim the
    // name Twin.vyf.
    const juce::File second = sandbox.WriteBank("two/Twin.vyf");
    sandbox.Track("Twin.vyf");
    auto browser = MakeBrowser(0);
    const Path firstPath(first.getFullPathName().toRawUTF8());
    browser->OnViewFileOpened(firstPath);
    // Kept for comparison: after the second opening the same object must still be there, which
    // rules out a silent unmount and new mount.
    const std::shared_ptr<Volume> mounted = VFSHolder::GetInstance()->GetVolumeByName("Twin.vyf");
    ASSERT_NE(mounted, nullptr);
    FileBrowserPumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(browser->GetColumnView()->GetRootPath(), Path("$Twin.vyf"));
    browser->OnViewFileOpened(firstPath);
    // Opening the very file that is already mounted is no error; only a different file with the
    // same name is.
    EXPECT_TRUE(errors.entries.empty());
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Twin.vyf"), mounted);

    browser->OnViewFileOpened(Path(second.getFullPathName().toRawUTF8()));
    ASSERT_EQ(errors.entries.size(), 1u);
    EXPECT_EQ(errors.entries[0], "Loading: Unable to mount the Volume from '" +
                                     second.getFullPathName().toStdString() + "' (Already mounted from '" +
                                     first.getFullPathName().toStdString() + "')");
    // Banks are dealt with by the browser itself, so the owner hears nothing of them.
    EXPECT_EQ(signals.chosen, 0);
}

TEST_F(FileBrowserTest, OtherFilesGoToTheOwnerOnce)
{
    sandbox.WriteFile("Lead.vyrp", "<Program/>");
    // Has the extension of a bank but no usable content, so the browser tries to mount it and
    // reports the failure instead of passing it on.
    sandbox.WriteFile("Broken.vyf", "VYF2 but nothing more");
    auto browser = MakeBrowser(0);
    browser->OnViewFileOpened(sandbox.PathOf("Lead.vyrp"));
    EXPECT_EQ(signals.chosen, 1);
    EXPECT_EQ(browser->GetCurrentPath(), sandbox.PathOf("Lead.vyrp"));
    browser->OnViewFileOpened(sandbox.PathOf("Broken.vyf"));
    EXPECT_EQ(signals.chosen, 1);
    ASSERT_EQ(errors.entries.size(), 1u);
    // Searching backwards from position 0 tests for a prefix; the rest of the message depends on
    // how the mount failed.
    EXPECT_EQ(errors.entries[0].rfind("Loading: ", 0), 0u);
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("Broken.vyf"), nullptr);
    // A file that vanished before it was opened.
    browser->OnViewFileOpened(sandbox.PathOf("Gone.vyrp"));
    // The browser does not check that the file exists; a missing one is passed on like any other,
    // and the owner has to deal with it.
    EXPECT_EQ(signals.chosen, 2);
}

TEST_F(FileBrowserTest, SelectingAVolumeRootsTheColumns)
{
    const juce::File bank = sandbox.WriteBank("Rooted.vyf");
    ASSERT_TRUE(Path(bank.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Rooted.vyf");
    auto browser = MakeBrowser(0);
    // The path goes straight to a file two levels down, yet the columns start at the volume: one
    // for its root and one for Presets, which makes the two counted below.
    browser->SelectPath(Path("$Rooted.vyf/Presets/Pad.vyrp"));
    EXPECT_EQ(browser->GetColumnView()->GetRootPath(), Path("$Rooted.vyf"));
    EXPECT_EQ(browser->GetColumnView()->GetColumnCount(), 2);
    EXPECT_EQ(browser->GetCurrentPath(), Path("$Rooted.vyf/Presets/Pad.vyrp"));
}
} // namespace
} // namespace vyr
