// The built-in script library on a real Lua manager: start-up, module loading, threads on the script clock,
// MIDI state, conversions, the API's checks and voice records, the interface module without widgets and
// the dispatch to the author's handlers.
#include "ScriptLibraryFixture.h"
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Script/Api/EngineApi.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptLibrary.h"
#include "Vyr/Script/ScriptSettings.h"
#include "Vyr/Script/ScriptUI/ScriptUiApi.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::script
{
namespace
{
using ScriptLibraryTest = ScriptLibraryFixture;

// Reduces a block's output to its notes in order, a note-on as the key and a note-off as the
// negated key, and drops other events. Note-on 60 then note-off 60 gives {60, -60}. Key 0 would
// read the same both ways, so the tests use higher keys.
std::vector<int> Keys(const std::vector<Event>& events)
{
    std::vector<int> keys;
    for (const Event& event : events)
        if (event.IsNote())
            keys.push_back(event.IsNoteOn() ? event.data1 : -event.data1);
    return keys;
}

// ---- Start-up and loading ---------------------------------------------------------------------------------

TEST_F(ScriptLibraryTest, TheBuiltInTableHoldsItsModulesInOrderWithoutTerminators)
{
    // The order is part of what is checked, since the loop compares index by index. A module
    // added, removed or moved in the library needs the same change here.
    const char* const names[] = {"RandomCycle",      "scales",           "strict",           "intervals",
                                 "chords",           "vyr.RandomCycle",  "vyr.class_compat", "vyr.event",
                                 "vyr.init",         "vyr.AsyncUpdater", "vyr.json",         "vyr.ChordRec",
                                 "vyr.Fretboard",    "vyr.layer",        "vyr.midistate",    "vyr.wrapper",
                                 "vyr.utils",        "vyr.thread",       "vyr.api",          "vyr.ui",
                                 "vyr.GuitarChords", "vyr.conversions"};
    const auto modules = ScriptLibrary::BuiltInModules();
    // An assertion and not an expectation: the loop indexes names by the library's count, so it
    // must not run when the two sizes differ.
    ASSERT_EQ(modules.size(), std::size(names));
    for (std::size_t i = 0; i < modules.size(); ++i)
    {
        EXPECT_STREQ(modules[i].name, names[i]);
        if (i + 1 < modules.size())
        {
            // The end of one text is the address of the next, so there is no room for a
            // terminating zero and a reader has to use the length. The last module has no
            // successor, hence the guard.
            EXPECT_EQ(modules[i].text + modules[i].length, modules[i + 1].text) << "texts lie back to back";
        }
    }
}

TEST_F(ScriptLibraryTest, StartUpHidesCoroutineAndDebugAndRunsOnInitInTheFirstBlock)
{
    // The script sets the flag to false while it loads, so reading "false" after Start shows that
    // loading and binding do not call onInit. The first processed block does.
    Start("initialised = false\nfunction onInit() initialised = true end");
    EXPECT_EQ(Global("coroutine"), "nil");
    EXPECT_EQ(Global("debug"), "nil");
    EXPECT_EQ(Global("initialised"), "false");
    Block();
    EXPECT_EQ(Global("initialised"), "true");
}

TEST_F(ScriptLibraryTest, ModulesComeFromFilesFirstThenTheLibraryAndTheNotFoundMessageEndsWithTheName)
{
    // The random suffix keeps runs that overlap, or a folder left by an earlier run, from
    // supplying each other's modules.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("vyr-library-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    folder.getChildFile("vyr").createDirectory();
    folder.getChildFile("vyr/event.lua").replaceWithText("fromFile = true\n");
    folder.getChildFile("helper.lua").replaceWithText("return {value = 41}\n");
    // Lua puts the module name in place of the question mark, with dots turned into directory
    // separators, so vyr.event is looked up as vyr/event.lua below the folder.
    const std::string path = ";" + folder.getFullPathName().toStdString() + "/?.lua";
    Start(R"(
require "vyr.event"
function onNote(e)
  if e.note == 60 then result = require("vyr.layer") ~= nil end
  if e.note == 61 then require("helper") end
  postEvent(e)
end
)",
          path);
    EXPECT_EQ(Global("fromFile"), "true") << "a file on the search path wins over the built-in text";
    // Only the tail of the message is compared, so the list of places searched before it may vary
    // with the machine.
    const std::string missing = ErrorOf("require 'no.such.module'");
    EXPECT_EQ(missing.substr(missing.size() - std::string("no.such.module").size()), "no.such.module");

    Block({Note(true, 60)});
    EXPECT_EQ(Global("result"), "true") << "a built-in module is served on the audio thread";
    // helper.lua exists on the search path, but nothing required it during loading, so Lua has no
    // cached copy to hand back. The handler's require therefore has to search, and on the audio
    // thread that ends in an error instead of a file read.
    Block({Note(true, 61)}, 512, false);
    EXPECT_NE(std::string(manager.GetLastError()).find("modules must be required while the script loads"),
              std::string::npos)
        << manager.GetLastError();
    folder.deleteRecursively();
}

/** A sound-bank volume holding module texts by local path; it records the paths it was asked about. */
class ScriptLibraryModuleVolume : public test::FakeVolume
{
  public:
    ScriptLibraryModuleVolume() : FakeVolume("ScriptLibraryMods", Volume::KindContainer, "/x/mods.vyf") {}

    // Enters the path in the inherited set of files as well as in the text map. A path that is
    // only in the set gets a null stream from CreateInputStream.
    void AddText(const std::string& local, const std::string& text)
    {
        files.insert(local);
        texts[local] = text;
    }

    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override
    {
        const auto found = texts.find(localPath.ToString().ToStdString());
        if (found == texts.end())
            return nullptr;
        // The memory stream is told not to copy, so it reads straight from the string in the map.
        // The volume must outlive the stream and the text must not be replaced while it is open;
        // adding other texts is fine, as map entries do not move.
        return std::make_unique<DefaultInputStream>(
            new juce::MemoryInputStream(found->second.data(), found->second.size(), false), true);
    }

    std::map<std::string, std::string> texts;
};

TEST_F(ScriptLibraryTest, ModulesOnVirtualVolumesLoadThroughTheFileSystemOnlyBelowTheScriptFolders)
{
    auto volume = std::make_shared<ScriptLibraryModuleVolume>();
    test::ScopedMount mount(volume);
    volume->AddText("Scripts/lib/tools.lua", "return {value = 42}\n");
    volume->AddText("Scripts/vyr/event.lua", "eventFromVolume = true\n");
    volume->AddText("Scripts/lib/where.lua", "\nfunction where() error('here') end\n");
    volume->AddText("Scripts/broken.lua", "return {\n");
    // Starts with the signature of precompiled Lua, the escape character followed by "Lua", so the
    // loader has to refuse it by content although the path is allowed.
    volume->AddText("Scripts/compiled.lua", std::string("\x1bLua\x51") + std::string(2000, 'x'));
    volume->AddText("Other/secret.lua", "return 'secret'\n");
    // A folder whose name matches the search pattern: it must count as not found, not be opened as
    // a module.
    volume->folders.insert("Scripts/folder.lua");
    // A text longer than one read of the loader.
    std::string longText;
    // About 6,400 characters in all. A text cut short would lose the closing return statement. The
    // indices run from 0 to 299, but Lua's length operator counts from 1, so the module returns
    // "long299".
    for (int i = 0; i < 300; ++i)
        longText += "longValues[" + std::to_string(i) + "] = " + std::to_string(i) + "\n";
    volume->AddText("Scripts/long.lua", "longValues = {}\n" + longText + "return 'long' .. #longValues\n");

    Start(R"(
tools = require "lib.tools"
require "vyr.event"
require "lib.where"
long = require "long"
)",
          ";$ScriptLibraryMods/Scripts/?.lua");
    EXPECT_EQ(ErrorOf("result = tostring(tools.value) .. ',' .. long"), "");
    EXPECT_EQ(Global("result"), "42,long299");
    EXPECT_EQ(Global("eventFromVolume"), "true") << "a file on the search path wins over the built-in text";
    EXPECT_NE(ErrorOf("where()").find("[string \"$ScriptLibraryMods/Scripts/lib/where.lua\"]:2: here"),
              std::string::npos)
        << ErrorOf("where()");

    // The rows run in order on one Lua state, and a changed package.path stays changed. The first
    // three rely on the path given to Start, so the rows that set their own path come last. The
    // final row begins inside Scripts but climbs out with "..", so comparing the bare prefix would
    // not be enough to refuse it.
    const struct
    {
        const char* chunk;
        const char* expected;
    } failures[] = {
        {"require 'broken'",
         "error loading module 'broken' from file '$ScriptLibraryMods/Scripts/broken.lua'"},
        {"require 'compiled'", "binary chunk"},
        {"require 'folder'", "no file '$ScriptLibraryMods/Scripts/folder.lua'"},
        {"package.path = '$ScriptLibraryMods/Other/?.lua' require 'secret'", "outside the script folders"},
        {"package.path = '$ScriptLibraryMods/Scripts/../Other/?.lua' require 'secret'",
         "outside the script folders"},
    };
    for (const auto& failure : failures)
    {
        const std::string error = ErrorOf(failure.chunk);
        EXPECT_NE(error.find(failure.expected), std::string::npos) << failure.chunk << ": " << error;
    }
    // Puts the Scripts path back after the rows above, then checks that the message for a folder
    // still ends with the module name.
    const std::string missing =
        ErrorOf("package.path = ';$ScriptLibraryMods/Scripts/?.lua' require 'folder'");
    EXPECT_EQ(missing.substr(missing.size() - std::string("folder").size()), "folder");
}

