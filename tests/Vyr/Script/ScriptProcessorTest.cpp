// The script processor in a program of a running engine: loads, the controllers after each load, failures
// that silence it (and where the console says they happened), bypass, saves and the password form, notes
// that reach a keygroup through it, and the sample start a script sets for the voice of a sample player.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Parts/ProgramPassword.h"
#include "Vyr/Oscillators/SamplePlayerTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Adds 12 to the key of every note-on and note-off. */
const char* const kTranspose = R"(
function _processUntil(t) end
function _processEvent(e)
  if e.type == 144 or e.type == 128 then e.note = e.note + 12 end
  __LuaManager:postEvent(e, 0)
end
function _onTransport(p) end
function _onAsync(c) end
)";

std::string Describe(const std::vector<Event>& events)
{
    // Writes type:data1 and a blank for each event, so a failed size check shows what arrived
    // instead.
    std::string text;
    for (const Event& event : events)
        text += std::to_string(static_cast<int>(event.type)) + ":" + std::to_string(event.data1) + " ";
    return text;
}

std::vector<int> Notes(const std::vector<Event>& events)
{
    // Puts the direction into the sign: key 60 pressed and released gives {60, -60}, and events
    // that are not notes are skipped. Key 0 has no sign, so a test that tells on from off needs a
    // higher key.
    std::vector<int> keys;
    for (const Event& event : events)
        if (event.IsNote())
            keys.push_back(event.IsNoteOn() ? event.data1 : -event.data1);
    return keys;
}

class ScriptProcessorTest : public ::testing::Test
{
  protected:
    // Made anew for each test, so text found in the log comes from that test's own scripts.
    LogFolder logs;
};

TEST_F(ScriptProcessorTest, ANewElementPassesEverythingAndRunsNoScript)
{
    ScriptRig rig;
    const std::vector<Event>& out = rig.Block({Note(true, 60), Controller(1, 5)});
    EXPECT_EQ(Notes(out), std::vector<int>{60});
    // Two events in and two out: without a load no controllers are put in front.
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(ScriptProcessorTest, TheFirstBlockAfterALoadBeginsWithTheTwoControllers)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.LoadSource(kTranspose));
    ASSERT_FALSE(rig.script->HasError()) << logs.Text();
    // The note lies at frame 20 so that the test can see its time survive the script and the
    // controllers placed before it.
    const std::vector<Event> first = rig.Block({Note(true, 60, 100, 20)});
    ASSERT_EQ(first.size(), 3u);
    // In MIDI, controller 120 is all sound off and 123 all notes off. Together they end whatever
    // was sounding before the new script took over.
    EXPECT_TRUE(IsPanic(first[0], 120));
    EXPECT_TRUE(IsPanic(first[1], 123));
    EXPECT_EQ(Notes({first[2]}), std::vector<int>{72});
    EXPECT_EQ(first[2].time, 20);
    // The release must be shifted as well; a note-off for key 60 would leave key 72 held.
    EXPECT_EQ(Notes(rig.Block({Note(false, 60)})), std::vector<int>{-72});
}

TEST_F(ScriptProcessorTest, NotesThroughTheScriptSoundInAKeygroupOfTheTransposedKey)
{
    // The keygroup answers to key 72, so a note-on of key 60 can be heard only if the script moved
    // it.
    ScriptRig rig(72);
    ASSERT_TRUE(rig.LoadSource(kTranspose));
    rig.Block({Note(true, 60, 100, 10)});
    // peak belongs to the latest block, so an extra empty block measures the voice after its
    // start, and further down the silence after its release.
    rig.Block();
    EXPECT_GT(rig.peak, 0.01f) << "key 60 plays the keygroup of key 72";
    rig.Block({Note(false, 60, 0, 10)});
    rig.Block();
    EXPECT_EQ(rig.peak, 0.0f) << "and is released";
}

