// Module presets: a script shipped in the resource archive takes the place of the one a program stored,
// when the program's script lies on a sound bank. "Dummy" states bring a script's saved data and nothing
// else of the element.
#include "ScriptTestSupport.h"

#include "BankBuilder/BankBuilder.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/FileSystem/NativeResourceManager.h"
#include "Vyr/FileSystem/ResourceFS.h"
#include "Vyr/FileSystem/TestArchive.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Callbacks that add `shift` to note keys and save back the text they were loaded with. */
std::string PresetTestScript(int shift)
{
    // Keys move for note-on (144) and note-off (128) alike, so a shifted note is also released
    // under its new key. Two scripts with different shifts can be told apart by their output: with
    // shift 0 key 60 leaves as 60, with 12 it leaves as 72. A save returns 'none' unless _onLoad
    // ran before it.
    return "restored = 'none'\n"
           "function _onLoad(text) restored = text end\n"
           "function _onSave() return restored end\n"
           "function _processUntil(t) end function _onTransport(p) end function _onAsync(c) end\n"
           "function _processEvent(e)\n"
           "  if e.type == 144 or e.type == 128 then e.note = e.note + " +
           std::to_string(shift) +
           " end\n"
           "  __LuaManager:postEvent(e, 0)\n"
           "end\n";
}

std::string PresetTestFile(const std::string& source)
{
    // CDATA lets quotes and angle brackets of the Lua text stand unescaped; the source itself must
    // not contain the closing mark "]]>".
    return "<ModulePreset><ScriptProcessor><script><![CDATA[" + source +
           "]]></script></ScriptProcessor></ModulePreset>";
}

/** The error texts the engine delivers. */
struct PresetTestErrors : ErrorListener
{
    // Copies the text out, so the list does not depend on how long the Error object lives.
    void ErrorReported(Error* error) override { texts.push_back(error->GetDetail().ToStdString()); }
    std::vector<std::string> texts;
};

/** A sound bank "PresetBank.vyf" holding a script, a program and a script without preset, and a resource
    archive whose "Arp.fxps" for that bank is `preset`; both mounted for the test's life. */
class ScriptPresetTest : public ::testing::Test
{
  protected:
    // Returns void because the ASSERT_ macros cannot be used in a function that returns a value.
    void MountVolumes(const std::string& preset)
    {
        const juce::File bankFile = logs.folder.getChildFile("PresetBank.vyf");
        // None of these files changes a key. In the tests below a shift of 12 can therefore only
        // come from the preset, and an unshifted key from the stored script or from a bypass.
        WriteBank(bankFile, {{"Scripts/Arp.lua", "-- on the bank"},
                             {"Scripts/Plain.lua", "-- no preset"},
                             {"Programs/Lead.vyrp", "<VYR4/>"}});
        bank = std::make_shared<VyrFS2Volume>(Path(bankFile.getFullPathName().toRawUTF8()), true);
        ASSERT_TRUE(VFSHolder::GetInstance()->Mount(bank));
        const juce::File archive = logs.folder.getChildFile("resource.zip");
        // The entry is named after the bank file with its extension, then the script's base name
        // with .fxps. The script's folder inside the bank does not appear:
        // $PresetBank.vyf/Scripts/Arp.lua belongs to PresetBank.vyf/Arp.fxps.
        ASSERT_TRUE(WriteTestArchive(archive, {{"resource/lua/patches/PresetBank.vyf/Arp.fxps", preset}}));
        ASSERT_TRUE(resourceArchive.SetArchiveFile(archive));
        resources = std::make_shared<ResourceFS>(resourceArchive);
        ASSERT_TRUE(VFSHolder::GetInstance()->Mount(resources)) << "another $Resource is mounted";
    }

