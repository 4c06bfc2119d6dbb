// What a script reads of the engine beside parameter values: the product, display and folder globals, the
// members that describe an element (display name, children, parts, output, parameter definitions and
// connections, modulation sources by name) and the collections of inserts, auxes, sub elements, sends,
// connections and modulation sources, all over a program that holds each kind.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Script/Api/HostGlobals.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
/** The part gets an insert, an empty slot and a second insert, an aux effect, a send and extra output 3; the
    keygroup an envelope driving its gain and the oscillator's pitch unmodulated. */
void AddEveryKind(ScriptRig& rig)
{
    // Slots 0 and 2 are filled and slot 1 is left empty, so the script must see three inserts,
    // with nil at index 2.
    rig.part->SetInsertEffect(new AuxEffect(String("Insert A")), 0);
    rig.part->SetInsertEffect(new AuxEffect(String("Insert C")), 2);
    rig.part->AddAuxEffect(new AuxEffect(String("Hall")));
    rig.part->AddBusRouter(new BusRouter(String("Send 1")));
    // The number at the end of this name is what the script reads as Part.output, here 3.
    rig.part->SetOutputName(String("$Engine/Out 3"));
    rig.part->SetDisplayName(String("Lead Part"));

    std::unique_ptr<DAHDSR> envelope = DAHDSR::CreateDefault(String("Amp. Env"));
    // release() gives up the unique_ptr's ownership, so from here on the envelope is the
    // keygroup's.
    rig.keygroup->AddControlSignalSource(envelope.release());
    ModulationRequest amp;
    amp.name = "AmpEnvMod";
    amp.parameterId = Keygroup::GetGainId();
    // Refers to the envelope by the name it was created with; the two strings have to stay the
    // same.
    amp.source = "Amp. Env";
    rig.keygroup->AddConnection(amp, true);
}

class ElementInfoTest : public ::testing::Test
{
  protected:
    ElementInfoTest()
    {
        // The product, display size and script path are set before the load, so that the script's
        // globals can pick them up.
        ScriptHostInfo::SetProduct("9.8.7", "com.example.scripttest");
        ScriptHostInfo::SetDisplaySize(1280, 1024);
        rig.script->SetProperty(String("ScriptPath"), ElementProperty(String("/a/b/s.lua"), true));
        rig.program->SetProgramPath(String("/banks/Lead.vyrp"));
        EXPECT_TRUE(rig.LoadSource(kPassThrough));
        EXPECT_FALSE(rig.script->HasError()) << logs.Text();
        // Changed after the load on purpose: the script must go on reporting 1280 by 1024, which
        // shows that the size was taken when it was loaded.
        ScriptHostInfo::SetDisplaySize(1024, 768);
    }

    // Takes rows of a chunk and an expected error, with nullptr for a chunk that must run clean.
    // It uses EXPECT, so one failing row does not hide the ones after it.
    void Expect(std::initializer_list<ChunkCase> cases)
    {
        RunChunkCases(*rig.script, cases, [](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; });
    }

    LogFolder logs;
    // AddEveryKind is handed to the rig's constructor, so the part and keygroup are already filled
    // when the fixture's own constructor loads the script.
    ScriptRig rig{-1, &AddEveryKind};
};

