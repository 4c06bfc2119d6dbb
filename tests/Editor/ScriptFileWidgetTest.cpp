// Script file selectors and drop areas in their views, made by a running script: the selector lists the
// folders and the files of its patterns, reports a selection and an activation to the script with the path,
// walks to the next and previous selectable file (and stops at the end), and applies its settings and
// colours; a vanished folder leaves the page working. The drop area takes what its format accepts, shows the
// dropping colour only while a drag is over it, lets clicks through, and hands the dropped path to the script.
#include "Editor/EditorTestSupport.h"
#include "Editor/ScriptWidgetViewRig.h"

#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/DnDArea.h"
#include "Vyr/Script/ScriptUI/DnDAreaComponent.h"
#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/FileSelectorComponent.h"
#include "Vyr/UI/FileBrowser/FileColumnViewItem.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using vyr::Path;
using vyr::String;
using vyr::ScriptUI::DnDArea;
using vyr::ScriptUI::DnDAreaComponent;
using vyr::ScriptUI::FileSelector;
using vyr::ScriptUI::FileSelectorComponent;
using vyr::ScriptUI::WidgetWrapper;

/** A folder of sub/d.wav, a.wav, b.txt, c.wav, two MIDI files and a fake one, and a script whose selector
    lists it for "*.wav" and whose drop area takes MIDI files; every callback appends to the global `calls`. */