TEST_F(ScriptLibraryTest, OnTheAudioThreadModulesComeOnlyFromTheLibraryWithoutAskingAVolume)
{
    auto volume = std::make_shared<ScriptLibraryModuleVolume>();
    test::ScopedMount mount(volume);
    volume->AddText("Scripts/lib/tools.lua", "return {value = 42}\n");
    Start(R"(
function onNote(e)
  if e.note == 60 then result = require("vyr.event") ~= nil end
  if e.note == 61 then require("lib.tools") end
end
)",
          ";$ScriptLibraryMods/Scripts/?.lua");
    // Loading the script may have queried the volume. Clearing the record leaves only what the
    // audio blocks ask for.
    volume->asked.clear();
    Block({Note(true, 60)});
    EXPECT_EQ(Global("result"), "true");
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an entry, so it is not called on an empty list.
    EXPECT_TRUE(volume->asked.empty()) << volume->asked.front();
    Block({Note(true, 61)}, 512, false);
    EXPECT_NE(std::string(manager.GetLastError()).find("modules must be required while the script loads"),
              std::string::npos)
        << manager.GetLastError();
    EXPECT_TRUE(volume->asked.empty()) << volume->asked.front();
}

// ---- Threads ----------------------------------------------------------------------------------------------

TEST_F(ScriptLibraryTest, WaitsOfZeroOrLessLastOneSampleAndEqualTimesRunInQueueingOrder)
{
    Start(R"(
order = ""
function onNote(e)
  local start = __LuaManager:getTime()
  _wait(0)
  local afterZero = __LuaManager:getTime() - start
  _wait(-5)
  waited = afterZero .. "," .. (__LuaManager:getTime() - start)
  for i = 1, 3 do spawn(function() order = order .. i end) end
end
)");
    // The note starts at sample 10. Waiting 0 resumes one sample later and waiting -5 one more, so
    // the elapsed times are 1 and 2. The three spawned threads are due at the same time and append
    // their numbers in the order they were queued.
    Block({Note(true, 60, 100, 10)});
    EXPECT_EQ(Global("waited"), "1,2");
    EXPECT_EQ(Global("order"), "123");
}