    void TearDown() override
    {
        // Both pointers are null in tests that never call MountVolumes, and after a test has
        // unmounted and reset them itself.
        if (resources != nullptr)
            VFSHolder::GetInstance()->Unmount(resources.get());
        if (bank != nullptr)
            VFSHolder::GetInstance()->Unmount(bank.get());
    }

    /** Loads the program's stored node (the pass-through script) with the given properties. */
    static bool LoadStored(ScriptRig& rig, const std::string& properties, const Path& baseFolder = Path())
    {
        // The stored script has shift 0 and the saved text "kept", so callers can check separately
        // which script runs and whether the saved data arrived.
        const std::string xml = ScriptRig::StateXml(
            PresetTestScript(0), "<Properties " + properties + "/><state><![CDATA[kept]]></state>");
        tinyxml2::XMLDocument document;
        if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
            return false;
        ElementLoadContext context;
        // A relative ScriptPath is looked up from here; with the default empty path the properties
        // alone have to lead to the bank.
        context.baseFolder = baseFolder;
        return rig.script->LoadStateAndFinish(document.FirstChildElement(), context, DocumentFormat::current);
    }

    /** The key that a note-on of key 60 arrives with after the script's first block. */
    static std::vector<int> KeysOut(ScriptRig& rig)
    {
        // Uses up the block in which a fresh load sends its two controllers.
        rig.Block();
        // A list and not a single key, so that a lost or doubled note also fails the comparison.
        std::vector<int> keys;
        for (const Event& event : rig.Block({Note(true, 60)}))
            if (event.IsNoteOn())
                keys.push_back(event.data1);
        return keys;
    }

    LogFolder logs;
    // Declared before resources, which is built from it: members are destroyed in reverse order,
    // so the fixture lets go of the volume first.
    NativeResourceManager resourceArchive;
    std::shared_ptr<Volume> bank;
    std::shared_ptr<Volume> resources;
};

struct PresetPlace
{
    const char* name;
    std::string properties;
    const char* baseFolder;
    // 72 when the preset with shift 12 runs, 60 when the stored script does.
    int expectedKey;
};

// The first three places reach the bank by different routes: the script's own path, a relative
// path with the document's folder, and the original program's path when the script's path leads
// nowhere. The other three must fall back to the stored script without reporting an error.
TEST_F(ScriptPresetTest, AScriptOnASoundBankRunsItsModulePresetAndKeepsItsSavedData)
{
    MountVolumes(PresetTestFile(PresetTestScript(12)));
    const std::string native = logs.folder.getChildFile("Arp.lua").getFullPathName().toStdString();
    // Has the base name of the script that does have a preset, so the case on a plain disk differs
    // from the first one by its place alone.
    logs.folder.getChildFile("Arp.lua").replaceWithText("-- on disk");
    const PresetPlace places[] = {
        {"script on the bank", "ScriptPath=\"$PresetBank.vyf/Scripts/Arp.lua\"", "", 72},
        {"document on the bank", "ScriptPath=\"Scripts/Arp.lua\"", "$PresetBank.vyf", 72},
        {"program from the bank",
         "ScriptPath=\"/gone/Arp.lua\" OriginalProgramPath=\"$PresetBank.vyf/Programs/Lead.vyrp\"", "", 72},
        {"script on a plain disk", "ScriptPath=\"" + native + "\"", "", 60},
        {"no preset for the script", "ScriptPath=\"$PresetBank.vyf/Scripts/Plain.lua\"", "", 60},
        {"missing script file", "ScriptPath=\"$PresetBank.vyf/Scripts/Gone.lua\"", "", 60},
    };
    for (const PresetPlace& place : places)
    {
        ScriptRig rig;
        PresetTestErrors errors;
        rig.engine->AddErrorListener(&errors);
        ASSERT_TRUE(LoadStored(rig, place.properties, Path(place.baseFolder))) << place.name;
        EXPECT_FALSE(rig.script->HasError()) << place.name;
        EXPECT_EQ(KeysOut(rig), std::vector<int>{place.expectedKey}) << place.name;
        // "kept" goes in through _onLoad and comes back through _onSave, so finding it shows that
        // the running script was given the data.
        EXPECT_NE(rig.Save().find("<state><![CDATA[kept]]></state>"), std::string::npos)
            << place.name << ": the stored saved data reaches the script in use";
        // An error still waiting in the engine would not be in texts yet, so the delivery comes
        // before the check.
        rig.engine->UpdateErrors();
        // The message is evaluated only when the expectation fails, and then texts has a first
        // element for front() to return.
        EXPECT_TRUE(errors.texts.empty()) << place.name << ": " << errors.texts.front();
        // errors is destroyed before rig, so the engine must not keep its address.
        rig.engine->RemoveErrorListener(&errors);
    }
}

