// The module preset display over a part's arpeggiator: loading presets of the right kind (and refusing the
// rest without touching the element, its "PresetPath" or the label), stepping through the preset files,
// saving under a name the extension is added to, a save that fails keeping everything as it was, and the
// menu of factory and user presets as data.
#include "Editor/EditorTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Effects/ArpPresetDisplay.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/EventProcessors/Arpeggiator.h"

#include <gtest/gtest.h>

namespace tzr
{
namespace
{
using test::EditorFirstPart;

// The last segment is the name the fixture gives its arpeggiator. A preset that brought its own
// name along would leave this path pointing at nothing, which is why the load tests check the name
// as well as the parameters.
const char* const kArpDisplayPath = "/vyr/Part 0/Arpeggiator";
const char* const kArpDisplayFactory = "$Resource/resource/FactoryPresets/Arpeggiator";

// Expected paths go through the same conversion as the paths handed to the display, so a stored
// "PresetPath" can be compared with ToString() character by character.
vyr::Path ArpDisplayPathOf(const juce::File& file)
{
    return vyr::Path(vyr::String(file.getFullPathName()));
}

// Puts one arpeggiator into the first part of a real product and a display over it in a test
// window. The arpeggiator is handed to the part, so the raw pointer is for reading and is not
// deleted here. The product is declared first and therefore outlives the window and the display,
// which works through the product's engine proxy.
class ArpPresetDisplayTest : public ::testing::Test
{
  protected:
    ArpPresetDisplayTest()
    {
        // getNonexistentChildFile picks a free name but creates nothing. The user folder is
        // missing when a test starts, and the menu test relies on that to see it being made.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("ArpPresetDisplayTest", "");
        userFolder = folder.getChildFile("Documents/VYR/Tessorin/User Presets/Arpeggiator");
        arp = new vyr::Arpeggiator(vyr::String("Arpeggiator"));
        EditorFirstPart(product).AddEventProcessor(arp);
        modeId = arp->GetParameterId("Mode");
        display = MakeDisplay(vyr::Path(kArpDisplayFactory), ArpDisplayPathOf(userFolder));
    }
    ~ArpPresetDisplayTest() override
    {
        // removeAllChildren detaches the display without deleting it. The unique_ptr then destroys
        // it, and the folder is deleted last, once no display refers to it.
        window.window.removeAllChildren();
        display.reset();
        folder.deleteRecursively();
    }

    // The factory and user folders are parameters so that a test can point a display at a folder
    // of its own or at one that cannot be created. The size of 680 by 23 is what the layout test's
    // coordinates are measured in.
    std::unique_ptr<ArpPresetDisplay> MakeDisplay(const vyr::Path& factory, const vyr::Path& user)
    {
        auto made =
            std::make_unique<ArpPresetDisplay>(*product.GetEngineProxy(), factory, user, vyr::String(".arp"));
        made->SetPath(vyr::String(kArpDisplayPath));
        window.Add(*made, {0, 0, 680, 23});
        return made;
    }
    // The name may contain folders, as in "Factory/a.arp", so the parent is created before the
    // text is written.
    juce::File Write(const juce::String& name, const juce::String& text)
    {
        const juce::File file = folder.getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }
    // An element without the property gives an empty string, so "unchanged" can also be checked
    // before the first successful load or save.
    vyr::String PresetPath() const
    {
        return arp->GetProperty(vyr::String("PresetPath")).GetString(vyr::String());
    }
    juce::String Label() const { return display->GetLabel().getText(); }