TEST_F(ElementInfoTest, GlobalsNameTheProductTheDisplayAndTheFolders)
{
    // The expected folders are asked from JUCE, because they differ between machines and users.
    const std::string home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();
    const std::string temp = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName().toStdString();
    // Location names are matched by exact case, and a string that is not a known name, such as
    // 'script' or '', gives the program path. 'Script' gives the folder of the script path, so
    // '/a/b/s.lua' becomes '/a/b'. The c_str() pointers stay valid because their temporary strings
    // live until the whole Expect call has ended.
    Expect({
        {"assert(__VERSION__ == '9.8.7' and __PLAYER__ == 'com.example.scripttest')", nullptr},
        {"assert(System.deviceWidth == 1280 and System.deviceHeight == 1024, 'the size read before the load')",
         nullptr},
        {"assert(System.defaultWidth == 480 and System.defaultHeight == 720)\n"
         "assert(System.maxWidth == 480 and System.maxHeight == 720)\n"
         "assert(System.device == '' and System.pluginFormat == '' and System.cpuType == '' and "
         "System.platformName == '')",
         nullptr},
        {("assert(getLocation('Home') == '" + home + "', getLocation('Home'))").c_str(), nullptr},
        {("assert(getLocation('Temp') == '" + temp + "')").c_str(), nullptr},
        {"assert(getLocation('Desktop') ~= '' and getLocation('Documents') ~= '' and getLocation('Music') ~= '')",
         nullptr},
        {"assert(getLocation('Script') == '/a/b', getLocation('Script'))", nullptr},
        {"assert(getLocation('script') == '/banks/Lead.vyrp', 'lower case is another name')", nullptr},
        {"assert(getLocation('') == '/banks/Lead.vyrp')", nullptr},
        {"getLocation(1)", "No matching overload found"},
        {"getLocation()", "No matching overload found"},
        {"getLocation('Home', 2)", "No matching overload found"},
    });
    // Unlike the display size, the program path is looked up at each getLocation call, so a change
    // after the load must show.
    rig.program->SetProgramPath(String("/banks/Other.vyrp"));
    Expect({{"assert(getLocation('Program') == '/banks/Other.vyrp', 'read at the call')", nullptr}});
}

TEST_F(ElementInfoTest, TheRegistrationPublishesItsClassesConstantsAndPlaces)
{
    // The event constants equal MIDI status bytes: 144 is 0x90, 208 is 0xD0 and 224 is 0xE0. The
    // pan values 0.25 and -0.5 are exact in binary floating point, so comparing them with == holds
    // even after a trip through a float.
    Expect({
        {"assert(Event.NoteOn == 144 and Event.AfterTouch == 208 and Event.PitchBend == 224)", nullptr},
        {"assert(vyr.HasAuxEffectsInterface ~= nil and vyr.HasInsertEffectsInterface ~= nil)\n"
         "assert(vyr.HasAuxEffectsInterface ~= vyr.HasInsertEffectsInterface)",
         nullptr},
        {"assert(__API_VERSION__ == 22 and __SCRIPT_API_VERSION__ == 22)", nullptr},
        {"Program.layers[1]:setParameter(vyr.Keygroup.Pan, 0.25)\n"
         "assert(Program.layers[1]:getParameter('Pan') == 0.25, 'a keygroup constant on a layer')\n"
         "Program:setParameter(vyr.Keygroup.Pan, -0.5); assert(Program:getParameter('Pan') == -0.5)",
         nullptr},
        {"assert(type(Inserts) == 'table' and type(Modulations) == 'table' and type(BasicSynthElements) == 'table')",
         nullptr},
    });
    // A state without a recorded version, on a part: no program or layer above it.
    auto* onPart = new ScriptProcessor();
    // The processor joins the part before its script is loaded, so that the load finds the Part
    // and Synth above it.
    rig.part->AddEventProcessor(onPart);
    // CDATA lets the Lua source stand in the XML without escaping characters such as < and &.
    ASSERT_TRUE(ScriptRig::LoadInto(*onPart, "<ScriptProcessor Name=\"Part Script\"><script><![CDATA[" +
                                                 std::string(kPassThrough) + "]]></script></ScriptProcessor>"))
        << logs.Text();
    EXPECT_EQ(RunInScript(*onPart, "assert(__SCRIPT_API_VERSION__ == 0, __SCRIPT_API_VERSION__)\n"
                                   "assert(Program == nil and Layer == nil and Part.type == 'Part' and Synth ~= nil)\n"
                                   "assert(getLocation('Program') == '', 'no program above')"),
              "");
}

