// The file browser in a real window over a temporary tree with a test bank: the keyboard moves through
// the columns, Return on the bank mounts it into the tree, Return on a preset hands it to the owner, and
// the columns look as their golden picture.
#include "Editor/EditorTestSupport.h"
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/Pane.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"
#include "Vyr/UI/FileBrowser/VolumeTreeItems.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

/** Counts the files handed to the owner. */
class FileBrowserWindowBrowser : public vyr::FileBrowser
{
  public:
    using vyr::FileBrowser::FileBrowser;
    void OnFileChosen(const vyr::Path& path) override
    {
        chosen.push_back(path.ToString().ToStdString());
        vyr::FileBrowser::OnFileChosen(path);
    }
    std::vector<std::string> chosen;
};

/** Delivers a key as the window would: to the focused component, then up its parents until one takes it. */
bool FileBrowserWindowPress(juce::Component& fallback, const juce::KeyPress& key)
{
    juce::Component* target = juce::Component::getCurrentlyFocusedComponent();
    if (target == nullptr || !fallback.isParentOf(target))
        target = &fallback;
    for (; target != nullptr; target = target->getParentComponent())
    {
        if (target->keyPressed(key))
        {
            PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(30));
            return true;
        }
    }
    return false;
}

TEST(FileBrowserWindowTest, KeyboardMountsTheBankAndOpensAPreset)
{
    vyr::test::FileBrowserSandbox sandbox;
    sandbox.WriteBank("Bank.vyf", {{"Presets/Lead.vyrp", "l"}, {"Presets/Pad.vyrp", "p"}, {"Samples/a.wav", "a"}});
    sandbox.Track("Bank.vyf");
    sandbox.MakeFolder("Folder");
    sandbox.WriteFile("Folder/Notes.txt");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfigHome = previous != nullptr ? previous : "";
    sandbox.MakeFolder("config");
    ::setenv("XDG_CONFIG_HOME", sandbox.Child("config").getFullPathName().toRawUTF8(), 1);

    vyr::VyrLookAndFeel lookAndFeel;
    vyr::EngineProxy proxy(nullptr, nullptr, false);
    vyr::FileBrowser::Options options;
    options.volumeGroups = {2};
    {
        FileBrowserWindowBrowser browser(proxy, options);
        browser.setLookAndFeel(&lookAndFeel);
        browser.setSize(560, 320);
        browser.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        browser.setVisible(true);
        browser.toFront(true);
        PumpEditorMessagesUntil([&] { return browser.getPeer() != nullptr && browser.getPeer()->isFocused(); });
        browser.ShowFolder(sandbox.RootPath());
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
        vyr::FileColumnView& columns = *browser.GetColumnView();
        ASSERT_EQ(columns.GetColumnCount(), 1);

        // Right arrow enters the first column; type-ahead finds the bank; Return mounts it.
        EXPECT_TRUE(FileBrowserWindowPress(columns, juce::KeyPress(juce::KeyPress::rightKey)));
        EXPECT_EQ(columns.GetColumnList(0)->getSelectedRow(), 0);
        EXPECT_TRUE(FileBrowserWindowPress(columns, juce::KeyPress('b', 0, 'b')));
        EXPECT_EQ(browser.GetCurrentPath(), sandbox.PathOf("Bank.vyf"));
        EXPECT_TRUE(FileBrowserWindowPress(columns, juce::KeyPress(juce::KeyPress::returnKey)));
        ASSERT_TRUE(PumpEditorMessagesUntil(
            [&] { return browser.GetColumnView()->GetRootPath() == vyr::Path("$Bank.vyf"); }));
        EXPECT_NE(vyr::VFSHolder::GetInstance()->GetVolumeByName("Bank.vyf"), nullptr);
        auto* bankRow = dynamic_cast<vyr::VolumeItem*>(browser.GetVolumeTree()->getSelectedItem(0));
        ASSERT_NE(bankRow, nullptr);
        EXPECT_EQ(bankRow->getUniqueName(), "Bank.vyf");
        EXPECT_TRUE(browser.chosen.empty());

        // In the bank: into Presets, down to Pad, back up to Lead, Return hands it over.
        vyr::FileColumnView& bank = *browser.GetColumnView();
        EXPECT_TRUE(FileBrowserWindowPress(bank, juce::KeyPress(juce::KeyPress::rightKey)));
        EXPECT_EQ(bank.GetColumnCount(), 2);
        EXPECT_TRUE(FileBrowserWindowPress(bank, juce::KeyPress(juce::KeyPress::rightKey)));
        EXPECT_TRUE(FileBrowserWindowPress(bank, juce::KeyPress(juce::KeyPress::downKey)));
        EXPECT_EQ(browser.GetCurrentPath(), vyr::Path("$Bank.vyf/Presets/Pad.vyrp"));
        EXPECT_TRUE(FileBrowserWindowPress(bank, juce::KeyPress(juce::KeyPress::upKey)));
        EXPECT_TRUE(FileBrowserWindowPress(bank, juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_EQ(browser.chosen, (std::vector<std::string>{"$Bank.vyf/Presets/Lead.vyrp"}));

        vyr::Pane& pane = *browser.GetMainPane();
        const juce::Image picture = pane.createComponentSnapshot(pane.getLocalBounds(), true, 1.0f);
        EXPECT_LT(vyr::test::GoldenImageMismatch(picture, "FileBrowserColumns", 24), 0.02);
        browser.setLookAndFeel(nullptr);
    }
    if (savedConfigHome.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
}
struct FileBrowserWindowChecks : vyr::Trackable
{
    void Checked(bool valid) { results.push_back(valid); }
    std::vector<bool> results;
};

TEST(FileBrowserWindowTest, IntegrityCheckRunsBehindAProgressWindow)
{
    vyr::test::FileBrowserSandbox sandbox;
    const juce::File good = sandbox.WriteBank("Good.vyf");
    const juce::File bad = sandbox.WriteBank("Bad.vyf");
    const std::string bytes = vyr::test::ReadBytes(bad);
    vyr::test::PatchBytes(bad, bytes.size() / 2, std::string(1, char(bytes[bytes.size() / 2] ^ 0x10)));
    ASSERT_TRUE(vyr::Path(good.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Good.vyf");
    ASSERT_TRUE(vyr::Path(bad.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Bad.vyf");

    vyr::VolumeTree tree({2}, false, true, {});
    FileBrowserWindowChecks checks;
    tree.integrityChecked.Connect(&checks, &FileBrowserWindowChecks::Checked);
    tree.VerifyVolume(vyr::VFSHolder::GetInstance()->GetVolumeByName("Good.vyf"));
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return checks.results.size() == 1; }));
    tree.VerifyVolume(vyr::VFSHolder::GetInstance()->GetVolumeByName("Bad.vyf"));
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return checks.results.size() == 2; }));
    EXPECT_EQ(checks.results, (std::vector<bool>{true, false}));
    EXPECT_EQ(tree.GetRunningChecks(), 0);

    // Cancelled: the progress window goes at once and no result follows. The bank is large enough that its
    // check is still running when the cancel comes, even on a loaded machine.
    const juce::File large = sandbox.WriteBank("Large.vyf", {{"Samples/Long.wav", std::string(48 << 20, 'x')}});
    ASSERT_TRUE(vyr::Path(large.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Large.vyf");
    tree.VerifyVolume(vyr::VFSHolder::GetInstance()->GetVolumeByName("Large.vyf"));
    auto* progress = dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    ASSERT_NE(progress, nullptr);
    progress->exitModalState(0);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return tree.GetRunningChecks() == 0; }));
    EXPECT_EQ(checks.results.size(), 2u);
    // Close the result boxes the checks left.
    for (int i = 0; i < 10; ++i)
    {
        juce::Component* box = juce::ModalComponentManager::getInstance()->getModalComponent(0);
        if (box == nullptr)
            break;
        box->exitModalState(0);
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(20));
    }
}
TEST(FileBrowserWindowTest, EjectingABankInUseShowsWhyAndKeepsIt)
{
    vyr::test::FileBrowserSandbox sandbox;
    const juce::File file = sandbox.WriteBank("Held.vyf");
    ASSERT_TRUE(vyr::Path(file.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Held.vyf");
    const std::shared_ptr<vyr::Volume> held = vyr::VFSHolder::GetInstance()->GetVolumeByName("Held.vyf");
    vyr::VolumeTree tree({2}, false, true, {});
    auto* group = dynamic_cast<vyr::VolumeGroupItem*>(tree.getRootItem());
    ASSERT_NE(group, nullptr);
    vyr::VolumeItem* row = nullptr;
    for (int i = 0; i < group->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<vyr::VolumeItem*>(group->getSubItem(i)); item != nullptr && item->Holds(held.get()))
            row = item;
    ASSERT_NE(row, nullptr);
    held->IncrementUseCount();
    row->Eject(true);
    auto* box = dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "Volume umnounting");
    EXPECT_EQ(vyr::VFSHolder::GetInstance()->GetVolumeByName("Held.vyf"), held);
    box->exitModalState(0);
    PumpEditorMessagesUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    held->DecrementUseCount();
}
} // namespace
} // namespace tzr