    Tessorin product;
    test::WidgetTestWindow window{680, 23};
    juce::File folder;
    juce::File userFolder;
    vyr::Arpeggiator* arp = nullptr;
    vyr::ParameterId modeId = 0;
    std::unique_ptr<ArpPresetDisplay> display;
};

TEST_F(ArpPresetDisplayTest, ChildrenSitOnTheRightAndOnlyTheLabelAndSaveTakeClicks)
{
    EXPECT_EQ(Label(), juce::String("Default"));
    // The button ends at 590 + 75 = 665, which leaves 15 pixels free on the right. Both arrows lie
    // inside the label's area of 200 to 575: the previous arrow starts at its left edge and the
    // next arrow ends at 559 + 16 = 575.
    EXPECT_EQ(display->GetSaveButton().getBounds(), juce::Rectangle<int>(590, 0, 75, 23));
    EXPECT_EQ(display->GetLabel().getBounds(), juce::Rectangle<int>(200, 0, 375, 23));
    EXPECT_EQ(display->GetPreviousButton().getBounds(), juce::Rectangle<int>(200, 2, 16, 19));
    EXPECT_EQ(display->GetNextButton().getBounds(), juce::Rectangle<int>(559, 2, 16, 19));
    // x = 100 is left of the label and x = 670 is past the save button's end at 665, so both
    // points are refused. x = 300 falls on the label and x = 600 on the save button.
    EXPECT_FALSE(display->hitTest(100, 10));
    EXPECT_FALSE(display->hitTest(670, 10));
    EXPECT_TRUE(display->hitTest(300, 10));
    EXPECT_TRUE(display->hitTest(600, 10));
}

TEST_F(ArpPresetDisplayTest, PresetsOfTheArpeggiatorLoadAndKeepItsNameOthersAreRefused)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool loads;
    };
    // Three root elements are accepted as long as they hold an Arpeggiator. The refusals cover an
    // unknown root, a module of another type, a root with no module, markup cut off in the middle
    // and an empty file.
    const Case cases[] = {
        {"Module.arp", "<ModulePreset><Arpeggiator Name=\"Other\" Mode=\"2\"/></ModulePreset>", true},
        {"Fx.arp", "<FXPreset><Arpeggiator Name=\"Other\" Mode=\"3\"/></FXPreset>", true},
        {"Beat.arp", "<BeatOscillator><Arpeggiator Mode=\"4\"/></BeatOscillator>", true},
        {"OtherRoot.arp", "<Preset><Arpeggiator Mode=\"5\"/></Preset>", false},
        {"OtherType.arp", "<ModulePreset><Tremolo Mode=\"5\"/></ModulePreset>", false},
        {"NoModule.arp", "<ModulePreset/>", false},
        {"NotXml.arp", "<ModulePreset><Arpeggiator Mode=\"5\"", false},
        {"Empty.arp", "", false},
    };
    for (const Case& c : cases)
    {
        // No preset in the table uses mode 1, so a different value afterwards proves that a load
        // took place, and a remaining 1 proves that a refused file did not reach the element.
        arp->SetParameter(modeId, std::int32_t{1});
        // Read anew for each case because the successful loads change it. The refused files are
        // compared with the path of Beat.arp, the last one that loaded, so a property that was
        // cleared or overwritten would show.
        const vyr::String pathBefore = PresetPath();
        const juce::String labelBefore = Label();
        const vyr::Path path = ArpDisplayPathOf(Write(c.name, c.text));
        EXPECT_EQ(display->LoadPreset(path), c.loads) << c.name;
        EXPECT_EQ(arp->GetName().Get(), vyr::String("Arpeggiator")) << c.name;
        EXPECT_EQ(Label(), labelBefore) << c.name << ": a load leaves the label";
        if (c.loads)
        {
            EXPECT_NE(arp->GetParameter<std::int32_t>(modeId), 1) << c.name;
            EXPECT_EQ(PresetPath(), path.ToString()) << c.name;
            EXPECT_TRUE(arp->GetProperty(vyr::String("PresetPath")).IsPersistent());
        }
        else
        {
            EXPECT_EQ(arp->GetParameter<std::int32_t>(modeId), 1) << c.name;
            EXPECT_EQ(PresetPath(), pathBefore) << c.name;
        }
    }
    EXPECT_FALSE(display->LoadPreset(ArpDisplayPathOf(folder.getChildFile("Absent.arp"))));
}

TEST_F(ArpPresetDisplayTest, SavingBassWritesBassArpAndNamesIt)
{
    // Mode 6 goes into the file and is set to 0 before the file is loaded back, so the 6 at the
    // end can only have come from the file.
    arp->SetParameter(modeId, std::int32_t{6});
    ASSERT_TRUE(display->SavePresetTo(userFolder.getChildFile("Bass")));
    const juce::File written = userFolder.getChildFile("Bass.arp");
    ASSERT_TRUE(written.existsAsFile());
    EXPECT_FALSE(userFolder.getChildFile("Bass").exists());
    EXPECT_EQ(Label(), juce::String("Bass"));
    EXPECT_EQ(PresetPath(), ArpDisplayPathOf(written).ToString());
    // The saved root is one of those LoadPreset accepts, and it stands at the very start of the
    // text, with no XML declaration before it.
    EXPECT_TRUE(written.loadFileAsString().startsWith("<ModulePreset>")) << written.loadFileAsString();

    // The name already ends in the extension, compared without regard to case, so the file does
    // not become "Lead.ARP.arp". The label still drops the ending.
    ASSERT_TRUE(display->SavePresetTo(userFolder.getChildFile("Lead.ARP")));
    EXPECT_TRUE(userFolder.getChildFile("Lead.ARP").existsAsFile())
        << "another case of the extension is kept";
    EXPECT_EQ(Label(), juce::String("Lead"));

    // What was saved loads back.
    arp->SetParameter(modeId, std::int32_t{0});
    ASSERT_TRUE(display->LoadPreset(ArpDisplayPathOf(written)));
    EXPECT_EQ(arp->GetParameter<std::int32_t>(modeId), 6);
}