TEST_F(ElementInfoTest, TheScriptFolderOfPathsWithoutAFolder)
{
    // Without a slash there is no folder, so "s.lua" gives an empty string, while "/s.lua" keeps
    // the root. A slash at the end does not count as an empty file name: "/a/b/" loses b and gives
    // "/a".
    const struct
    {
        const char* scriptPath;
        const char* folder;
    } cases[] = {{"s.lua", ""}, {"/s.lua", "/"}, {"/a/b/", "/a"}, {"", ""}};
    for (const auto& c : cases)
    {
        // The property is set before the load in each round, so that every path is tested on a
        // freshly loaded script.
        rig.script->SetProperty(String("ScriptPath"), ElementProperty(String(c.scriptPath), true));
        ASSERT_TRUE(rig.LoadSource(kPassThrough)) << logs.Text();
        EXPECT_EQ(RunInScript(*rig.script, std::string("assert(getLocation('Script') == '") + c.folder +
                                               "', getLocation('Script'))"),
                  "")
            << c.scriptPath;
    }
}

TEST_F(ElementInfoTest, MembersDescribeTheElementTheyAreDefinedFor)
{
    // The children are keyed by name, not by position, and 'Amp. Env' needs the bracket form
    // because of its dot and space. A missing child reads as nil. getParameterConnections likewise
    // answers nil, not an error, for a parameter without connections, an unknown name, the ids 0
    // and -3, NaN and a boolean; only leaving the argument out raises an error.
    Expect({
        {"assert(Part.displayName == 'Lead Part' and this.displayName == '')", nullptr},
        {"assert(Part.output == 3 and Program.output == 1 and this.output == 0 and Part.inserts[1].output == 0)",
         nullptr},
        {"local k = Program.layers[1].keygroups[1]\n"
         "local c = k.children; assert(c.Noise.name == 'Noise' and c['Amp. Env'].name == 'Amp. Env')\n"
         "for name, e in pairs(c) do assert(e.name == name) end\n"
         "assert(next(k.oscillators[1].children) == nil, 'no processing-element children')",
         nullptr},
        {"local p = Synth.parts; assert(#p == 1 and p[1].name == Part.name)\n"
         "assert(Part.parts == nil and this.parts == nil)",
         nullptr},
        {"assert(type(this.numParams) == 'number' and Program.numParams > 10)", nullptr},
        {"local m = Program.layers[1].keygroups[1].modulations; assert(m['Amp. Env'].type ~= '')\n"
         "assert(this.modulations == nil, 'an event processor is no processing element')",
         nullptr},
        {"local c = Program.layers[1].keygroups[1]:getParameterConnections('Gain')\n"
         "assert(#c == 1 and c[1].name == 'AmpEnvMod' and c[1].type == 'SignalConnection', c[1].type)\n"
         "local k = Program.layers[1].keygroups[1]\n"
         "assert(k:getParameterConnections(vyr.Keygroup.Gain)[1].name == 'AmpEnvMod')\n"
         "assert(k:getParameterConnections('Pan') == nil, 'a holder without connections')\n"
         "assert(k:getParameterConnections('NoSuch') == nil and k:getParameterConnections(0) == nil)\n"
         "assert(k:getParameterConnections(-3) == nil and k:getParameterConnections(true) == nil)\n"
         "assert(k:getParameterConnections(0/0) == nil)",
         nullptr},
        {"this:getParameterConnections()", "No matching overload found"},
        {"local x = this.children.x", nullptr},
    });
}