struct FileWidgetRig : tzr::test::ScriptWidgetViewRig
{
    explicit FileWidgetRig(const std::string& extra = "")
    {
        folder = images.getChildFile("files");
        folder.getChildFile("sub").createDirectory();
        for (const char* name : {"sub/d.wav", "a.wav", "b.txt", "c.wav"})
            folder.getChildFile(name).replaceWithText("x");
        for (const char* name : {"one.mid", "two.mid"})
        {
            const char header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
            folder.getChildFile(name).replaceWithData(header, sizeof header);
        }
        folder.getChildFile("fake.mid").replaceWithText("not a standard MIDI file");
        const std::string source = std::string(vyr::test::script::kPassThrough) + R"(
calls = {}
files = FileSelector{'Files', basepath = ')" + Native("") + R"(', filetype = '*.wav'}
files.pathSelected = function(w) calls[#calls + 1] = 'selected ' .. w.filepath end
files.pathActivated = function(w) calls[#calls + 1] = 'activated ' .. w.filepath end
drop = DnDArea{'Drop', acceptedFileFormat = FileFormat.MIDI}
drop.bounds = {400, 0, 100, 60}
drop.fileDropped = function(w) calls[#calls + 1] = 'dropped ' .. w.filepath end
)" + extra;
        EXPECT_TRUE(script.LoadSource(source)) << script.script->GetLogger().GetText();
        for (std::size_t i = 0; i < Widgets().GetWidgetCount(); ++i)
        {
            if (auto* found = dynamic_cast<FileSelector*>(Widgets().GetWidget(i)))
                files = found;
            if (auto* found = dynamic_cast<DnDArea*>(Widgets().GetWidget(i)))
                drop = found;
        }
        Show();
        content->setSize(720, 480);
        content->ProcessWidgetUpdates();
    }

    std::string Native(const char* relative) const
    {
        return (*relative == 0 ? folder : folder.getChildFile(relative)).getFullPathName().toStdString();
    }
    FileSelectorComponent& Selector() { return *dynamic_cast<FileSelectorComponent*>(View<WidgetWrapper>(files).GetContent()); }
    DnDAreaComponent& Area() { return *dynamic_cast<DnDAreaComponent*>(View<WidgetWrapper>(drop).GetContent()); }
    /** The row of the root column with that file name. */
    vyr::FileColumnViewItem* Row(const char* name)
    {
        for (const auto& child : Selector().GetRootFileItem()->GetChildren())
            if (auto* item = static_cast<vyr::FileColumnViewItem*>(child.get()); item->GetPath().GetFileName() == String(name))
                return item;
        return nullptr;
    }
    /** Runs a block (the script takes the component messages) and answers the callbacks' record. */
    std::string Calls()
    {
        script.Block();
        lua_State* state = script.script->GetLuaManager()->GetState();
        lua_getglobal(state, "calls");
        std::string joined;
        for (int i = 1; lua_istable(state, -1) && i <= static_cast<int>(lua_objlen(state, -1)); ++i)
        {
            lua_rawgeti(state, -1, i);
            joined += (joined.empty() ? "" : ", ") + std::string(lua_tostring(state, -1));
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
        return joined;
    }
    /** The chunk, then the view's turn: its updates, then what they posted from the message loop. */
    void RunLua(const std::string& chunk)
    {
        EXPECT_EQ(vyr::test::script::RunInScript(*script.script, chunk), "") << chunk;
        content->ProcessWidgetUpdates();
        tzr::test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    juce::File folder;
    FileSelector* files = nullptr;
    DnDArea* drop = nullptr;
};

TEST(ScriptFileWidgetTest, TheSelectorListsItsPatternsAndTellsTheScriptWhatWasSelectedAndActivated)
{
    FileWidgetRig rig;
    ASSERT_NE(rig.files, nullptr);
    std::vector<std::string> listed;
    for (const auto& child : rig.Selector().GetRootFileItem()->GetChildren())
        listed.push_back(static_cast<vyr::FileColumnViewItem*>(child.get())->GetPath().GetFileName().ToStdString());
    EXPECT_EQ(listed, (std::vector<std::string>{"sub", "a.wav", "c.wav"})) << "folders first, then the patterns' files";
    EXPECT_FALSE(rig.View<WidgetWrapper>(rig.files).IsLabelVisible());
    EXPECT_EQ(rig.Selector().GetRowHeight(), 20);
    EXPECT_EQ(rig.Selector().columnWidth, 120);

    rig.Row("a.wav")->ItemSelected();
    rig.Row("c.wav")->ItemActivated();
    rig.Row("sub")->ItemActivated(); // a folder opens, it is never activated
    // The user moves on before the script's turn: each message keeps its own path.
    rig.Row("sub")->ItemSelected();
    EXPECT_EQ(rig.Calls(), "selected " + rig.Native("a.wav") + ", activated " + rig.Native("c.wav") + ", selected " +
                               rig.Native("sub"));
    EXPECT_EQ(rig.files->GetFilePath().ToStdString(), rig.Native("sub"));
}

TEST(ScriptFileWidgetTest, NextAndPrevWalkTheSelectableFilesAndStopAtTheEnd)
{
    FileWidgetRig rig;
    rig.Row("a.wav")->ItemSelected();
    rig.Calls();
    rig.RunLua("calls = {}; files:next()");
    EXPECT_EQ(rig.Calls(), "selected " + rig.Native("c.wav")) << "b.txt is not selectable";
    rig.RunLua("calls = {}; files:next()");
    EXPECT_EQ(rig.Calls(), "") << "the last file: nothing is called";
    EXPECT_EQ(rig.Selector().GetCurrentPath().ToString().ToStdString(), rig.Native("c.wav"));
    rig.RunLua("calls = {}; files:prev(); files:prev()");
    EXPECT_EQ(rig.Calls(), "selected " + rig.Native("a.wav") + ", selected " + rig.Native("sub/d.wav"));
}

TEST(ScriptFileWidgetTest, AFullRefreshAppliesTheSettingsTheColoursAndTheFilePath)
{
    FileWidgetRig rig;
    rig.RunLua("files.filepath = '" + rig.Native("sub/d.wav") + "'; files.columnWidth = 90; files.rowHeight = 14; "
               "files.scrollBarThickness = 5; files.displayExtension = false; files.fillStyle = 'solid'; "
               "files.allowDnD = false; files.invertColourOnSelection = true; files.fontSize = 10; "
               "files.backgroundColour = '#ff112233'; files.textColour = '#ff445566'; "
               "files.scrollBarThumbColour = '#ff778899'; files.arrowColour = '#ffabcdef'");
    FileSelectorComponent& view = rig.Selector();
    EXPECT_EQ(view.GetCurrentPath().ToString().ToStdString(), rig.Native("sub/d.wav"));
    EXPECT_EQ(view.GetColumnCount(), 2) << "the columns open along the file path";
    EXPECT_EQ(view.columnWidth, 90);
    EXPECT_EQ(view.GetRowHeight(), 14);
    EXPECT_EQ(view.GetScrollBarThickness(), 5);
    EXPECT_FALSE(view.GetShowExtensions());
    EXPECT_EQ(rig.Row("a.wav")->GetDisplayText(), "a");
    EXPECT_TRUE(view.solidFill);
    EXPECT_FALSE(view.GetDragEnabled());
    EXPECT_TRUE(view.contrastingSelection);
    EXPECT_FLOAT_EQ(view.font.getHeight(), 10.0f);
    EXPECT_EQ(view.findColour(vyr::ColumnView::backgroundColourId).getARGB(), 0xff112233u);
    EXPECT_EQ(view.findColour(juce::ListBox::textColourId).getARGB(), 0xff445566u);
    EXPECT_EQ(view.findColour(juce::ScrollBar::thumbColourId).getARGB(), 0xff778899u);
    EXPECT_EQ(view.findColour(vyr::ColumnView::arrowColourId).getARGB(), 0xffabcdefu);
    rig.RunLua("files.filetype = '*.txt'");
    EXPECT_EQ(view.GetFileType(), String("*.txt"));
    EXPECT_NE(rig.Row("b.txt"), nullptr);
    EXPECT_EQ(rig.Row("a.wav"), nullptr);
}

TEST(ScriptFileWidgetTest, AVanishedFolderLeavesThePageWorking)
{
    tzr::test::ScriptWidgetViewRig rig;
    const juce::File gone = rig.images.getChildFile("gone");
    gone.createDirectory();
    auto* files = rig.Add<FileSelector>(String("files"));
    files->SetBasePath(String(gone.getFullPathName()));
    files->SetFileType(String("*.wav"));
    auto* after = rig.Add<DnDArea>(String("after"));
    after->SetSize(40, 30);
    ASSERT_TRUE(gone.deleteRecursively());
    rig.Show();
    rig.content->setSize(400, 200);
    rig.content->ProcessWidgetUpdates();
    files->SelectNext();
    rig.content->ProcessWidgetUpdates();
    EXPECT_EQ(rig.View<WidgetWrapper>(after).getWidth(), 40);
    EXPECT_TRUE(rig.content->createComponentSnapshot(rig.content->getLocalBounds(), true, 1.0f).isValid());
}

/** The page as the drag-and-drop target a drag reaches. */
vyr::PathDragAndDropTarget& Page(tzr::test::ScriptWidgetViewRig& rig)
{
    return *rig.content;
}

TEST(ScriptFileWidgetTest, TheDropAreaTakesWhatItsFormatAcceptsAndGivesTheScriptThePath)
{
    FileWidgetRig rig;
    ASSERT_NE(rig.drop, nullptr);
    DnDAreaComponent& area = rig.Area();
    const Path one(rig.Native("one.mid").c_str()), two(rig.Native("two.mid").c_str());
    const Path fake(rig.Native("fake.mid").c_str()), sub(rig.Native("sub").c_str());
    struct Case
    {
        std::int32_t format;
        std::vector<Path> paths;
        bool accepted;
    };
    const Case cases[] = {
        {DnDAreaComponent::MIDI, {one}, true},   {DnDAreaComponent::MIDI, {one, two}, false},
        {DnDAreaComponent::MIDI, {fake}, false}, {DnDAreaComponent::Audio, {one}, false},
        {DnDAreaComponent::All, {one, two}, true}, {DnDAreaComponent::All, {sub}, true},
        {7, {one}, false},
    };
    for (const Case& c : cases)
    {
        area.SetAcceptedFileFormat(c.format);
        EXPECT_EQ(area.IsInterestedInPaths(c.paths), c.accepted) << c.format << " " << c.paths.size();
    }
    area.SetAcceptedFileFormat(DnDAreaComponent::MIDI);

    EXPECT_FALSE(area.hitTest(5, 5)) << "clicks pass through while no drag is over the page";
    Page(rig).PathDragEnter({one}, 0, 0);
    EXPECT_TRUE(area.hitTest(5, 5));
    auto pixel = [&rig, &area]
    {
        const juce::Image shot = rig.content->createComponentSnapshot(rig.content->getLocalBounds(), true, 1.0f);
        const auto at = area.getScreenBounds().getCentre() - rig.content->getScreenPosition();
        return shot.getPixelAt(at.x, at.y).getARGB();
    };
    EXPECT_EQ(pixel(), 0xff808080u) << "the background";
    area.PathDragEnter({one}, 5, 5);
    EXPECT_EQ(pixel(), 0xffd3d3d3u) << "the dropping colour while the drag is over the area";
    area.PathDragExit({one});
    EXPECT_EQ(pixel(), 0xff808080u);
    Page(rig).PathDragExit({one});
    EXPECT_FALSE(area.hitTest(5, 5));

    area.PathDragEnter({one}, 5, 5);
    area.PathDropped({one}, 5, 5);
    EXPECT_FALSE(area.IsHighlighted());
    EXPECT_EQ(rig.Calls(), "dropped " + rig.Native("one.mid"));
    EXPECT_STREQ(rig.drop->GetFilePath(), rig.Native("one.mid").c_str());

    // A folder dropped on an area that takes everything reaches the script as a path like any other.
    rig.RunLua("calls = {}; drop.acceptedFileFormat = FileFormat.All");
    ASSERT_TRUE(area.IsInterestedInPaths({sub}));
    area.PathDropped({sub, one}, 5, 5);
    EXPECT_EQ(rig.Calls(), "dropped " + rig.Native("sub")) << "the first path only";
}
} // namespace