TEST_F(ArpPresetDisplayTest, AFailedSaveKeepsThePreviousFileTheLabelAndThePresetPath)
{
    ASSERT_TRUE(display->SavePresetTo(userFolder.getChildFile("Keep")));
    const juce::File kept = userFolder.getChildFile("Keep.arp");
    const juce::String keptText = kept.loadFileAsString();
    const vyr::String pathBefore = PresetPath();

    // A folder where the file would go, and a folder below a plain file: neither can be written.
    userFolder.getChildFile("Blocked.arp").createDirectory();
    // A plain file used as a parent makes every folder below it impossible to create. It serves
    // the failed save here and the user folder that cannot be made further down.
    const juce::File plain = Write("plain", "x");
    for (const juce::File& target :
         {userFolder.getChildFile("Blocked.arp"), plain.getChildFile("Sub/Lost.arp")})
    {
        // The element now differs from what was saved, so a failed save that still wrote to
        // Keep.arp would be likely to change its text.
        arp->SetParameter(modeId, std::int32_t{7});
        EXPECT_FALSE(display->SavePresetTo(target)) << target.getFullPathName();
        EXPECT_EQ(Label(), juce::String("Keep"));
        EXPECT_EQ(PresetPath(), pathBefore);
    }
    EXPECT_EQ(kept.loadFileAsString(), keptText);
    // The search counts files and not folders, so the folder Blocked.arp is left out and Keep.arp
    // is the one match. A temporary file left by a failed save would make it two.
    EXPECT_EQ(userFolder.findChildFiles(juce::File::findFiles, false, "*").size(), 1)
        << "nothing left aside next to the presets";

    // A user folder that cannot be made: no save, a menu without user presets, nothing else.
    auto unwritable =
        MakeDisplay(vyr::Path(kArpDisplayFactory), ArpDisplayPathOf(plain.getChildFile("User")));
    EXPECT_FALSE(unwritable->SavePreset());
    const ArpPresetDisplay::PresetMenus menus = unwritable->BuildPresetMenus();
    EXPECT_EQ(menus.user.getNumItems(), 0);
    // This display is a local and is deleted when the body ends, while the window lives on in the
    // fixture, so it is detached first.
    window.window.removeChildComponent(unwritable.get());
}

TEST_F(ArpPresetDisplayTest, TheMenuListsFactoryPresetsThenTheUsersAndAChoiceLoadsAndNamesIt)
{
    ArpPresetDisplay::PresetMenus empty = display->BuildPresetMenus();
    EXPECT_TRUE(userFolder.isDirectory()) << "made when missing";
    EXPECT_EQ(empty.factory.getNumItems(), 3) << "our factory presets, without separator or \"User\"";
    // Item ids run on from the factory presets to the user's: 1 to 3 are the factory files, so the
    // first user preset gets 4. That is the id GetPath is asked for below.
    EXPECT_EQ(empty.firstUserId, 4);

    ASSERT_TRUE(display->SavePresetTo(userFolder.getChildFile("Mine")));
    const ArpPresetDisplay::PresetMenus menus = display->BuildPresetMenus();
    // The iterator does not enter submenus by default, so the user presets appear here as the
    // single entry "User", behind the separator.
    juce::PopupMenu::MenuItemIterator it(menus.factory);
    std::vector<juce::String> texts;
    while (it.next())
        texts.push_back(it.getItem().isSeparator ? juce::String("-") : it.getItem().text);
    EXPECT_EQ(texts, (std::vector<juce::String>{"Down 8ths", "Up 16ths", "Up Down Octave", "-", "User"}));
    EXPECT_EQ(menus.user.GetPath(4), ArpDisplayPathOf(userFolder.getChildFile("Mine.arp")));

    // JUCE reports 0 when a menu is closed without a choice. Id 2 is the second factory entry, and
    // 99 belongs to no entry, so it must change nothing either.
    display->ApplyPresetMenuResult(menus, 0);
    EXPECT_EQ(Label(), juce::String("Mine")) << "dismissed: nothing";
    display->ApplyPresetMenuResult(menus, 2);
    EXPECT_EQ(Label(), juce::String("Up 16ths"));
    // The stored path keeps its "$Resource" prefix instead of being turned into a location on this
    // disk.
    EXPECT_EQ(PresetPath(), vyr::String("$Resource/resource/FactoryPresets/Arpeggiator/Up 16ths.arp"));
    display->ApplyPresetMenuResult(menus, 99);
    EXPECT_EQ(Label(), juce::String("Up 16ths"));
}