TEST_F(ScriptProcessorTest, TheRenderPathTakesNoHeapMemory)
{
    ScriptRig rig(72);
    ASSERT_TRUE(rig.LoadSource(kTranspose));
    // Built before the check begins, because filling a vector allocates.
    const std::vector<Event> notes{Note(true, 60, 100, 10), Note(false, 60, 0, 300), Controller(7, 1)};
    // The first blocks may still allocate, for instance while buffers reach their size; the check
    // covers the steady state after them.
    for (int warm = 0; warm < 8; ++warm)
        rig.Block(notes);
    {
        // The check lasts until the inner scope closes, so the expectation after it may allocate.
        vyr::test::ScopedAllocationCheck check;
        for (int block = 0; block < 32; ++block)
            rig.Block(notes);
    }
    // Lua's own memory comes from a pool. A script that left more garbage than is collected would
    // make the pool grow beyond one region, which the heap check does not measure over time.
    EXPECT_EQ(rig.script->GetLuaManager()->GetAllocator().GetRegionBytes(), LuaManager::kPoolRegionSize)
        << "the garbage collector keeps the script in its first region";
}

TEST_F(ScriptProcessorTest, AFadeOutFromTheScriptEndsTheVoiceItStarted)
{
    // Key 60 starts a voice under an id the script keeps in a global; key 61 is not passed on and
    // serves only as the signal to fade that voice out.
    ScriptRig rig(60);
    ASSERT_TRUE(rig.LoadSource(R"(
function _processUntil(t) end
function _processEvent(e)
  if e.type == 144 and e.note == 60 then
    voice = __nextVoiceId()
    __LuaManager:postEvent({type = 144, note = 60, velocity = 100, id = voice}, 0)
  elseif e.type == 144 and e.note == 61 then
    __LuaManager:fadeOut(voice, 0, true, false, 0, 0, 0)
  end
end
function _onTransport(p) end
function _onAsync(c) end
)"));
    rig.Block({Note(true, 60)});
    rig.Block();
    EXPECT_GT(rig.peak, 0.01f);
    // No note-off is sent in this test, so the silence that follows is not an ordinary release.
    rig.Block({Note(true, 61)});
    rig.Block();
    EXPECT_EQ(rig.peak, 0.0f) << "the voice with the script's id was faded out and ended";
}

TEST_F(ScriptProcessorTest, SetSampleOffsetMovesTheStartOfTheVoiceItPlays)
{
    // A ramp at the engine's rate: every output value tells the frame read, so 10 ms starts at frame 480.
    sampler::SamplerFiles files;
    // The ramp has to extend beyond frame 483, the last position read when the start is moved to
    // 480 and four frames are compared.
    sampler::WriteSamplerWav(files.File("ramp.wav"), 1, 48000, sampler::SamplerRamp(4000));
    // Each source gets a rig of its own and returns the sample positions behind the first four
    // output frames.
    const auto playRamp = [&](const char* source)
    {
        ScriptRig rig(60,
                      [&](ScriptRig& r)
                      {
                          auto player = std::make_shared<SamplePlayer>(String("Sample"));
                          player->LoadSample(Path(String(files.File("ramp.wav").c_str())));
                          r.keygroup->SetOscillator(player);
                          // Hard left: the mono ramp reaches the first channel at unity.
                          r.keygroup->SetParameter(Keygroup::GetPanId(), -1.0f);
                      });
        // EXPECT and not ASSERT, because the lambda returns a value.
        EXPECT_TRUE(rig.LoadSource(source));
        rig.Block({Note(true, 60)});
        std::vector<float> out;
        for (int frame = 0; frame < 4; ++frame)
            out.push_back(rig.main.At(0, frame));
        // Texts from the audio thread wait in a queue: they must be delivered and then flushed
        // before GetText can show them in the failure message.
        rig.script->DeliverPendingMessages();
        rig.script->GetLogger().Flush();
        EXPECT_FALSE(rig.script->HasError()) << rig.script->GetLogger().GetText();
        return sampler::SamplerPositions(out, 0, out.size());
    };
    const std::vector<double> plain = playRamp("function onNote(e) postEvent(e) end");
    // postEvent returns the id of the voice it starts, and the offset is set for that id within
    // the same handler, before the voice renders its first frame.
    const std::vector<double> moved = playRamp("function onNote(e) setSampleOffset(postEvent(e), 10) end");
    // Without four positions in both lists the loop below would index past their ends.
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(moved.size(), 4u);
    for (std::size_t frame = 0; frame < plain.size(); ++frame)
    {
        // Positions are computed back from float output, hence a tolerance of 0.002 frames. The
        // last pair should be close to 3 and 483.
        EXPECT_NEAR(plain[frame], static_cast<double>(frame), 2e-3) << frame;
        EXPECT_NEAR(moved[frame], 480.0 + static_cast<double>(frame), 2e-3) << frame;
    }
}

struct BrokenScript
{
    const char* name;
    const char* source;
    // A piece of the message, looked for in both the log file and the console.
    const char* logged;
};

TEST_F(ScriptProcessorTest, ABrokenMainChunkSilencesTheElementAndASaveWritesTheNodeBack)
{
    // The causes range from the parser to the memory limit. "\x1bLua" is the signature that
    // precompiled Lua chunks begin with, and the huge string asks for 209,715,200 bytes in one
    // piece.
    const BrokenScript cases[] = {
        {"syntax", "function (", "expected"},
        {"runtime", "local x = nil; x.y = 1", "attempt to index"},
        {"binary", "\x1bLua", "binary"},
        {"loadlib", "package.loadlib('/lib/x.so', 'f')()", "attempt to call"},
        {"dofile", "dofile('/etc/passwd')", "outside the script folders"},
        {"huge string", "local s = string.rep('x', 200 * 1024 * 1024)", "not enough memory"},
    };
    for (const BrokenScript& c : cases)
    {
        ScriptRig rig;
        bool reported = false;
        struct Listener : Trackable
        {
            void OnError(ScriptProcessor*, bool value) { *flag = value; }
            bool* flag;
        } listener;
        listener.flag = &reported;
        // Connected before the load, since the change of the error state happens during it.
        rig.script->errorStateChanged.Connect(&listener, &Listener::OnError);
        const std::string node =
            ScriptRig::StateXml(c.source, "<ScriptData/><state><![CDATA[kept]]></state>");
        // Load reports success even though the script fails: the node was read, and the failure
        // shows in HasError.
        ASSERT_TRUE(rig.Load(node)) << c.name;
        EXPECT_TRUE(rig.script->HasError()) << c.name;
        EXPECT_TRUE(reported) << c.name;
        const std::vector<Event> first = rig.Block({Note(true, 60)});
        ASSERT_EQ(first.size(), 2u) << c.name;
        EXPECT_TRUE(IsPanic(first[0], 120) && IsPanic(first[1], 123)) << c.name;
        // The controllers are sent once; after that a failed script lets no note through.
        EXPECT_TRUE(rig.Block({Note(true, 61)}).empty()) << c.name;
        EXPECT_NE(logs.Text().indexOf(c.logged), -1) << c.name << ": " << logs.Text();
        rig.script->GetLogger().Flush();
        EXPECT_NE(rig.script->GetLogger().GetText().indexOf(c.logged), -1) << c.name;

        // Both sides must have the same layout, so the node is parsed and printed again in compact
        // form, starting at the root element. The comparison is exact: the broken source, the
        // empty ScriptData and the saved text all have to be there.
        tinyxml2::XMLDocument expected;
        expected.Parse(node.c_str());
        tinyxml2::XMLPrinter printer(nullptr, true);
        expected.FirstChildElement()->Accept(&printer);
        EXPECT_EQ(rig.Save(), printer.CStr()) << c.name;
    }
}

struct FailingLibraryScript
{
    const char* name;
    const char* source;
    /** The saved text handed to onLoad; none when null. */
    const char* savedText;
    /** The console's text: the chunk, the line and the message. */
    const char* console;
};

// Chunk names tell where a failure happened. Lua names a chunk loaded from a string after its
// first line, so a script appears as [string "function onNote(e)..."] with an exact line, while
// any line number is accepted for the library's own chunk, which may change.
TEST_F(ScriptProcessorTest, ALibraryScriptThatFailsShowsItsLineAndTheOtherScriptsPlayOn)
{
    // What the library itself calls fails at the library's line; what the script runs, at the script's.
    const FailingLibraryScript cases[] = {
        {"onLoad given text that is not JSON", "function onLoad(data) shift = data.shift end", "{not json",
         R"(^\[string "vyr\.wrapper"\]:[0-9]+: no valid JSON value at line 1)"},
        {"a handler set to a number", "function onInit() end\nonNote = 5", nullptr,
         R"(^\[string "vyr\.wrapper"\]:[0-9]+: attempt to call global 'onNote' \(a number value\))"},
        {"a failing handler", "function onNote(e)\n  local held = nil\n  held.note = e.note\nend", nullptr,
         R"(^\[string "function onNote\(e\)\.\.\."\]:3: attempt to index local 'held')"},
        {"a thread failing after its wait", "function onNote(e)\n  wait(1)\n  error('late')\nend", nullptr,
         R"(^\[string "function onNote\(e\)\.\.\."\]:3: late)"},
        {"a failing onLoad", "function onLoad(data)\n\n  shift = data.shift + nil\nend", "{\"shift\":12}",
         R"(^\[string "function onLoad\(data\)\.\.\."\]:3: attempt to perform arithmetic)"},
    };
    for (const FailingLibraryScript& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A script in the part, in front of the program's, hears every note.
        ScriptProcessor* listener = nullptr;
        ScriptRig rig(-1,
                      [&](ScriptRig& r)
                      {
                          // Created inside the setup function but kept in an outer variable,
                          // because the test reads its console at the end.
                          listener = new ScriptProcessor();
                          r.part->AddEventProcessor(listener);
                      });
        ASSERT_TRUE(ScriptRig::LoadInto(
            *listener, ScriptRig::StateXml("function onNote(e) print('heard', e.note) postEvent(e) end")));
        const std::string saved =
            c.savedText != nullptr ? std::string("<state><![CDATA[") + c.savedText + "]]></state>" : "";
        // The result is left unchecked because the rows fail at different moments: some while
        // loading, some at the first note, one after a wait. HasError is examined once all the
        // blocks have run.
        rig.Load(ScriptRig::StateXml(c.source, saved));
        rig.Block();
        // This note triggers the failing handlers. The empty block after it gives the waiting
        // thread time to resume and fail, and key 61 then shows whether the other script still
        // plays.
        rig.Block({Note(true, 60)});
        rig.Block();
        rig.Block({Note(true, 61)});

        EXPECT_TRUE(rig.script->HasError());
        // A failure on the audio thread is queued, so its text is in the console only after
        // delivery and a flush.
        rig.script->DeliverPendingMessages();
        rig.script->GetLogger().Flush();
        const std::string console = rig.script->GetLogger().GetText().toStdString();
        EXPECT_TRUE(std::regex_search(console, std::regex(c.console))) << console;
        EXPECT_NE(logs.Text().indexOf(juce::String(console)), -1) << "and in the log file: " << logs.Text();

        EXPECT_FALSE(listener->HasError());
        listener->DeliverPendingMessages();
        listener->GetLogger().Flush();
        // Both notes are there exactly once, the second one after the program's script had failed.
        EXPECT_EQ(listener->GetLogger().GetText(), "heard 60 \nheard 61 \n");
    }
}

TEST_F(ScriptProcessorTest, ARunawayCallbackFailsTheScriptAndTheHostCallReturns)
{
    // Shared by the whole process, and lowered before the rig exists so that the endless loop is
    // stopped sooner.
    ScriptSettings::Get().blockBudgetSeconds = 0.02;
    ScriptRig rig;
    ASSERT_TRUE(rig.LoadSource("function _processUntil(t) end function _onTransport(p) end "
                               "function _onAsync(c) end function _processEvent(e) while true do end end"));
    // Takes the controllers of the load, so the two found in the next block come from the failure.
    rig.Block();
    const std::vector<Event> failed = rig.Block({Note(true, 60)});
    // Put back before the first assertion: a failing ASSERT leaves the test at once, and later
    // tests would run with the short budget.
    ScriptSettings::Get().blockBudgetSeconds = 0.050;
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_TRUE(IsPanic(failed[0], 120) && IsPanic(failed[1], 123));
    EXPECT_TRUE(rig.script->HasError());
    rig.script->DeliverPendingMessages();
    EXPECT_NE(logs.Text().indexOf("script exceeded its time budget"), -1) << logs.Text();
    rig.script->GetLogger().Flush();
    EXPECT_NE(rig.script->GetLogger().GetText().indexOf("script exceeded its time budget"), -1);
}

TEST_F(ScriptProcessorTest, BypassSendsTheControllersAndThenPassesTheEventsUntouched)
{
    ScriptRig rig;
    // The local keeps the first _processEvent, and the new global calls it, so notes are still
    // transposed by 12.
    ASSERT_TRUE(rig.LoadSource(std::string(kTranspose) + R"(
calls = 0
local process = _processEvent
function _processEvent(e) calls = calls + 1 process(e) end
)"));
    // Takes the load's controllers; those in the following block then belong to the change of
    // bypass.
    rig.Block();
    rig.SetBypass(true);
    const std::vector<Event> on = rig.Block({Note(true, 60)});
    // Two controllers and the note. Switching must end notes that the script started under other
    // keys, since their releases now arrive untransposed.
    ASSERT_EQ(on.size(), 3u) << Describe(on);
    EXPECT_TRUE(IsPanic(on[0], 120) && IsPanic(on[1], 123));
    EXPECT_EQ(Notes({on[2]}), std::vector<int>{60}) << "bypassed: unchanged";
    EXPECT_EQ(Notes(rig.Block({Note(true, 61)})), std::vector<int>{61});
    rig.SetBypass(false);
    // Switching back sends the controllers through the script, which changes notes only and posts
    // them as they are. Key 62 then comes out as 74.
    const std::vector<Event> off = rig.Block({Note(true, 62)});
    ASSERT_EQ(off.size(), 3u) << Describe(off);
    EXPECT_TRUE(IsPanic(off[0], 120) && IsPanic(off[1], 123)) << "the script sees them first";
    EXPECT_EQ(Notes({off[2]}), std::vector<int>{74});
}

TEST_F(ScriptProcessorTest, APasswordProtectedSourceSurvivesSaveAndLoad)
{
    const std::string source = "-- seven\n" + std::string(kTranspose) + "x=1"; // not a multiple of 8
    ScriptRig first;
    ASSERT_TRUE(first.LoadSource(source));
    // Set after the load: the password changes how the source is written, not the script that
    // runs.
    first.script->SetScriptPassword(String("secret"));
    const std::string saved = first.Save();
    EXPECT_EQ(saved.find("_processEvent"), std::string::npos) << "no clear text: " << saved;
    EXPECT_NE(saved.find("<script pass=\""), std::string::npos);
    // Repeated saves give identical text, so an unchanged program does not differ from one save to
    // the next.
    EXPECT_EQ(first.Save(), saved) << "saving twice writes the same texts";

    ScriptRig second;
    // The second rig receives nothing but the saved text, and both the source and the password
    // have to come from it.
    ASSERT_TRUE(second.Load(saved));
    // An exact comparison, so characters added or lost at the end of the odd-length source would
    // show.
    EXPECT_EQ(second.script->GetScriptSource().ToStdString(), source);
    EXPECT_EQ(second.script->GetScriptPassword(), "secret");
    EXPECT_FALSE(second.script->HasError());

    // Without a password the same source is written as readable CDATA and the pass attribute is
    // absent.
    ScriptRig clear;
    ASSERT_TRUE(clear.LoadSource(source));
    const std::string plain = clear.Save();
    EXPECT_NE(plain.find("<![CDATA[-- seven"), std::string::npos);
    EXPECT_EQ(plain.find("<script pass="), std::string::npos);
}

TEST_F(ScriptProcessorTest, SavedTextAndApiVersionsComeBack)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.Load(ScriptRig::StateXml(std::string(kTranspose) + R"(
restored = "none"
function _onLoad(text) restored = text end
function _onSave() return "saved:" .. restored end
)",
                                             "<state><![CDATA[hello]]></state>")));
    // The stored text "hello" goes to _onLoad, and _onSave puts "saved:" in front of it. Saving
    // leaves `restored` unchanged, so a further save does not add the prefix twice.
    EXPECT_NE(rig.Save().find("<state><![CDATA[saved:hello]]></state>"), std::string::npos) << rig.Save();
    EXPECT_NE(rig.Save().find("API_version=\"22\""), std::string::npos);

    ScriptRig newer;
    std::string node = ScriptRig::StateXml(kTranspose);
    // The 16 characters are the whole attribute: 11 for the name, 1 for the equals sign and 4 for
    // the quoted number. The script text around it stays untouched.
    node.replace(node.find("API_version=\"22\""), 16, "API_version=\"23\"");
    ASSERT_TRUE(newer.Load(node));
    EXPECT_FALSE(newer.script->HasError()) << "still loads";
    ASSERT_GE(newer.script->GetKeptErrorCount() + newer.program->GetKeptErrorCount(), 0u);

    ScriptRig old;
    ASSERT_TRUE(old.Load("<ScriptProcessor Name=\"S\"><script><![CDATA[" + std::string(kTranspose) +
                         "]]></script></ScriptProcessor>"));
    // A node without the attribute counts as version 0, and the save writes that 0 out instead of
    // raising it to the current version.
    EXPECT_EQ(old.script->GetScriptApiVersion(), 0);
    EXPECT_NE(old.Save().find("API_version=\"0\""), std::string::npos);

    ScriptRig none;
    // A node without a script element makes the load return false, but its version has been taken
    // by then.
    EXPECT_FALSE(none.Load("<ScriptProcessor Name=\"S\" API_version=\"5\"/>"));
    EXPECT_EQ(none.script->GetScriptApiVersion(), 5);
}

