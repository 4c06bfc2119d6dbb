// The demo bank as a user meets it and the README tells: made by the install-time tool into the sound-bank
// folder and indexed by the real worker; the multi page's first program name, double-clicked, opens the
// library browser page, which lists the piano (its picture kept, and compared with its golden copy) and finds
// it by typing "piano"; a double-click on it loads it into the first part and closes the page; a key sounds,
// and the single page shows the bank's description and picture.
#include "EditorTestSupport.h"
#include "HeadlessHostRun.h"
#include "LibraryBrowserTestFolder.h"

#include "Tessorin/UI/Single/ProgramInfoPanel.h"
#include "Tessorin/UI/Single/SingleModeView.h"
#include "Tessorin/UI/Single/StandardProgramView.h"
#include "Tessorin/UI/SoundImageDisplay.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/UI/Library/LibraryBrowser.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserHeader.h"

#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tzr::test
{
namespace
{
class LibraryBrowserDemoBankTest : public LibraryBrowserTestFolder
{
  protected:
    void SetUp() override
    {
        OpenTestFolder("vyr-demo-bank");
        TzrLookAndFeel::GetShared();
        product->prepareToPlay(kEditorRate, kEditorBlock);
        MakeDemoBankInBanksFolder();
        for (vyr::ConfigFile* store : {vyr::ConfigFileHolder::Instance().Get(), product->GetConfigFile()})
        {
            ResetLibraryBrowserSettings(*store);
            // As a new user has it.
            store->SetBool("Browser.autoclose", true);
        }
    }

    void TearDown() override
    {
        product.reset();
        vyr::VolumeIndexingThread::DeleteInstance();
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(20));
        CloseTestFolder();
    }
};

/** Two clicks of the left button at the target's local point, through the editor's window as a user's. */
void DoubleClickInEditor(juce::Component& editor, juce::Component& target, juce::Point<int> local)
{
    juce::ComponentPeer* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    const juce::Point<float> position = editor.getLocalPoint(&target, local).toFloat();
    juce::int64 time = juce::Time::currentTimeMillis();
    for (int click = 0; click < 2; ++click)
        for (const juce::ModifierKeys mods :
             {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, ++time);
        }
    juce::ModifierKeys::currentModifiers = {};
}

/** The program name of the parts table's first row ("Empty" while the part holds none). */
juce::Label* FirstProgramName(juce::Component& root)
{
    if (auto* label = dynamic_cast<juce::Label*>(&root);
        label != nullptr && label->getTooltip() == "preset name")
        return label;
    for (juce::Component* child : root.getChildren())
        if (juce::Label* label = FirstProgramName(*child))
            return label;
    return nullptr;
}

bool ListsTheDemoPiano(const vyr::LibraryBrowserContext& context)
{
    return std::any_of(context.results.begin(), context.results.end(),
                       [](const auto& result) { return result.name.rfind("Grand Piano", 0) == 0; });
}

TEST_F(LibraryBrowserDemoBankTest, TheBrowserListsTheDemoPianoAndADoubleClickLoadsItIntoThePart)
{
    std::unique_ptr<TessorinUI> editor(dynamic_cast<TessorinUI*>(product->createEditorIfNeeded()));
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    // As the README says: the multi page's first program name, double-clicked, opens the browser.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return FirstProgramName(*editor) != nullptr; }));
    juce::Label& name = *FirstProgramName(*editor);
    EXPECT_TRUE(name.isShowing());
    EXPECT_EQ(name.getText(), "Empty") << "no program yet";
    DoubleClickInEditor(*editor, name, {10, name.getHeight() / 2});
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return editor->GetLibraryBrowser() != nullptr; }));
    vyr::LibraryBrowser* page = editor->GetLibraryBrowser();
    vyr::LibraryBrowserContext& context = *page->GetContext();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return ListsTheDemoPiano(context) && !context.IsSearching(); },
                                        std::chrono::seconds(20)));

    vyr::LibraryBrowser::Header& header = *page->GetHeader();
    for (const char letter : {'p', 'i', 'a', 'n', 'o'})
        header.searchBox.keyPressed(juce::KeyPress(letter, 0, static_cast<juce::juce_wchar>(letter)));
    ASSERT_TRUE(PumpEditorMessagesUntil(
        [&] {
            return context.query.searchString == "piano" && context.results.size() == 1 &&
                   !context.IsSearching();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(context.results[0].filepath, "$Demo Piano.vyf/Instruments/Grand Piano.vyrp");
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    juce::Component::unfocusAllComponents();
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(30));
    const juce::Image listed = editor->createComponentSnapshot(page->getBounds(), true, 0.5f);
    EXPECT_LT(vyr::test::GoldenImageMismatch(listed, "LibraryBrowserDemoPiano", 24), 0.02);

    // A double-click on the result loads it into the part, and the browser closes by itself.
    vyr::ResultsTableView* table = BrowserPageFindTable(*page->GetContent());
    ASSERT_NE(table, nullptr);
    juce::Component* row = table->getComponentForRowNumber(0);
    ASSERT_NE(row, nullptr);
    DoubleClickInEditor(*editor, *row, {BrowserPageNameColumnX(*table), 4});
    vyr::Part& part = EditorFirstPart(*product);
    ASSERT_TRUE(PumpEditorMessagesUntil(
        [&]
        {
            vyr::Program* program = part.GetProgram();
            return program != nullptr && program->GetDisplayName() == vyr::String("Grand Piano");
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(part.GetProgram()->GetProgramPath().ToString(),
              vyr::String("$Demo Piano.vyf/Instruments/Grand Piano.vyrp"));
    RenderEditorBlock(*product, EditorMidi(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))));
    EXPECT_GT(RenderEditorPeak(*product, 20), 0.01f) << "the piano sounds on the part";

    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return editor->GetLibraryBrowser() == nullptr; }));
    ASSERT_TRUE(
        PumpEditorMessagesUntil([&] { return FirstProgramName(*editor)->getText() == "Grand Piano"; }))
        << "the parts table names it";

    // The single page describes the bank and shows its picture.
    editor->SwitchView("Single");
    StandardProgramView* view = nullptr;
    ASSERT_TRUE(PumpEditorMessagesUntil(
        [&]
        {
            auto* single = dynamic_cast<SingleModeView*>(editor->GetMainView());
            auto* panel = single != nullptr ? dynamic_cast<ProgramInfoPanel*>(&single->GetPage()) : nullptr;
            view = panel != nullptr ? dynamic_cast<StandardProgramView*>(panel->GetContent()) : nullptr;
            return view != nullptr && view->GetDescriptionEditor().getText().isNotEmpty();
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(view->GetDescriptionEditor().getText().contains("TimGM6mb.sf2"));
    auto* pictures = dynamic_cast<SoundImageDisplay*>(view->GetImageDisplay());
    ASSERT_NE(pictures, nullptr);
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(vyr::test::KeepTestScreenshot(editor->createComponentSnapshot(editor->getLocalBounds()),
                                              "SinglePageDemoPiano"));
    editor->removeFromDesktop();
    editor.reset();
}
} // namespace
} // namespace tzr::test