TEST_F(ArpPresetDisplayTest, AWildcardPathLoadsAndSavesEveryMatchedArpeggiator)
{
    auto* synth = dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
    auto* second = new vyr::Arpeggiator(vyr::String("Arpeggiator"));
    // The second part gets an arpeggiator of the same name, so "Part*" in the path matches two
    // elements and a single display has to serve both.
    dynamic_cast<vyr::Part*>(synth->GetParts().at(1))->AddEventProcessor(second);
    ArpPresetDisplay both(*product.GetEngineProxy(), vyr::Path(kArpDisplayFactory),
                          ArpDisplayPathOf(userFolder), vyr::String(".arp"));
    both.SetPath(vyr::String("/vyr/Part*/Arpeggiator"));
    ASSERT_NE(both.GetElement(), nullptr);

    const vyr::Path preset =
        ArpDisplayPathOf(Write("Both.arp", "<ModulePreset><Arpeggiator Mode=\"5\"/></ModulePreset>"));
    ASSERT_TRUE(both.LoadPreset(preset));
    for (vyr::Arpeggiator* each : {arp, second})
    {
        EXPECT_EQ(each->GetParameter<std::int32_t>(modeId), 5);
        EXPECT_EQ(each->GetProperty(vyr::String("PresetPath")).GetString(vyr::String()), preset.ToString());
        EXPECT_EQ(each->GetName().Get(), vyr::String("Arpeggiator"));
    }
    // One file is written for the two elements, and both must then name it as their preset.
    ASSERT_TRUE(both.SavePresetTo(userFolder.getChildFile("Shared")));
    const vyr::String saved = ArpDisplayPathOf(userFolder.getChildFile("Shared.arp")).ToString();
    for (vyr::Arpeggiator* each : {arp, second})
        EXPECT_EQ(each->GetProperty(vyr::String("PresetPath")).GetString(vyr::String()), saved);
    EXPECT_EQ(both.GetLabel().getText(), juce::String("Shared"));
}

TEST_F(ArpPresetDisplayTest, ArrowsStepThroughPresetFilesWithoutWrappingAndSkipOtherFiles)
{
    Write("Factory/a.arp", "<ModulePreset><Arpeggiator Mode=\"1\"/></ModulePreset>");
    // By name this file sits between the two presets, so a step from a.arp that did not filter by
    // extension would stop here.
    Write("Factory/b.txt", "not a preset");
    Write("Factory/c.arp", "<ModulePreset><Arpeggiator Mode=\"3\"/></ModulePreset>");
    display = MakeDisplay(ArpDisplayPathOf(folder.getChildFile("Factory")), ArpDisplayPathOf(userFolder));
    const vyr::Path a = ArpDisplayPathOf(folder.getChildFile("Factory/a.arp"));
    const vyr::Path c = ArpDisplayPathOf(folder.getChildFile("Factory/c.arp"));

    ASSERT_TRUE(display->LoadPreset(a));
    // triggerClick posts a message instead of calling the handler at once, so the test pumps
    // messages until the label changes. LoadPreset left the label alone, so "c" can only come from
    // the step.
    display->GetNextButton().triggerClick();
    ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return Label() == "c"; }));
    EXPECT_EQ(arp->GetParameter<std::int32_t>(modeId), 3);
    // The second argument is true for the previous preset and false for the next. From c.arp,
    // false finds nothing further and true leads back to a.arp.
    display->StepPreset(c, false);
    EXPECT_EQ(Label(), juce::String("c")) << "no wrap-around at the end";
    display->StepPreset(c, true);
    EXPECT_EQ(Label(), juce::String("a"));
    display->StepPreset(a, true);
    EXPECT_EQ(Label(), juce::String("a")) << "none before the first";

    // Outside both folders: the preset after the first one found, whichever arrow.
    vyr::Path first;
    // Which file is found first is not assumed: the expectation takes the other of the two
    // presets, whichever comes first. The step below asks for the previous preset and still gets
    // the one after the first.
    ASSERT_TRUE(ArpPresetDisplay::FindFirstPreset(ArpDisplayPathOf(folder.getChildFile("Factory")), first,
                                                  vyr::String(".arp")));
    display->StepPreset(vyr::Path("/elsewhere/x.arp"), true);
    EXPECT_EQ(Label(), juce::String(first == a ? "c" : "a"));
}
} // namespace
} // namespace tzr
