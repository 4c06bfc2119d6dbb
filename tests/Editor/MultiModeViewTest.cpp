// The multi mode page on the product's own engine: its layout, the multi panel's part list edits and tabs,
// the effects rack following the selected part's program, and the editor's "Multi" view with its compact
// file browser.
#include "Editor/EditorTestSupport.h"

#include "Tessorin/UI/Effects/TzrTabbedEffectsEditor.h"
#include "Tessorin/UI/Multi/CompactFileBrowser.h"
#include "Tessorin/UI/Multi/MultiModeFXView.h"
#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/Multi/MultiPanel.h"
#include "Tessorin/UI/Multi/PartsListView.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/NativeResourceManager.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
using test::PumpEditorMessagesUntil;

// The part list and the selection are read and changed through this one element. The result is
// dereferenced directly, so the engine must have a Synth at this path.
vyr::Synth& MultiPageSynth(Tessorin& product)
{
    return *dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
}

// Names in list order. They identify a part and stay with it, unlike the display names below,
// which follow its position.
std::vector<std::string> MultiPageNames(Tessorin& product)
{
    std::vector<std::string> names;
    for (vyr::BasicSynthElement* part : MultiPageSynth(product).GetParts())
        names.push_back(part->GetName().Get().ToStdString());
    return names;
}

std::vector<std::string> MultiPageDisplayNames(Tessorin& product)
{
    std::vector<std::string> names;
    for (vyr::BasicSynthElement* part : MultiPageSynth(product).GetParts())
        names.push_back(part->GetDisplayName().ToStdString());
    return names;
}

// No selection gives an empty string, so a comparison with a part's name simply fails.
std::string MultiPageSelected(Tessorin& product)
{
    vyr::BasicSynthElement* selected = MultiPageSynth(product).GetSelectedPart();
    return selected != nullptr ? selected->GetName().Get().ToStdString() : std::string();
}

// The selection is an alias among the synth's children that stands for a part's name. This is why
// the path "/vyr/Selected Part" leads to whichever part is selected.
void MultiPageSelect(Tessorin& product, const char* name)
{
    MultiPageSynth(product).AddChildAlias(vyr::String(vyr::Synth::kSelectedPartAlias), vyr::String(name));
}

/** A program of the document's own making: with the stored form of a lock password when asked. */
vyr::Program* MakeMultiPageProgram(bool locked)
{
    // The program is handed out as a raw pointer. The tests pass it on to Part::SetProgram and do
    // not delete it.
    auto* program = new vyr::Program();
    if (locked)
    {
        // The document lives only for this block, so the state must be loaded before it ends.
        tinyxml2::XMLDocument document;
        document.Parse("<Program PasswordV2=\"x\"/>");
        program->LoadState(document.FirstChildElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current);
    }
    return program;
}

// The index is a position in the part list, not the number in a part's name. It must be within the
// list, as it is not checked.
void MultiPageSetProgram(Tessorin& product, int index, vyr::Program* program)
{
    auto* part = dynamic_cast<vyr::Part*>(MultiPageSynth(product).GetParts()[static_cast<std::size_t>(index)]);
    // The part's lock is held to the end of the function, so the program is exchanged under it.
    vyr::ScopedRecursiveLock guard(part->GetLock());
    part->SetProgram(program);
}

// Each test gets a product of its own, so parts added, removed or selected in one do not show in
// another. No editor is created here: the page and the rack are built directly on the product's
// proxy.
class MultiModeViewTest : public ::testing::Test
{
  protected:
    MultiModeViewTest() : proxy(*product.GetEngineProxy()) {}

    // Must stay above proxy, which refers to an object obtained from the product when the fixture
    // is constructed.
    Tessorin product;
    vyr::EngineProxy& proxy;
};

