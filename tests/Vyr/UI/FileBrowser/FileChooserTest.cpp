// The file chooser: folder and file choosers answering through their callback, Close and Escape, and the
// area the browser covers in its parent.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileChooser.h"
#include "Vyr/UI/FileBrowser/MyFileBrowser.h"
#include "Vyr/UI/Widgets/Button.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vyr
{
namespace
{
using test::FileBrowserPumpFor;
using test::FileBrowserPumpUntil;
using test::FileBrowserSandbox;

// Shows a chooser over a plain parent component, calls the browser's handlers directly in place of
// mouse clicks, and checks what the callback reports. The harness copies the answer into an
// optional, so an empty value means that the callback has not run. An expected answer is awaited
// by pumping the message loop, and the absence of one is checked by pumping for a fixed time.
struct ChooserAnswer
{
    bool accepted = false;
    std::string path;
};

struct FileChooserHarness
{
    FileChooserHarness(bool files, bool folders, juce::Rectangle<int> area = {})
        : chooser(proxy, files, folders)
    {
        // The parent gets its size before Show, because a chooser shown with an empty area is
        // expected to take the parent's full bounds, here 640 by 480.
        parent.setSize(640, 480);
        sandbox.MakeFolder("Folder");
        sandbox.WriteFile("Folder/Take.wav");
        chooser.Show(parent, area, [this](bool accepted, const Path& path)
                     { answer = ChooserAnswer{accepted, path.ToString().ToStdString()}; });
    }
    MyFileBrowser& Browser() { return chooser.GetBrowser(); }
    // Waits at most the pump's default five seconds; the tests assert the result before they
    // dereference the optional.
    bool Answered() { return FileBrowserPumpUntil([this] { return answer.has_value(); }); }

    // Members are destroyed in reverse order, so the chooser goes before the parent it was shown
    // in, the proxy it was built with and the folder on disk.
    FileBrowserSandbox sandbox;
    EngineProxy proxy{nullptr, nullptr, false};
    juce::Component parent;
    FileChooser chooser;
    std::optional<ChooserAnswer> answer;
};

TEST(FileChooserAnswers, AFolderChooserAcceptsTheSelectedFolder)
{
    FileChooserHarness harness(false, true);
    EXPECT_TRUE(harness.Browser().isCurrentlyModal());
    EXPECT_EQ(harness.Browser().getParentComponent(), &harness.parent);
    EXPECT_EQ(harness.Browser().getBounds(), harness.parent.getLocalBounds());
    const Path folder = harness.sandbox.PathOf("Folder");
    harness.Browser().OnViewFileSelected(folder, true);
    EXPECT_TRUE(harness.Browser().GetOkButton()->isEnabled());
    harness.Browser().buttonClicked(harness.Browser().GetOkButton());
    ASSERT_TRUE(harness.Answered());
    EXPECT_TRUE(harness.answer->accepted);
    EXPECT_EQ(harness.answer->path, folder.ToString().ToStdString());
    EXPECT_EQ(harness.chooser.GetPath(), folder);
    EXPECT_FALSE(harness.Browser().isVisible());
    EXPECT_FALSE(harness.Browser().isCurrentlyModal());
}

TEST(FileChooserAnswers, AFileChooserIgnoresOkOnAFolderAndTakesAnOpenedFile)
{
    FileChooserHarness harness(true, false, {10, 40, 600, 400});
    EXPECT_EQ(harness.Browser().getBounds(), juce::Rectangle<int>(10, 40, 600, 400));
    harness.Browser().OnViewFileSelected(harness.sandbox.PathOf("Folder"), true);
    harness.Browser().buttonClicked(harness.Browser().GetOkButton());
    // No event marks an answer that must not come, so the loop runs for 30 ms to let a wrong one
    // arrive before the check.
    FileBrowserPumpFor(std::chrono::milliseconds(30));
    EXPECT_FALSE(harness.answer.has_value());
    EXPECT_TRUE(harness.Browser().isCurrentlyModal());

    const Path take = harness.sandbox.PathOf("Folder/Take.wav");
    harness.Browser().OnViewFileOpened(take);
    ASSERT_TRUE(harness.Answered());
    EXPECT_TRUE(harness.answer->accepted);
    EXPECT_EQ(harness.answer->path, take.ToString().ToStdString());
}

TEST(FileChooserAnswers, CloseAnswersNoAndKeepsThePath)
{
    FileChooserHarness harness(true, true);
    EXPECT_TRUE(harness.Browser().GetCloseButton()->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    harness.Browser().OnViewFileSelected(harness.sandbox.PathOf("Folder"), true);
    harness.Browser().buttonClicked(harness.Browser().GetCloseButton());
    ASSERT_TRUE(harness.Answered());
    EXPECT_FALSE(harness.answer->accepted);
    // The folder selected before Close must not become the chooser's path.
    EXPECT_TRUE(harness.chooser.GetPath().IsEmpty());
}

TEST(FileChooserAnswers, AChooserGoneBeforeTheAnswerCallsNothing)
{
    FileBrowserSandbox sandbox;
    EngineProxy proxy{nullptr, nullptr, false};
    juce::Component parent;
    parent.setSize(300, 200);
    bool called = false;
    {
        // The inner scope destroys the chooser while its browser is still shown; the pump after it
        // would deliver a late callback, and the parent must be left with no child.
        FileChooser chooser(proxy, true, true);
        chooser.Show(parent, {}, [&](bool, const Path&) { called = true; });
    }
    FileBrowserPumpFor(std::chrono::milliseconds(30));
    EXPECT_FALSE(called);
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}
} // namespace
} // namespace vyr