struct BrokenPreset
{
    const char* name;
    // A std::string, since one case contains zero bytes.
    std::string file;
};

TEST_F(ScriptPresetTest, AnUnreadablePresetIsReportedAndTheStoredScriptRuns)
{
    // Forty characters end just after the "<" that would open the CDATA section, so the elements
    // stay unclosed. The binary case passes its length of 7, because a string built from the
    // pointer alone would stop at the leading zero byte and repeat the empty case.
    const BrokenPreset cases[] = {
        {"empty file", ""},
        {"cut short", PresetTestFile(PresetTestScript(12)).substr(0, 40)},
        {"other root", "<Preset><ScriptProcessor><script>x</script></ScriptProcessor></Preset>"},
        {"no script", "<ModulePreset><ScriptProcessor/></ModulePreset>"},
        {"binary bytes", std::string("\x00\xff\x1bLua\x00", 7)},
    };
    for (const BrokenPreset& c : cases)
    {
        MountVolumes(c.file);
        {
            // The inner scope destroys the rig before the volumes it loaded from are unmounted.
            ScriptRig rig;
            PresetTestErrors errors;
            rig.engine->AddErrorListener(&errors);
            ASSERT_TRUE(LoadStored(rig, "ScriptPath=\"$PresetBank.vyf/Scripts/Arp.lua\"")) << c.name;
            EXPECT_FALSE(rig.script->HasError()) << c.name;
            EXPECT_EQ(KeysOut(rig), std::vector<int>{60}) << c.name << ": the program's own script";
            rig.engine->UpdateErrors();
            // One load gives exactly one report; the assertion also guards the index below.
            ASSERT_EQ(errors.texts.size(), 1u) << c.name;
            EXPECT_NE(errors.texts[0].find("The module preset $Resource/resource/lua/patches/PresetBank.vyf/"
                                           "Arp.fxps cannot be read"),
                      std::string::npos)
                << errors.texts[0];
            rig.engine->RemoveErrorListener(&errors);
        }
        // Called by hand so that the next case can mount a bank and a resource volume of the same
        // names again.
        TearDown();
        // With both pointers null, the fixture's own TearDown after the last case does not unmount
        // a second time.
        bank.reset();
        resources.reset();
    }
}

TEST_F(ScriptPresetTest, APresetWhoseScriptFailsSilencesTheElementLikeAnyBrokenScript)
{
    // The preset file is well-formed and can be read; only the Lua text inside is broken. The
    // stored script does not step in here, unlike with an unreadable file.
    MountVolumes(PresetTestFile("function ("));
    ScriptRig rig;
    ASSERT_TRUE(LoadStored(rig, "ScriptPath=\"$PresetBank.vyf/Scripts/Arp.lua\""));
    EXPECT_TRUE(rig.script->HasError());
    // The failed script sends the two controllers once and drops the note; the next block brings
    // nothing at all.
    const std::vector<Event> first = rig.Block({Note(true, 60)});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(IsPanic(first[0], 120) && IsPanic(first[1], 123));
    EXPECT_TRUE(rig.Block({Note(true, 61)}).empty());
    EXPECT_NE(logs.Text().indexOf("expected"), -1) << logs.Text();
    // The script never ran, so it could not return its data: the save has to write back the stored
    // text and the script's path.
    const std::string saved = rig.Save();
    EXPECT_NE(saved.find("<state><![CDATA[kept]]></state>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Scripts/Arp.lua"), std::string::npos) << saved;
}