// Checks the page at several sizes, then the places of the panel's buttons and tabs.
TEST_F(MultiModeViewTest, APageLaysOutHeaderTableAndEffects)
{
    MultiModeView page(proxy);
    EXPECT_EQ(page.getName(), "MultiModeView");
    struct Case
    {
        int width, height;
        juce::Rectangle<int> table, effects;
    };
    // The header takes 30 pixels and the rest is halved, an odd pixel going to the table. At a
    // height of 421 there are 391 left: 196 for the table and 195 for the effects, which start at
    // 226. At 31 the single pixel left goes to the table and the effects have no height.
    for (const Case& c : {Case{720, 600, {0, 30, 720, 285}, {0, 315, 720, 285}},
                          Case{720, 31, {0, 30, 720, 1}, {0, 31, 720, 0}},
                          Case{900, 421, {0, 30, 900, 196}, {0, 226, 900, 195}}})
    {
        page.setSize(c.width, c.height);
        EXPECT_EQ(page.GetHeader().getBounds(), juce::Rectangle<int>(0, 0, c.width, 30)) << c.height;
        // These bounds are relative to the header, so the panel fills its parent from (0, 0).
        EXPECT_EQ(page.GetHeader().GetPanel().getBounds(), juce::Rectangle<int>(0, 0, c.width, 30));
        EXPECT_EQ(page.GetPartsList().getBounds(), c.table) << c.height;
        EXPECT_EQ(page.GetFXView().getBounds(), c.effects) << c.height;
        EXPECT_EQ(page.GetFXViewBounds(), c.effects);
    }

    MultiPanel& panel = page.GetHeader().GetPanel();
    // The loop left the panel 900 wide, while the positions below are those for 720.
    panel.setSize(720, 30);
    EXPECT_EQ(panel.GetAddButton().getBounds(), juce::Rectangle<int>(6, 0, 22, 27));
    EXPECT_EQ(panel.GetRemoveButton().getBounds(), juce::Rectangle<int>(30, 0, 22, 27));
    // The mixer tab covers the columns 277 to 360 and the settings tab starts at 360, so the two
    // share one column.
    EXPECT_EQ(panel.GetMixerTab().getBounds(), juce::Rectangle<int>(277, 4, 84, 23));
    EXPECT_EQ(panel.GetSettingsTab().getBounds(), juce::Rectangle<int>(360, 4, 84, 23));
    EXPECT_TRUE(panel.GetMixerTab().getToggleState()) << "a new page starts in the mixer form";
    EXPECT_FALSE(panel.GetSettingsTab().getToggleState());
    EXPECT_EQ(panel.GetAddButton().getTooltip(), "add new part");
    EXPECT_EQ(panel.GetRemoveButton().getTooltip(), "remove selected part");
}

// The product starts with four parts, so the first one added has index 4. Names and channels count
// from 0 and display names from 1.
TEST_F(MultiModeViewTest, TheAddButtonAppendsTheNextPartOnTheNextChannelAndSelectsIt)
{
    MultiModeView page(proxy);
    MultiPanel& panel = page.GetHeader().GetPanel();
    ASSERT_EQ(MultiPageNames(product), (std::vector<std::string>{"Part 0", "Part 1", "Part 2", "Part 3"}));
    // The handler is called directly, so the part is there on return and no messages need pumping.
    panel.buttonClicked(&panel.GetAddButton());
    ASSERT_EQ(MultiPageSynth(product).GetParts().size(), 5u);
    auto* added = dynamic_cast<vyr::Part*>(MultiPageSynth(product).GetParts().back());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetName().Get(), vyr::String("Part 4"));
    EXPECT_EQ(added->GetDisplayName(), vyr::String("Part 5"));
    EXPECT_EQ(added->GetMidiChannel(), 4);
    EXPECT_EQ(added->GetMidiInput(), 0);
    EXPECT_EQ(MultiPageSelected(product), "Part 4");
    // The selection's path must lead to the new part itself, not to another of the same name.
    EXPECT_EQ(proxy.getElement(vyr::String("/vyr/Selected Part")), added);

    // Channels repeat every 16 parts.
    while (MultiPageSynth(product).GetParts().size() < 17)
        panel.AddPart();
    auto* seventeenth = dynamic_cast<vyr::Part*>(MultiPageSynth(product).GetParts().back());
    // The seventeenth part has index 16, and 16 modulo 16 is channel 0 again.
    EXPECT_EQ(seventeenth->GetMidiChannel(), 0);
    EXPECT_EQ(seventeenth->GetDisplayName(), vyr::String("Part 17"));
    EXPECT_EQ(MultiPageSelected(product), "Part 16");
}