TEST_F(ScriptLibraryTest, NoteOffsWithoutIdsPairWithTheirNoteOnsOldestFirst)
{
    Start(R"(
ids = {}
function onNote(e) ids[#ids + 1] = e.id end
function onRelease(e) ids[#ids + 1] = e.id end
function result_of()
  result = tostring(ids[3] == ids[1]) .. tostring(ids[4] == ids[2]) .. tostring(ids[5] ~= ids[1] and ids[5] ~= ids[2]) .. tostring(ids[1] ~= ids[2])
end
)");
    // The note-offs at 10 and 20 get the ids of the first and second note-on. The one at 30 finds
    // no note-on left and must get an id that matches neither, so that it cannot release a note
    // twice.
    Block({Note(true, 60), Note(true, 60, 90, 5), Note(false, 60, 0, 10), Note(false, 60, 0, 20),
           Note(false, 60, 0, 30)});
    EXPECT_EQ(InBlock("result_of()"), "truetruetruetrue");
}

TEST_F(ScriptLibraryTest, WaitForReleaseResumesBeforeTheNoteOffHandler)
{
    Start(R"(
steps = ""
function onNote(e) steps = steps .. "on;" waitForRelease() steps = steps .. "released@" .. __LuaManager:getTime() .. ";" end
function onRelease(e) steps = steps .. "off;" end
)");
    Block({Note(true, 60, 100, 0)});
    // The clock runs on across blocks: 512 samples of the first block plus offset 100 give 612.
    // The waiting onNote thread writes its step before onRelease runs for the same event.
    Block({Note(false, 60, 0, 100)});
    EXPECT_EQ(Global("steps"), "on;released@612;off;");
}

TEST_F(ScriptLibraryTest, ThreadsThatEndAndThreadsThatWaitKeepTheirOwnPlaceAndNotes)
{
    // Handlers that end at once and handlers that wait, mixed, and one that fails: each thread resumes where
    // it stopped with its own note, and the failed one takes nothing of the others with it.
    Start(R"(
steps = ""
function onNote(e)
  if e.note == 1 then error("broken note") end
  if e.note % 2 == 0 then
    local note = e.note
    wait(1)
    steps = steps .. "w" .. note .. tostring(isNoteHeld()) .. ";"
    waitForRelease()
    steps = steps .. "r" .. note .. ";"
  else
    steps = steps .. "n" .. e.note .. ";"
  end
end
function onRelease(e) steps = steps .. "off" .. e.note .. ";" end
)");
    Block({Note(true, 60, 100, 0), Note(true, 61, 100, 10), Note(true, 62, 100, 20)});
    Block({Note(true, 1)}, 512, false);
    // Both even notes are now parked in waitForRelease. Releasing 62 before 60 shows that each
    // thread wakes for its own note and not in the order it was started. Note 61 ended long ago,
    // so its release only reaches onRelease.
    Block({Note(false, 62, 0, 0), Note(false, 60, 0, 10), Note(false, 61, 0, 20), Note(true, 63, 100, 30)});
    EXPECT_EQ(Global("steps"), "n61;w60true;w62true;r62;off62;r60;off60;off61;n63;");
}

TEST_F(ScriptLibraryTest, ControllerFiltersAndAllNotesOffComeBeforeTheController)
{
    Start(R"(
seen = ""
function onController(e) seen = seen .. "cc" .. e.controller .. ";" end
function onNote(e) waitForRelease() end
function onRelease(e) seen = seen .. "off" .. e.note .. ";" end
)");
    // Data entry (6, 38) and the parameter number controllers (98 to 101) are held back by
    // default, which leaves controller 7 alone.
    Block({Controller(6, 1), Controller(38, 1), Controller(98, 1), Controller(99, 1), Controller(100, 1),
           Controller(101, 1), Controller(7, 1)});
    EXPECT_EQ(Global("seen"), "cc7;");
    InBlock("seen = '' enable_rpn_as_cc(true)");
    // With the switch on, 100 gets through while 98 stays filtered.
    Block({Controller(100, 1), Controller(98, 1)});
    EXPECT_EQ(Global("seen"), "cc100;");
    // Only the boolean true switches it on. The number 1, truthy in Lua, switches it off again.
    InBlock("seen = '' enable_rpn_as_cc(1)");
    Block({Controller(100, 1)});
    EXPECT_EQ(Global("seen"), "");

    Block({Note(true, 60), Note(true, 64)});
    // Controller 123 releases both held notes, oldest first, before the handler sees the
    // controller itself.
    Block({Controller(123, 0)});
    EXPECT_EQ(Global("seen"), "off60;off64;cc123;");
}

TEST_F(ScriptLibraryTest, AnEndlessHandlerFailsWithinTheBudgetAndTheOtherThreadsStay)
{
    // 50 ms is enough for the ordinary blocks here and lets the endless loop fail quickly.
    ScriptSettings::Get().blockBudgetSeconds = 0.05;
    Start(R"(
ticks = 0
function onInit() while true do ticks = ticks + 1 wait(1) end end
function onNote(e) if e.note == 1 then while true do end end postEvent(e) end
)");
    Block();
    Block();
    const std::string before = Global("ticks");
    Block({Note(true, 1)}, 512, false);
    EXPECT_NE(std::string(manager.GetLastError()).find("script exceeded its time budget"), std::string::npos);
    Block();
    EXPECT_NE(Global("ticks"), before) << "the waiting thread goes on";
}

// ---- MIDI state and conversions ---------------------------------------------------------------------------

TEST_F(ScriptLibraryTest, TheMidiStateCountsNotesAndControllers)
{
    Start("");
    EXPECT_EQ(InBlock("result = getCC(11) .. ',' .. getCC(7)"), "127,0");
    // Two note-ons and one note-off leave a count of 1. Key 72 is not held, but it shares its
    // pitch class with 60, so the octave query answers true.
    Block({Note(true, 60), Note(true, 60), Note(false, 60)});
    EXPECT_EQ(InBlock("result = MidiState.instance.notes[60].numNotes .. tostring(isKeyDown(60)) .. "
                      "tostring(isOctaveKeyDown(72))"),
              "1truetrue");
    // One note-off more than there are notes left: the count stops at 0 and does not go negative.
    Block({Note(false, 60), Note(false, 60)});
    EXPECT_EQ(InBlock("result = MidiState.instance.notes[60].numNotes .. "
                      "tostring(MidiState.instance.notes[60]:isActive())"),
              "0true");
    // All notes off is also stored as an ordinary controller, so its value 5 can be read back.
    Block({Controller(123, 5)});
    EXPECT_EQ(InBlock("result = tostring(MidiState.instance.notes[60]:isActive()) .. getCC(123)"), "false5");
    EXPECT_NE(InBlock("getCC(128)").find("expect cc in range 0,127"), std::string::npos);
}

TEST_F(ScriptLibraryTest, ConversionsAt120BpmAnd44100HzAndTheRenderContextError)
{
    Start("");
    // At 120 BPM a beat lasts 500 ms, so 1.5 beats are 750 ms and 1000 ms are 2 beats. At 44,100
    // Hz a millisecond is 44.1 samples. Negative times are converted, not clamped: -2 ms gives
    // -88.2.
    EXPECT_EQ(InBlock("result = beat2ms(1.5) .. ',' .. ms2beat(1000) .. ',' .. ms2samples(1) .. ',' .. "
                      "samples2ms(44100) .. ',' .. ms2samples(-2)"),
              "750,2,44.1,1000,-88.2");
    // ErrorOf sets no render context, unlike InBlock, so the tempo cannot be read and the
    // conversion must raise an error.
    EXPECT_NE(ErrorOf("beat2ms(1)").find("cannot access RenderContext outside of the audio thread"),
              std::string::npos);
}

// ---- API
// ------------------------------------------------------------------------------------------------------

TEST_F(ScriptLibraryTest, ApiChecksFailAtTheCallingLine)
{
    Start("");
    struct Case
    {
        const char* chunk;
        const char* message;
    };
    const Case cases[] = {
        {"postEvent(5)", "event should be a table"},
        {"postEvent({type = 144, note = 60, velocity = 1, channel = 17})",
         "channel should be in the range [0;16]"},
        {"postEvent({type = 144, note = 60, velocity = 1, layer = 'x'})",
         "layer should be a table or a number"},
        {"fade(5, 1, 10)", "bad voiceId"},
        {"changeTune(__nextVoiceId(), 'x')", "value should be a number"},
        {"sendScriptModulation(1, 0.5, -1)", "rampTime should be a number >= 0"},
        {"getCC('a')", "getCC expects an integer argument"},
        {"isKeyDown(200)", "expect note in range 0,127"},
        {"moveControl(nil, 1, 1)", "widget is nil"},
        {"moveControl({}, 0, 1)", "xcol should be greater than 0"},
        {"moveControl({}, 1, 0)", "yrow should be greater than 0"},
    };
    for (const Case& c : cases)
    {
        const std::string error = InBlock(std::string("\n") + c.chunk);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.chunk << ": " << error;
        EXPECT_NE(error.find(":2:"), std::string::npos) << "located at the calling line: " << error;
    }
}

TEST_F(ScriptLibraryTest, ChangeTuneIsLimitedTo96Semitones)
{
    Start("function onNote(e) changeTune(postEvent(e), 200) end");
    const std::vector<Event> out = Block({Note(true, 60)});
    // Guards the access to the second event: the note comes first, then the pitch change, with 200
    // cut to 96.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].type, EventType::SetFloatParameter);
    EXPECT_EQ(static_cast<ParameterId>(out[1].data1), Oscillator::GetPitchId());
    EXPECT_FLOAT_EQ(out[1].parameter.floatValue, 96.0f);
}

TEST_F(ScriptLibraryTest, PostEventFansOutLayersAndKeepsTheActiveNoteRecords)
{
    Start(R"(
function onNote(e)
  local id = postEvent({type = Event.NoteOn, note = 60, velocity = 100, layer = {1, 2}})
  fadeout(id, 100, true, false, 1)
  local first = releaseVoice(id)
  local second = releaseVoice(id)
  local plain = postEvent({type = Event.NoteOn, note = 62, velocity = 100})
  result = tostring(first) .. tostring(second) .. tostring(releaseVoice(plain)) .. tostring(releaseVoice(plain))
end
)");
    const std::vector<Event> out = Block({Note(true, 1)});
    // Two note-ons (layers 1 and 2), the fade, the note-off for layer 2, note-on and note-off of 62.
    std::vector<int> layers;
    // Events count layers from 0 and scripts from 1, hence the added 1. It also keeps the sign
    // usable, since a layer of 0 could not show a note-off.
    for (const Event& event : out)
        if (event.IsNote() && event.data1 == 60)
            layers.push_back(event.IsNoteOn() ? event.layer + 1 : -(event.layer + 1));
    EXPECT_EQ(layers, (std::vector<int>{1, 2, -2})) << "the killing fade left layer 2 only";
    // The first release of an id answers true and removes its record, so the second answers false,
    // for the layered note and the plain one alike.
    EXPECT_EQ(Global("result"), "truefalsetruefalse");
}

TEST_F(ScriptLibraryTest, PlayNoteReleasesAfterItsDurationOrWithItsNote)
{
    Start(R"(
function onNote(e)
  if e.note == 60 then playNote(e.note + 12, e.velocity, 500) else playNote(e.note + 12, e.velocity) end
end
function onRelease(e) end
)");
    // The empty onRelease in the script matters: without a handler, incoming note-offs pass
    // through and would appear beside the ones playNote sends.
    std::vector<Event> out = Block({Note(true, 60)});
    EXPECT_EQ(Keys(out), std::vector<int>{72});
    // 500 ms at 44.1 kHz: 22,050 samples, in block 43 at 34.
    int offAt = -1;
    // Counting starts at 1 because the note's own block was block 0. 43 blocks make 22,016
    // samples, and 34 more reach 22,050. The limit of 50 blocks ends the loop if no note-off
    // comes.
    for (int block = 1; block < 50 && offAt < 0; ++block)
        for (const Event& event : Block())
            if (event.IsNoteOff() && event.data1 == 72)
                offAt = block * 512 + static_cast<int>(event.time);
    EXPECT_EQ(offAt, 22050);

    EXPECT_EQ(Keys(Block({Note(true, 61)})), std::vector<int>{73});
    EXPECT_EQ(Keys(Block({Note(false, 61, 0, 7)})), std::vector<int>{-73}) << "released with its note";
}

// ---- Dispatch and saved data ----------------------------------------------------------------------------

TEST_F(ScriptLibraryTest, OnEventWinsAndUnhandledEventsPassThrough)
{
    Start("function onNote(e) noted = true end");
    // onNote takes the note-on without posting it, so it disappears. There is no onRelease, so the
    // note-off passes through unchanged.
    EXPECT_EQ(Keys(Block({Note(true, 60), Note(false, 60, 0, 3)})), std::vector<int>{-60});
    EXPECT_EQ(Block({Controller(7, 3)}).size(), 1u);

    // A separate manager set up by hand, so its handlers do not mix with those above. onNote would
    // post the note again, so an empty list proves that only onEvent was called.
    LuaManager other{nullptr};
    RegisterEngineApiProtected(other.GetState(), nullptr);
    other.RunChunk(String("require 'vyr.init'"));
    other.RunChunk(
        String("function onEvent(e) seen = (seen or 0) + 1 end function onNote(e) postEvent(e) end"));
    other.BindCallbacks();
    EventList events;
    events.push_back(Note(true, 60));
    other.renderContext = &context;
    ASSERT_TRUE(other.ProcessBlock(events, 512));
    EXPECT_TRUE(events.empty()) << "onEvent took the note";
}

TEST_F(ScriptLibraryTest, SavedDataIsJsonAndFalseIsSavedAsFalse)
{
    Start(R"(
value = false
function onSave() return value end
function onLoad(v) loaded = v end
)");
    EXPECT_EQ(manager.CallOnSave().value_or(String("<none>")).ToStdString(), "false");
    manager.CallOnLoad(String("false"));
    EXPECT_EQ(Global("loaded"), "false");
    manager.RunChunk(String("value = {shift = 12}"));
    EXPECT_EQ(manager.CallOnSave().value_or(String("<none>")).ToStdString(), "{\"shift\":12}");
    // A function has no JSON form, so saving answers an empty optional without throwing. Loading
    // malformed text does throw.
    manager.RunChunk(String("value = function() end"));
    EXPECT_FALSE(manager.CallOnSave().has_value());
    EXPECT_THROW(manager.CallOnLoad(String("{not json")), LuaError);
}

TEST_F(ScriptLibraryTest, OnlyTheSecondCallbackOfACommandRunsOnce)
{
    Start(R"(
calls = ""
local cmd = {id = 7}
__registerAsyncCallback(cmd, function() calls = calls .. "first;" end)
__registerAsyncCallback(cmd, function() calls = calls .. "second;" end)
function complete() _onAsync(cmd) _onAsync(cmd) end
)");
    // Registering again for the same command replaces the first callback, and running it uses up
    // the registration, so the second _onAsync call does nothing.
    InBlock("complete()");
    Block();
    EXPECT_EQ(Global("calls"), "second;");
    EXPECT_NE(ErrorOf("__registerAsyncCallback(nil, print)").find("null command"), std::string::npos);
}

// ---- Bad input
// ----------------------------------------------------------------------------------------------

TEST_F(ScriptLibraryTest, BadHandlersAndDataFailOnlyThatCall)
{
    // The number 5 is accepted as a handler while the script loads and fails only when a note
    // makes the library call it. saveData refuses a function and returns nil.
    Start("onNote = 5\nsaved = saveData(function() end, 'x')");
    EXPECT_EQ(Global("saved"), "nil") << "nothing queued";
    Block({Note(true, 60)}, 512, false);
    EXPECT_NE(std::string(manager.GetLastError()).find("attempt to call"), std::string::npos);
}

// ---- Interface module without widgets -------------------------------------------------------------------

TEST_F(ScriptLibraryTest, TheUiModuleWithoutWidgets)
{
    Start(R"(
local w = {}
moveControl(w, 2, 3)
pos = w.pos[1] .. "," .. w.pos[2]
background = __mainPanel.backgroundColour
makePerformanceView()
function onNote(e) Knob("Cutoff", 0.5, 0, 1) end
)");
    // moveControl accepts a plain table and writes the pixel position into pos; column 2, row 3
    // gives 125, 55.
    EXPECT_EQ(Global("pos"), "125,55");
    EXPECT_EQ(Global("background"), "00000000");
    EXPECT_TRUE(manager.HasProgramUI());
    // Start switches widget creation off once the script has run, so the Knob call in the handler
    // fails even though the interface module is loaded.
    Block({Note(true, 60)}, 512, false);
    EXPECT_NE(std::string(manager.GetLastError())
                  .find("Widget creation outside the main script chunk is not allowed."),
              std::string::npos);
}
} // namespace
} // namespace vyr::test::script