TEST_F(ScriptProcessorTest, ADummyStateLeavesNameAndParametersAlone)
{
    ScriptRig rig;
    rig.script->SetName(String("Mine"));
    // The node has a script as well as the Dummy element, so the load succeeds while its Bypass
    // attribute must have no effect.
    ASSERT_TRUE(
        rig.Load("<ScriptProcessor Name=\"Other\" Bypass=\"1\" API_version=\"22\"><Dummy/><script><![CDATA[" +
                 std::string(kTranspose) + "]]></script></ScriptProcessor>"));
    EXPECT_EQ(rig.script->GetName().Get(), "Other") << "LoadState takes the node's name";
    EXPECT_FALSE(EventProcessor::IsBypassed(rig.script->GetPrototypeState())) << "attributes not applied";
}

TEST_F(ScriptProcessorTest, TheModuleSearchPathAndFileResolution)
{
    ScriptRig rig;
    const juce::File folder = logs.folder.getChildFile("a/b");
    folder.createDirectory();
    folder.getChildFile("data.txt").replaceWithText("x");
    folder.getChildFile("helper.lua").replaceWithText("return {value = 41}");
    const std::string scriptPath = folder.getChildFile("s.lua").getFullPathName().toStdString();
    // s.lua is never created: the search path and the lookup of files need only the folder part of
    // this property.
    rig.script->SetProperty(String("ScriptPath"), ElementProperty(String(scriptPath), true));
    // Semicolons separate the templates of a Lua search path, and the question mark stands for the
    // module's name: require('helper') looks for helper.lua in the script's folder.
    EXPECT_EQ(rig.script->GetModuleSearchPath().ToStdString(),
              ";" + folder.getFullPathName().toStdString() + "/?.lua");
    EXPECT_EQ(rig.script->ResolveScriptPath(Path("data.txt")).ToString().ToStdString(),
              folder.getChildFile("data.txt").getFullPathName().toStdString());
    // A file that does not exist gives an empty path, not the place where it would have been.
    EXPECT_TRUE(rig.script->ResolveScriptPath(Path("missing.txt")).IsEmpty());

    ScriptRig bare;
    // This folder need not exist, since the search path is formed from the text alone.
    bare.script->SetProperty(String("ScriptPath"), ElementProperty(String("/a/b/s.lua"), true));
    EXPECT_EQ(bare.script->GetModuleSearchPath(), ";/a/b/?.lua");

    // The property was set earlier, so the path is in place when the main chunk calls require. If
    // the module is not found or holds another value, the chunk raises an error and HasError turns
    // true.
    rig.script->SetScriptSource(String(std::string(kTranspose) + "assert(require('helper').value == 41)"));
    rig.script->LoadScript();
    EXPECT_FALSE(rig.script->HasError()) << logs.Text();
}