// Removes from the middle, then from the end, until the list is empty, watching names, display
// names and the selection.
TEST_F(MultiModeViewTest, RemovingPartsRenumbersOnlyTheDisplayNames)
{
    MultiModeView page(proxy);
    MultiPanel& panel = page.GetHeader().GetPanel();
    MultiPageSelect(product, "Part 1");
    panel.buttonClicked(&panel.GetRemoveButton());
    EXPECT_EQ(MultiPageNames(product), (std::vector<std::string>{"Part 0", "Part 2", "Part 3"}));
    // Part 2 and Part 3 move up one place. Their display names follow their new places while their
    // names keep the old numbers.
    EXPECT_EQ(MultiPageDisplayNames(product), (std::vector<std::string>{"Part 1", "Part 2", "Part 3"}));
    EXPECT_EQ(MultiPageSelected(product), "Part 2") << "the part after the removed one";

    // Besides adding, this selects the new part, which is what the next removal relies on. The
    // names 0, 2 and 3 are in use, so it becomes Part 1, but as the fourth in the list it is
    // displayed as Part 4.
    panel.AddPart();
    EXPECT_EQ(MultiPageNames(product).back(), "Part 1") << "the first free number";
    EXPECT_EQ(MultiPageDisplayNames(product).back(), "Part 4");

    // The last of the list hands the selection to the one before it.
    panel.RemoveSelectedPart();
    EXPECT_EQ(MultiPageSelected(product), "Part 3");
    // The loop ends because each removal selects a neighbour for the next one, until no part is
    // left.
    while (!MultiPageSynth(product).GetParts().empty())
        panel.RemoveSelectedPart();
    EXPECT_EQ(MultiPageSynth(product).GetSelectedPart(), nullptr);
    panel.RemoveSelectedPart(); // nothing to remove: nothing changes
    EXPECT_TRUE(MultiPageSynth(product).GetParts().empty());
    panel.AddPart();
    EXPECT_EQ(MultiPageSelected(product), "Part 0") << "adding after the list ran empty selects again";
}

// Follows a tab click from the panel through the product's signal to the page, which replaces its
// table instead of changing the old one.
TEST_F(MultiModeViewTest, TheTabsRebuildTheTableInTheirForm)
{
    MultiModeView page(proxy);
    page.setSize(720, 600);
    MultiPanel& panel = page.GetHeader().GetPanel();
    std::vector<bool> emitted;
    // Keeps the reported forms in order. A report of true stands for the settings form.
    struct Recorder : vyr::Trackable
    {
        std::vector<bool>* out;
        void Heard(bool settings) { out->push_back(settings); }
    } recorder;
    // Set before connecting, since Heard writes through this pointer.
    recorder.out = &emitted;
    product.SettingsModeChanged.Connect(&recorder, &Recorder::Heard);
    EXPECT_FALSE(page.IsSettingsMode());

    // A SafePointer turns null when its component is deleted, which shows that the table was
    // really replaced.
    juce::Component::SafePointer<PartsListView> first(&page.GetPartsList());
    // triggerClick posts the click as a message, so nothing has changed until the loop below has
    // run.
    panel.GetSettingsTab().triggerClick();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page.IsSettingsMode(); }));
    EXPECT_TRUE(panel.GetSettingsTab().getToggleState());
    EXPECT_FALSE(panel.GetMixerTab().getToggleState());
    // The last report is what counts, not how many there were, as one click may give more than
    // one.
    EXPECT_EQ(emitted.back(), true) << "the last report carries the final form";
    EXPECT_EQ(first.getComponent(), nullptr) << "the old table is gone";
    EXPECT_EQ(page.GetPartsList().getBounds(), juce::Rectangle<int>(0, 30, 720, 285));
    EXPECT_TRUE(page.GetPartsList().isVisible());

    // Cleared so that the next check cannot read a report left from the first click.
    emitted.clear();
    panel.GetMixerTab().triggerClick();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return !page.IsSettingsMode(); }));
    EXPECT_EQ(emitted.back(), false);
    EXPECT_EQ(page.GetPartsList().getBounds(), juce::Rectangle<int>(0, 30, 720, 285));

    // The tab already on reports its form again and the table is built anew in it.
    juce::Component::SafePointer<PartsListView> mixer(&page.GetPartsList());
    // This direct call needs no pumping: the old table must be gone as soon as it returns.
    panel.buttonClicked(&panel.GetMixerTab());
    EXPECT_EQ(mixer.getComponent(), nullptr);
    EXPECT_FALSE(page.IsSettingsMode());
}