struct DummyCase
{
    const char* name;
    bool dummy;
};

std::string DummyTestNode(bool dummy)
{
    // The element is left open: callers append a script if they want one, and then the closing
    // tag.
    return std::string("<ScriptProcessor Name=\"Other\" Bypass=\"1\" API_version=\"22\">") +
           (dummy ? "<Dummy/>" : "") +
           "<Properties Colour=\"red\"/><ScriptData/><state><![CDATA[fresh]]></state>";
}

TEST_F(ScriptPresetTest, ADummyNodeBringsOnlyTheSavedDataThroughALoad)
{
    for (const DummyCase& c : {DummyCase{"dummy", true}, DummyCase{"plain", false}})
    {
        ScriptRig rig;
        ASSERT_TRUE(rig.Load(DummyTestNode(c.dummy) + "<script><![CDATA[" + PresetTestScript(12) +
                             "]]></script></ScriptProcessor>"))
            << c.name;
        EXPECT_FALSE(rig.script->HasError()) << c.name;
        EXPECT_NE(rig.Save().find("<state><![CDATA[fresh]]></state>"), std::string::npos)
            << c.name << ": the saved data reaches the script";
        // Only the plain node brings its property and its bypass.
        EXPECT_EQ(rig.script->HasProperty(String("Colour")), !c.dummy) << c.name;
        EXPECT_EQ(EventProcessor::IsBypassed(rig.script->GetPrototypeState()), !c.dummy) << c.name;
        // Both nodes contain the script with shift 12. The dummy one runs it and gives 72; the
        // plain one is bypassed, so key 60 passes unchanged.
        EXPECT_EQ(KeysOut(rig), std::vector<int>{c.dummy ? 72 : 60})
            << c.name << ": bypassed only when applied";
    }
}

TEST_F(ScriptPresetTest, ADummyStateLoadedWhileRunningKeepsTheElementAsItIs)
{
    for (const DummyCase& c : {DummyCase{"dummy", true}, DummyCase{"plain", false}})
    {
        ScriptRig rig;
        ASSERT_TRUE(rig.LoadSource(PresetTestScript(12))) << c.name;
        rig.script->SetName(String("Mine"));
        EXPECT_EQ(KeysOut(rig), std::vector<int>{72}) << c.name;

        auto document = std::make_unique<tinyxml2::XMLDocument>();
        // This node has no script, so the one already running, with shift 12, stays in use.
        ASSERT_EQ(document->Parse((DummyTestNode(c.dummy) + "</ScriptProcessor>").c_str()),
                  tinyxml2::XML_SUCCESS);
        rig.script->SetPendingState(std::move(document));
        std::vector<int> keys;
        // Reads the very next block instead of calling KeysOut, which would discard it: the
        // pending state must already count here.
        for (const Event& event : rig.Block({Note(true, 60)}))
            if (event.IsNoteOn())
                keys.push_back(event.data1);
        EXPECT_EQ(keys, std::vector<int>{c.dummy ? 72 : 60}) << c.name << ": bypassed only when applied";
        rig.script->DeliverPendingMessages();
        EXPECT_FALSE(rig.script->HasError()) << c.name;
        // The node is named "Other", yet neither form renames the element on this path, whereas a
        // load through Load takes the node's name.
        EXPECT_EQ(rig.script->GetName().Get(), "Mine") << c.name;
        EXPECT_NE(rig.Save().find("<state><![CDATA[fresh]]></state>"), std::string::npos)
            << c.name << ": the saved data reaches the script";
    }
}
} // namespace
} // namespace vyr::test::script