TEST_F(ElementInfoTest, ParameterDefinitionsDescribeEachTypeByItsListPosition)
{
    // The definitions are first gathered by name, so that the checks do not depend on where a
    // parameter stands in the list. The limits take the parameter's own type: a bool runs from
    // false to true, and a string has neither min nor max.
    Expect({
        {"local defs = Program.layers[1].keygroups[1].parameterDefinitions\n"
         "local found = {}\n"
         "for i, d in pairs(defs) do found[d.name] = d; assert(d.id > 0 and type(d.displayName) == 'string') end\n"
         "local gain = found.Gain; assert(gain.type == 'float' and gain.id == vyr.Keygroup.Gain)\n"
         "assert(gain.min <= gain.default and gain.default <= gain.max and gain.readOnly == false)\n"
         "local bypass = found.Bypass\n"
         "assert(bypass.type == 'bool' and bypass.min == false and bypass.max == true and bypass.default == false)\n"
         "local group = found.ExclusiveGroup; assert(group.type == 'int' and type(group.default) == 'number')\n"
         "local text = found.DisplayName; assert(text.type == 'string' and text.min == nil and text.max == nil)\n"
         "assert(type(text.serialize) == 'boolean' and type(text.description) == 'string')",
         nullptr},
    });
    // The keys are list positions, so the highest one may not pass numParams. The loop uses pairs
    // and counts entries apart from the highest key, so a list with gaps would still be accepted.
    Expect({
        {"local k = Program.layers[1].keygroups[1]; local n, last = 0, 0\n"
         "for i in pairs(k.parameterDefinitions) do n = n + 1; last = math.max(last, i) end\n"
         "assert(last <= k.numParams and n <= k.numParams)",
         nullptr},
        {"assert(this.parameterDefinitions ~= nil)", nullptr},
    });
}

TEST_F(ElementInfoTest, CollectionsOfInsertsAuxesSubElementsSendsConnectionsAndSources)
{
    // ipairs here goes on past the empty insert slot and hands out nil for it, where Lua's own
    // ipairs on a table would stop after 'Insert A'. The loop body therefore tests e before
    // reading its name. A collection asked of the wrong kind of element raises an error, unlike
    // members such as parts and modulations, which answer nil. mods lists the sources by position,
    // while modulations finds them by name.
    Expect({
        {"local i = Part.inserts; assert(#i == 3 and i[1].name == 'Insert A' and i[2] == nil and "
         "i[3].name == 'Insert C')\n"
         "local seen = '' for n, e in ipairs(i) do seen = seen .. n .. (e and e.name or 'nil') .. ' ' end\n"
         "assert(seen == '1Insert A 2nil 3Insert C ', seen)",
         nullptr},
        {"assert(#Part.auxs == 1 and Part.auxs[1].name == 'Hall' and #Part.sends == 1 and "
         "Part.sends[1].name == 'Send 1')",
         nullptr},
        {"assert(#Part.synthChildren == 1 and Part.synthChildren[1].name == Program.name)\n"
         "assert(#Program.synthChildren == 1 and Program.synthChildren[1].name == 'Layer 1')\n"
         "assert(#Program.layers[1].keygroups[1].synthChildren == 0)",
         nullptr},
        {"local k = Program.layers[1].keygroups[1]\n"
         "assert(#k.mods == 1 and k.mods[1].name == 'Amp. Env')\n"
         "local c = k.mods[1].connections; assert(#c == 1 and c[1].name == 'AmpEnvMod')",
         nullptr},
        {"assert(#Part.inserts[1].inserts == 0, 'an aux effect has an insert chain')", nullptr},
        {"local x = this.mods", "std::runtime_error: 'this Element doesn't have modulations'"},
        {"local x = Program.layers[1].keygroups[1].mods[1].inserts",
         "std::runtime_error: 'this Element doesn't have inserts'"},
        {"local x = this.auxs", "std::runtime_error: 'this Element doesn't have auxs'"},
        {"local x = this.synthChildren", "std::runtime_error: 'this Element doesn't have sub elements'"},
        {"local x = this.sends", "std::runtime_error: 'this Element doesn't have sends'"},
        {"local x = Program.connections", "std::runtime_error: 'this Element doesn't have connections'"},
        {"local x = Part.inserts['1']", "No matching overload found"},
        {"this.mods = 1", "property 'mods' is read only"},
    });
}
} // namespace
} // namespace vyr::test::script