// A request goes from the table to the page and on to the product's signal, which adds the
// selected part's path and the compact flag.
TEST_F(MultiModeViewTest, TheTableAsksTheEditorForTheBrowserOnTheSelectedPart)
{
    MultiModeView page(proxy);
    std::vector<std::pair<std::string, bool>> requests;
    struct Recorder : vyr::Trackable
    {
        std::vector<std::pair<std::string, bool>>* out;
        void Heard(const vyr::String& path, bool compact) { out->emplace_back(path.ToStdString(), compact); }
    } recorder;
    recorder.out = &requests;
    product.BrowseRequested.Connect(&recorder, &Recorder::Heard);
    page.GetPartsList().BrowseRequested.Emit();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], std::make_pair(std::string("/vyr/Selected Part"), false));
    // The rebuild replaces the table, so it is fetched again from the page for the second request.
    page.RebuildPartsList(true);
    page.GetPartsList().BrowseRequested.Emit();
    EXPECT_EQ(requests.size(), 2u) << "the new table is connected too";
}

// Moves the selection over parts with an open, a locked and no program. The rack follows through
// the message loop, so each step waits until GetElement shows the new state.
TEST_F(MultiModeViewTest, TheRackLeavesOutALockedProgramAndKeepsItsTabWhereItCan)
{
    MultiPageSetProgram(product, 0, MakeMultiPageProgram(false));
    MultiPageSetProgram(product, 1, MakeMultiPageProgram(false));
    MultiModeFXView effects(proxy);
    effects.setSize(720, 285);
    ASSERT_NE(effects.GetRack(), nullptr);
    EXPECT_EQ(effects.GetRack()->GetNumTabs(), 5) << "PRESET, PART, AUX1, AUX2, MASTER";
    EXPECT_EQ(effects.GetRack()->getBounds(), effects.getLocalBounds());
    EXPECT_EQ(effects.GetRack()->backgroundTop, 31);
    EXPECT_TRUE(effects.GetRack()->backgroundImage.isValid());

    // AUX1 stays current when another part with an open program is selected.
    effects.GetRack()->SetCurrentTab(2);
    MultiPageSelect(product, "Part 1");
    // GetElement is null for a part without a program, so it is tested before its parent is asked
    // for.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return effects.GetElement() != nullptr &&
                                                     effects.GetElement()->GetParent() ==
                                                         MultiPageSynth(product).GetParts()[1]; }));
    EXPECT_EQ(effects.GetRack()->GetNumTabs(), 5);
    EXPECT_EQ(effects.GetRack()->GetCurrentTab(), 2);

    // MASTER (index 4) is gone with the PRESET tab of a locked program: the first tab takes over.
    effects.GetRack()->SetCurrentTab(4);
    vyr::Program* locked = MakeMultiPageProgram(true);
    MultiPageSetProgram(product, 1, locked);
    // The selection has not changed here. The new program in the selected part is enough to
    // rebuild the rack.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return effects.GetElement() == locked; }));
    EXPECT_EQ(effects.GetRack()->GetNumTabs(), 4);
    EXPECT_EQ(effects.GetRack()->GetCurrentTab(), 0);

    // A part without a program: the four tabs.
    MultiPageSelect(product, "Part 2");
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return effects.GetElement() == nullptr; }));
    EXPECT_EQ(effects.GetRack()->GetNumTabs(), 4);
}