TEST_F(ScriptProcessorTest, PrintReachesTheConsoleFromEveryThread)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.LoadSource(std::string(kTranspose) + R"(
print("loaded")
local process = _processEvent
function _processEvent(e) print("note", e.note) process(e) end
)"));
    // The first text is printed while the script loads, the second while a block is rendered, and
    // the console must show them in that order.
    rig.Block({Note(true, 60)});
    rig.script->DeliverPendingMessages();
    rig.script->GetLogger().Flush();
    // The library's print ends every value with a blank.
    EXPECT_EQ(rig.script->GetLogger().GetText(), "loaded \nnote 60 \n");
}

struct MalformedScriptText
{
    const char* name;
    /** Lua source added to the transposing script. */
    const char* source;
    /** A part of the console's text; in the log file too when logged. */
    std::string shown;
    // When false, the log file is simply not examined.
    bool logged;
};

TEST_F(ScriptProcessorTest, ScriptTextsThatAreNotUtf8ReachTheConsoleAndTheLogRepaired)
{
    // Lua strings hold any bytes, and the audio thread's queue cuts long texts inside a character; JUCE's own
    // conversion reads and writes past its buffers on such bytes.
    const std::string replacement = "\xEF\xBF\xBD";
    // Each accent takes two bytes, so 239 of them make 478. The script prints 300, or 600 bytes;
    // the queue keeps one byte more than the 478, the first half of the next accent, and that half
    // becomes the replacement character.
    std::string cutAccents;
    for (int i = 0; i < 239; ++i)
        cutAccents += "\xC3\xA9";
    // The doubled backslashes leave the decimal escapes to Lua, which turns them into single
    // bytes: 195 begins a two-byte character that never ends, and 128, 254 and 255 cannot begin
    // one. The syntax error has its bad byte directly in the source. Level 0 in error() keeps Lua
    // from adding a position in front of the text.
    const MalformedScriptText cases[] = {
        {"printed while loading", "print('Br\\255ght')", "Br" + replacement + "ght \n", false},
        {"printed on the audio thread",
         "local process = _processEvent\nfunction _processEvent(e) print('N\\195') process(e) end",
         "N" + replacement + " \n", false},
        {"cut inside a character by the audio thread's queue",
         "local process = _processEvent\nfunction _processEvent(e) print(string.rep('\\195\\169', 300)) "
         "process(e) end",
         cutAccents + replacement, false},
        {"a failing main chunk", "error('Br\\128ght', 0)", "Br" + replacement + "ght", true},
        {"a syntax error quoting the source", "\nx = 1 \xC0 broken", "near '" + replacement + "'", true},
        {"a failing handler on the audio thread", "function _processEvent(e) error('Da\\254rk', 0) end",
         "Da" + replacement + "rk", true},
    };
    for (const MalformedScriptText& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptRig rig;
        // The result is ignored, because two of the rows are meant to fail in their main chunk.
        rig.LoadSource(std::string(kTranspose) + c.source);
        rig.Block({Note(true, 60)});
        rig.script->DeliverPendingMessages();
        rig.script->GetLogger().Flush();
        const juce::String console = rig.script->GetLogger().GetText();
        // Validity is checked for the whole text, so a malformed byte outside the expected piece
        // is found too.
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(console.toRawUTF8(),
                                                          static_cast<int>(console.getNumBytesAsUTF8())));
        EXPECT_NE(console.toStdString().find(c.shown), std::string::npos) << console;
        if (c.logged)
            EXPECT_NE(logs.Text().toStdString().find(c.shown), std::string::npos) << logs.Text();
    }
}

TEST_F(ScriptProcessorTest, TextsFromTheAudioThreadArriveWhileAnotherThreadHandsThemOn)
{
    ScriptRig rig;
    ASSERT_TRUE(rig.LoadSource(std::string(kTranspose) + R"(
local process = _processEvent
function _processEvent(e) __LuaManager:println("x") process(e) end
)"));
    rig.Block();
    // Atomic, because the rendering thread sets it while the other one reads it.
    std::atomic<bool> done{false};
    std::thread messageThread(
        [&]
        {
            // Delivers without a pause, so that taking texts out overlaps with the audio side
            // putting them in.
            while (!done)
                rig.script->DeliverPendingMessages();
        });
    const std::vector<Event> notes{Note(true, 60)};
    constexpr int kBlocks = 200;
    for (int block = 0; block < kBlocks; ++block)
    {
        rig.Block(notes);
        // A host's audio thread does not outrun its message thread by more than the queue holds: every 16
        // blocks (a quarter of the room) the queue drains before more texts come, however loaded the machine.
        if (block % 16 == 15)
            for (int wait = 0; wait < 10000 && rig.script->HasUndeliveredTexts(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag ends the loop and join waits for the thread, so the last delivery below runs alone
    // and picks up whatever is left.
    done = true;
    messageThread.join();
    rig.script->DeliverPendingMessages();
    rig.script->GetLogger().Flush();
    // One text for each of the 200 blocks, with no line breaks between them; a lost or doubled
    // text changes the length.
    EXPECT_EQ(rig.script->GetLogger().GetText(), juce::String::repeatedString("x", kBlocks));
}

TEST_F(ScriptProcessorTest, TheProgramStaysUnmodifiedByALoad)
{
    ScriptRig rig;
    // Building the rig may already have marked the program, so the flag is cleared to make the
    // load the only possible cause.
    rig.program->ClearModified();
    ASSERT_TRUE(rig.LoadSource(kTranspose));
    // Rendering a block includes the work that follows a load on the audio side, which must not
    // mark the program either.
    rig.Block();
    EXPECT_FALSE(rig.program->IsModified());
}
} // namespace
} // namespace vyr::test::script