// A wrong or missing path gives a null drawable or an invalid image. Each path is printed on
// failure, so the picture at fault can be told.
TEST_F(MultiModeViewTest, ThePanelsPicturesAreInTheBundle)
{
    for (const char* path : MultiPanel::GetImagePaths())
        EXPECT_NE(vyr::DrawableCache::Instance().GetDrawable(vyr::String(path)), nullptr) << path;
    EXPECT_TRUE(vyr::DrawableCache::Instance().GetImage(vyr::String(MultiModeFXView::kBackgroundImage), true).isValid());
}

// Runs the whole editor: switching views, resizing, then opening and closing the compact browser
// in its three ways of ending or staying.
TEST_F(MultiModeViewTest, TheEditorsMultiViewShowsThePageAndItsCompactBrowserOverTheEffects)
{
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    // The caller owns the editor returned here. Were it of another type, the cast would give null
    // and the next check would stop the test.
    std::unique_ptr<TessorinUI> editor(dynamic_cast<TessorinUI*>(product.createEditorIfNeeded()));
    ASSERT_NE(editor, nullptr);
    // Going to "Single" first makes the next call a real change of view, whichever one the editor
    // starts with.
    editor->SwitchView("Single");
    editor->SwitchView("Multi");
    auto* page = dynamic_cast<MultiModeView*>(editor->GetMainView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getParentComponent(), &editor->GetMainArea());
    EXPECT_EQ(page->getBounds(), editor->GetMainArea().getLocalBounds());
    editor->SwitchView("Multi");
    // The same pointer shows that the page was kept and not built anew.
    EXPECT_EQ(editor->GetMainView(), page) << "the page shown already stays";

    product.ContentSizeChanged.Emit(1000, 700);
    EXPECT_EQ(page->getBounds(), editor->GetMainArea().getLocalBounds()) << "the page follows the window";

    page->setTopLeftPosition(0, 0);
    editor->ShowCompactBrowser(vyr::String("/vyr/Selected Part"));
    CompactFileBrowser* browser = editor->GetCompactBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getParentComponent(), &editor->GetMainArea());
    // The effects' bounds are relative to the page but the browser is a child of the main area, so
    // the page's position is added. Without it the browser would be misplaced whenever the page is
    // not at (0, 0).
    EXPECT_EQ(browser->getBounds(), page->GetFXViewBounds() + page->getPosition());
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->GetPartPath(), vyr::String("/vyr/Selected Part"));

    // "Close" ends it once its click is over.
    browser->closeRequested.Emit(false);
    // The browser is still there right after the signal. It is the sender, so deleting it during
    // its own call would pull the object away under the running code.
    EXPECT_EQ(editor->GetCompactBrowser(), browser);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return editor->GetCompactBrowser() == nullptr; }));

    // A file that gives no program changes nothing and leaves the browser open.
    editor->ShowCompactBrowser(vyr::String("/vyr/Selected Part"));
    // createTempFile only picks an unused name, so the folder itself has to be created.
    const juce::File folder = juce::File::createTempFile("multi-compact");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File text = folder.getChildFile("notes.txt");
    ASSERT_TRUE(text.replaceWithText("not a program"));
    editor->GetCompactBrowser()->OnFileChosen(vyr::Path(text.getFullPathName().toRawUTF8()));
    // The condition is never true, so this simply runs messages for 50 ms. Work put off to the
    // message loop gets its chance before the checks that nothing happened.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_NE(editor->GetCompactBrowser(), nullptr);
    EXPECT_EQ(test::EditorFirstPart(product).GetProgram(), nullptr);
    editor->SwitchView("Single");
    EXPECT_EQ(editor->GetCompactBrowser(), nullptr) << "it goes with the multi page";
    folder.deleteRecursively();
    editor.reset();
}
} // namespace
} // namespace tzr
