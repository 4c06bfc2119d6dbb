// Commands that scripts start, through a program's running script and the one worker: the command objects'
// members, cancellation, equality and ids, delivery to "_onAsync" in order and in a later block (offline: the
// next, within a bound), script elements replaced or deleted while their commands wait, slots running out,
// the data and MIDI file commands with their results, and saves that never lose the previous file.
#include "ScriptCommandRig.h"

#include "support/AllocationCounter.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/FileChooserService.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace vyr::test::script
{
namespace
{
// The test framework builds a fresh fixture for each TEST_F, so each starts with its own folder,
// engine and loaded library script. What a chunk leaves in globals is there for the next chunk of
// the same test, until the test loads another source.
class ScriptCommandTest : public ::testing::Test
{
  protected:
    // Returns the error text instead of failing, for chunks that are meant to raise or whose
    // failure needs a message of the test's own.
    std::string Run(const std::string& chunk) { return commands.Run(chunk); }
    void Must(const std::string& chunk) { commands.Must(chunk); }
    // The path goes between single quotes with no escaping, so the name must hold no quote or
    // backslash.
    std::string Quoted(const std::string& name) const { return "'" + commands.PathOf(name) + "'"; }

    /** The script class of a global's value. */
    std::string ClassOfGlobal(const char* name)
    {
        // The pushed global is popped again before returning, so the script's Lua stack stays
        // balanced. A nil global answers "none", which lets a test check that a callback has not
        // stored its command yet.
        lua_State* state = commands.rig.script->GetLuaManager()->GetState();
        lua_getglobal(state, name);
        const lua::ClassInfo* info = lua::ClassOfValue(state, -1);
        lua_pop(state, 1);
        return info != nullptr && info->name != nullptr ? info->name : "none";
    }

    // Its destructor waits for the worker. A WorkerGate local to a test body is destroyed before
    // the fixture, so the worker is free again by then.
    ScriptCommandRig commands;
};

TEST_F(ScriptCommandTest, AFreshCommandIsPendingAndItsMembersAreReadOnly)
{
    // Without the gate the worker could finish the load before the chunk reads its state, and
    // 'pending' would hold only by luck.
    WorkerGate gate;
    // The ids follow the order of starting: d is started right after c with nothing between them,
    // so its id is one higher. The gate's own command was posted earlier and doesn't come between.
    Must("c = _loadData('/nothing/here')\nd = _createMidiFile(1, 1)\n"
         "assert(c.state == 'pending' and c.finished == false and c.progress == 0 and c.success == false)\n"
         "assert(c.data == nil and d.midi == nil and d.id == c.id + 1)");
    EXPECT_EQ(ClassOfGlobal("c"), "AsyncDataLoadCmd");
    EXPECT_EQ(ClassOfGlobal("d"), "AsyncMidiFileCreateCmd");
    for (const char* member : {"state", "finished", "progress", "success", "id", "data"})
        EXPECT_NE(Run(std::string("c.") + member + " = 1").find("is read only"), std::string::npos) << member;
}

TEST_F(ScriptCommandTest, ACommandCancelledBeforeTheWorkerReachesItArrivesCancelledWithoutHavingRun)
{
    // The old content is the evidence: had the cancelled save run, the file would read "new".
    commands.Write("kept.txt", "old");
    {
        // The save has to be still queued when cancel is called, so the worker is held across the
        // whole chunk. The scope then ends before Settle, which would otherwise wait on a worker
        // that can't move. The second cancel shows that repeating it does no harm.
        WorkerGate gate;
        Must("got = nil\nc = saveTextData('new', " + Quoted("kept.txt") + ", function(done) got = done end)\n"
             "other = _loadData('/nothing/here')\nc:cancel()\nc:cancel()");
    }
    commands.Settle();
    // The callback gets another handle to the same command: == compares the commands, while
    // rawequal tells the two objects apart. A Lua table compares keys raw, so a handle kept as a
    // key would not be found through the delivered one. A cancelled command counts as finished
    // with progress 1, though its work never ran.
    Must("assert(got ~= nil, 'the callback of a cancelled command runs')\n"
         "assert(got == c and got ~= other and rawequal(got, c) == false)\n"
         "assert(got.state == 'cancelled' and got.finished and got.progress == 1 and got.success == false)");
    EXPECT_EQ(commands.Read("kept.txt"), "old") << "the work never ran";
    // Cancelling a finished command changes nothing.
    Must("other:cancel()\nassert(other.state == 'finished' and other.success)");
}

TEST_F(ScriptCommandTest, CommandsReachOnAsyncInPostingOrderInALaterBlock)
{
    // Three commands are posted but only the last two record their arrival. Callbacks may be
    // registered after the start, since delivery waits for a block and none runs inside this
    // chunk.
    Must("order = {}\n"
         "loadTextData(" + Quoted("a.txt") + ", function() end)\n"
         "local first = _createMidiFile(1, 1)\nlocal second = _loadData('/nothing')\n"
         "__registerAsyncCallback(first, function(c) order[#order + 1] = 'first' end)\n"
         "__registerAsyncCallback(second, function(c) order[#order + 1] = 'second' end)");
    // Holds even if the worker has already finished all three, because a finished command reaches
    // the script only through a block.
    Must("assert(#order == 0)");
    commands.Settle();
    Must("assert(#order == 2 and order[1] == 'first' and order[2] == 'second', table.concat(order, ','))");
}

TEST_F(ScriptCommandTest, OfflineACommandPostedInOneBlockIsDeliveredAtTheStartOfTheNext)
{
    // In an offline context the block itself waits for the worker, up to
    // offlineCommandWaitSeconds.
    commands.rig.context.offline = true;
    Must("done = false\nloadData('/nothing/here', function() end)\n"
         "__registerAsyncCallback(_createMidiFile(1, 1), function(c) done = c.success end)");
    // A bare Block, not Settle: Settle waits for the worker first and would hide whether the block
    // did its own waiting.
    commands.rig.Block();
    Must("assert(done == true, 'delivered in the next block without waiting outside it')");

    // A worker held up past the bound no longer holds up the render: the command comes in a later block.
    ScriptSettings::Get().offlineCommandWaitSeconds = 0.05;
    {
        // The worker stays held far longer than the 0.05 second bound, so the block has to give up
        // waiting and return without the command.
        WorkerGate gate;
        Must("late = false\n__registerAsyncCallback(_createMidiFile(1, 1), function(c) late = true end)");
        const auto start = std::chrono::steady_clock::now();
        commands.rig.Block();
        // The limit leaves wide room above 0.05 seconds for a loaded machine, yet a block that
        // waited the full 2.0 seconds set back below would fail it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        Must("assert(late == false)");
    }
    commands.Settle();
    Must("assert(late == true)");
    // The settings are shared by the whole process, so the bound is set back for the tests that
    // follow. The checks above don't end the test when they fail, so this line is still reached.
    ScriptSettings::Get().offlineCommandWaitSeconds = 2.0;
}

TEST_F(ScriptCommandTest, CommandsOfAScriptThatWentAwayNeverRunNorArrive)
{
    // Replaced while queued: the save never runs.
    {
        // The save queues behind the gate's command, so the script is certain to be replaced
        // before the worker can reach it.
        WorkerGate gate;
        Must("saveTextData('queued', " + Quoted("replaced.txt") + ")");
        EXPECT_TRUE(commands.rig.LoadSource(kLibraryScript));
    }
    commands.Settle();
    EXPECT_FALSE(std::filesystem::exists(commands.folder / "replaced.txt"));

    // Deleted while queued: the same.
    {
        WorkerGate gate;
        Must("saveTextData('queued', " + Quoted("deleted.txt") + ")");
        commands.rig.program->RemoveEventProcessor(commands.rig.script);
        // Run and Must go through rig.script, so neither may be used from here on. The rest of the
        // test touches only the worker, the engine and the folder.
        commands.rig.script = nullptr;
    }
    EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(10.0));
    commands.rig.Block();
    EXPECT_FALSE(std::filesystem::exists(commands.folder / "deleted.txt"));
}

TEST_F(ScriptCommandTest, WhenTheSlotsRunOutTheStartingFunctionRaisesAndThePostedCommandsStillArrive)
{
    WorkerGate gate;
    // On success pcall puts the command where the error would be, so err is the handle the
    // callback is registered for. With the worker held no slot comes back, and the loop ends at
    // the first refusal. The save is then refused too because it draws on the same large slots,
    // while the small MIDI command has slots of its own.
    Must("posted, refused = 0, nil\nlanded = 0\n"
         "while true do\n"
         "  local ok, err = pcall(_loadData, '/nothing/here')\n"
         "  if not ok then refused = err break end\n"
         "  posted = posted + 1\n"
         "  __registerAsyncCallback(err, function() landed = landed + 1 end)\n"
         "end\n"
         "assert(refused:find(\"std::runtime_error: 'can't load data file, asynchronous queue is full'\", 1, true), refused)\n"
         "local ok, err = pcall(_saveData, 'x', '/nothing/here')\n"
         "assert(not ok and err:find(\"can't save data file, asynchronous queue is full\", 1, true), err)\n"
         "assert(pcall(_createMidiFile, 1, 1), 'small commands still have their slots')");
    EXPECT_EQ(Run("assert(posted == " + std::to_string(AsyncCommandManager::kLargeCommandSlots) + ", posted)"), "");
    // Released by hand so that the posted commands can run within the test. The gate's destructor
    // releases once more, which changes nothing.
    gate.Release();
    commands.Settle(2);
    // Each command posted before the refusal must still arrive. Collecting then drops the handles,
    // which is what frees their slots.
    Must("assert(landed == posted, landed)\ncollectgarbage()\ncollectgarbage()");
    // The handles' last releases run on the worker.
    EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(10.0));
    Must("assert(pcall(_loadData, '/nothing/here'), 'the slots came back')");
}

TEST_F(ScriptCommandTest, AFullDataPoolRaisesTheQueueFullErrorAndWritesNothing)
{
    WorkerGate gate;
    testing::internal::CaptureStdout();
    // Forty texts of 600000 bytes ask for 24 million bytes while using far fewer commands than
    // there are large slots, so the refusal comes from the data and not from the slots. The limit
    // of 40 also ends the loop should nothing be refused; refused is then nil and the assert
    // fails.
    Must("local text = string.rep('x', 600000)\nsaved, refused = 0, nil\n"
         "while saved < 40 do\n"
         "  local ok, err = pcall(_saveData, text, '/nothing/here')\n"
         "  if not ok then refused = err break end\n"
         "  saved = saved + 1\n"
         "end\n"
         "assert(refused and refused:find(\"can't save data file, asynchronous queue is full\", 1, true), refused)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the pool's refusal is the error alone";
    gate.Release();
    commands.Settle();
    Must("collectgarbage()\ncollectgarbage()");
    // The collected handles are let go on the worker, so the pool has its memory back only once
    // the worker is idle.
    EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(10.0));
    Must("assert(pcall(_saveData, 'x', '/nothing/here'), 'the pool came back')");
}

TEST_F(ScriptCommandTest, HandlesDroppedBetweenCollectionsGiveTheirSlotsBackBeforeTheyRunOut)
{
    // The script's own collector never runs: without the starts' collections the large slots would run out
    // after 512 text commands.
    Must("collectgarbage('stop')\nstarted, landed = 0, 0\nfunction count() landed = landed + 1 end");
    // 12 batches of 250 make 3000 starts. One batch fits into the large slots, but the third would
    // pass them (750 against 512) if the dropped handles kept theirs.
    constexpr int kBatches = 12;
    for (int batch = 0; batch < kBatches; ++batch)
    {
        Must("for i = 1, 250 do\n"
             "  __registerAsyncCallback(_loadData('/nothing/here'), count)\n"
             "  started = started + 1\n"
             "end");
        // Delivering the batch lets go of its callbacks. The script keeps no handle itself, so
        // after this the whole batch is garbage that a later start can collect.
        commands.Settle();
    }
    commands.Settle();
    Must("assert(started == " + std::to_string(kBatches * 250) + ", started)\nassert(landed == started, landed)");
}

TEST_F(ScriptCommandTest, StartingAndDeliveringCommandsOnTheAudioThreadTakesNothingFromTheHeap)
{
    // The flag lets the same script play the same notes with and without commands, so the two
    // counts differ only by what the commands take.
    EXPECT_TRUE(commands.rig.LoadSource(R"(
count, starting = 0, false
function onNote(e)
  if starting then
    loadData('/nothing/here', function() count = count + 1 end)
    __registerAsyncCallback(_createMidiFile(1, 16), function() count = count + 1 end)
  end
end
)"));
    // What blocks of notes take without commands is the engine's; the commands add nothing to it.
    const auto allocationsOfEightNotes = [this]
    {
        AllocationCounter::Arm();
        for (int i = 0; i < 8; ++i)
        {
            commands.rig.Block({Note(true, 60)});
            AsyncCommandManager::Instance().WaitUntilIdle(10.0);
        }
        // One more block, because the commands of the eighth note are delivered only in the block
        // after it. Without it their delivery would go uncounted.
        commands.rig.Block();
        AllocationCounter::Disarm();
        return AllocationCounter::Count();
    };
    Must("starting = true");
    // Four notes are played before counting, so that whatever is set up on first use doesn't enter
    // the comparison.
    for (int i = 0; i < 4; ++i)
    {
        commands.rig.Block({Note(true, 60)});
        commands.Settle();
    }
    const std::size_t withCommands = allocationsOfEightNotes();
    Must("starting = false");
    const std::size_t without = allocationsOfEightNotes();
    EXPECT_EQ(withCommands, without);
    AsyncCommandManager::Instance().WaitUntilIdle(10.0);
    // Four notes before the count and eight during it make 12, one for each created sequence.
    Must("assert(count == 12, count)"); // a load without data calls no callback
}

TEST(ScriptCommandThreads, TwoInstancesStartCommandsWhileOneScriptElementIsDeletedMidCommand)
{
    // Two block threads beside the worker: under load one is easily held back past the usual budget.
    ScopedBlockBudget budget(10.0);
    LogFolder logs;
    const std::filesystem::path folder = MakeTemporaryFolder("script-command-threads");
    const std::string source = R"(
count = 0
function onNote(e)
  local path = ')" + (folder / "shared.txt").string() + R"('
  saveTextData(string.rep('x', 4096), path, function() count = count + 1 end)
  loadTextData(path, function() count = count + 1 end)
  __registerAsyncCallback(_createMidiFile(4, 256), function(c) count = count + 1 end)
end
)";
    ScriptRig first;
    ScriptRig second;
    ASSERT_TRUE(first.LoadSource(source));
    ASSERT_TRUE(second.LoadSource(source));
    const auto play = [](ScriptRig& rig, bool deleteMidway)
    {
        // The deletion comes after the 31st block, and the remaining 29 blocks run the engine
        // without the script. Each thread touches only its own rig; what they share is the worker,
        // the command pools and the file.
        for (int block = 0; block < 60; ++block)
        {
            rig.Block({Note(true, 60), Note(false, 60, 0, 10)});
            if (deleteMidway && block == 30)
            {
                // Its commands are queued or running on the worker now.
                ScopedRecursiveLock guard(rig.program->GetLock());
                rig.program->RemoveEventProcessor(rig.script);
                rig.script = nullptr;
            }
        }
    };
    std::thread a(play, std::ref(first), true);
    std::thread b(play, std::ref(second), false);
    a.join();
    b.join();
    EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
    // Delivers what the worker finished after the last played block, so that the count below is
    // complete.
    second.Block();
    second.script->DeliverPendingMessages();
    EXPECT_FALSE(second.script->HasError()) << logs.Text();
    // 60 notes with one save and one created sequence each give 120 callbacks. The loads may add
    // up to 60 more, so the count is only bounded from below.
    EXPECT_EQ(RunInScript(*second.script, "assert(count >= 120, count)"), "") << logs.Text();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(ScriptCommandTest, CommandTextsKeepTheirFirst1023Bytes)
{
    const std::string exact(1023, 'a');
    EXPECT_EQ(CommandText(exact.c_str()).CStr(), exact);
    // 1024 bytes long, so exactly the closing 'b' is cut off.
    const std::string longer = exact + "b";
    EXPECT_EQ(CommandText(longer.c_str()).CStr(), exact);
    EXPECT_STREQ(CommandText(nullptr).CStr(), "");
}

// ---- Data files ---------------------------------------------------------------------------------------------

TEST_F(ScriptCommandTest, DataLoadsReadBytesUpToAZeroAndReportAMissingFileAsNoData)
{
    // The length is passed because a string built from the literal alone would end at the zero,
    // and the file would hold only "ab".
    commands.Write("zero.txt", std::string("ab\0cd", 5));
    Must("missing, zero = nil, nil\n"
         "missing = _loadData('/nothing/here')\nzero = _loadData(" + Quoted("zero.txt") + ")");
    commands.Settle();
    // A missing file still counts as success, so a script has to look at data to learn whether
    // anything was read.
    Must("assert(missing.success == true and missing.data == nil)\n"
         "assert(zero.success and zero.data == 'ab', zero.data)");
}

TEST_F(ScriptCommandTest, ADataFileTooLongForThePoolEndsWithoutSuccessAndData)
{
    // A file exactly as large as the pool is already too long. The second size, 3 GiB or
    // 3221225472 bytes, also no longer fits a signed 32-bit number.
    for (const std::uintmax_t size : {std::uintmax_t{AsyncCommandManager::kDataPoolBytes}, std::uintmax_t{3} << 30})
    {
        {
            // The temporary stream creates the file and closes it at once, since resize_file needs
            // one that exists.
            std::ofstream(commands.folder / "long.bin");
        }
        std::filesystem::resize_file(commands.folder / "long.bin", size); // sparse: nothing is written
        Must("long = _loadData(" + Quoted("long.bin") + ")");
        commands.Settle();
        EXPECT_EQ(Run("assert(long.success == false and long.data == nil)"), "") << size;
    }
}

TEST_F(ScriptCommandTest, DataSavesWriteExactlyTheTextReplacingTheFileAndNeverAFolder)
{
    // Longer than the new text, so a save that wrote over the start without shortening the file
    // would leave a tail behind.
    commands.Write("out.txt", "a much longer previous content");
    std::filesystem::create_directory(commands.folder / "folder");
    // The text can be read from the save's data as soon as it is started, before any block.
    Must("out = saveTextData('xy', " + Quoted("out.txt") + ")\nassert(out.data == 'xy')\n"
         "onto = _saveData('z', " + Quoted("folder") + ")\n"
         "json = nil\nsaveData({shift = 7}, " + Quoted("shift.json") + ", function(c) json = c end)");
    commands.Settle();
    Must("assert(out.success and out.data == 'xy' and onto.success == false and json.success)");
    EXPECT_EQ(commands.Read("out.txt"), "xy");
    EXPECT_TRUE(std::filesystem::is_directory(commands.folder / "folder"));
    // The callback of loadData gets the decoded value, whereas that of saveData above gets the
    // command.
    Must("shift = nil\nloadData(" + Quoted("shift.json") + ", function(value) shift = value.shift end)");
    commands.Settle();
    Must("assert(shift == 7, shift)");
}

TEST_F(ScriptCommandTest, AFailedDataSaveKeepsThePreviousFile)
{
    commands.Write("kept.txt", "previous");
    // A path under a file cannot be written aside or in place.
    Must("under = _saveData('new', " + Quoted("kept.txt/child.txt") + ")");
    commands.Settle();
    Must("assert(under.success == false)");
    EXPECT_EQ(commands.Read("kept.txt"), "previous");
}

// ---- File chooser -----------------------------------------------------------------------------------------

/** Answers every chooser at once with the path it holds (empty: dismissed), keeping what it was asked. */
class ChooserDouble final : public FileChooserService
{
  public:
    // Installs itself as the process's chooser service and takes itself out again when destroyed,
    // so it has to live until the test's choosers have answered.
    ChooserDouble() { Set(this); }
    ~ChooserDouble() override { Set(nullptr); }
    // Calls done before returning, with the answer as it stands at that moment. A test can
    // therefore change answer between two choosers.
    bool Launch(const FileChooserRequest& request, std::function<void(const juce::String&)> done) override
    {
        asked = request;
        done(answer);
        return true;
    }
    juce::String answer;
    FileChooserRequest asked;
};

TEST_F(ScriptCommandTest, TheChooserTakesFourBytesOfModeAndAnswersThroughResult)
{
    ChooserDouble chooser;
    chooser.answer = "/chosen/file.txt";
    // Only the first four bytes of the mode count, so 'opening' passes as 'open'.
    Must("picked = nil\nbrowseForFile('opening', 'Pick \xE9', '', '*.txt', function(c) picked = c end)");
    // The double answers without delay, yet the callback still has to wait for a block.
    EXPECT_EQ(ClassOfGlobal("picked"), "none");
    commands.Settle();
    EXPECT_EQ(ClassOfGlobal("picked"), "AsyncBrowseForFileCmd");
    Must("assert(picked.success and picked.result == '/chosen/file.txt' and picked.state == 'finished')");
    EXPECT_FALSE(chooser.asked.save);
    EXPECT_EQ(chooser.asked.title, juce::String(juce::CharPointer_UTF8("Pick \xC3\xA9"))) << "bytes taken as Latin-1";
    EXPECT_EQ(chooser.asked.patterns, "*.txt");

    chooser.answer = "";
    Must("dismissed = _browseForFile('save', 'Save', '', '')");
    commands.Settle();
    // Dismissing the chooser is not a cancellation: the command finishes, without success and with
    // an empty result.
    Must("assert(dismissed.success == false and dismissed.result == '' and dismissed.state == 'finished')");
    EXPECT_TRUE(chooser.asked.save);
    // The comparison minds case and needs all four bytes: "Open" differs in its first letter and
    // "sav" is one byte short.
    for (const char* mode : {"Open", "", "sav", "load"})
        EXPECT_NE(Run(std::string("_browseForFile('") + mode + "', 't', '', '')")
                      .find("can't browse for file, invalid browsing mode"),
                  std::string::npos)
            << mode;
    EXPECT_NE(Run("_browseForFile(nil, 't', '', '')").find("invalid browsing mode"), std::string::npos);
}

TEST_F(ScriptCommandTest, TheChooserStartsAtAnAbsolutePathThatExistsOrANewNameInAFolderThatDoes)
{
    std::filesystem::create_directory(commands.folder / "existing");
    const juce::String folder(commands.folder.string());
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    home.getChildFile("start-here").createDirectory();
    // An empty juce::File means that no start location is taken. Under the same existing folder
    // "new.txt" is accepted and "new" is not, so a name that doesn't exist yet needs an extension.
    const struct
    {
        juce::String initial;
        juce::File expected;
    } cases[] = {
        {"~/start-here", home.getChildFile("start-here")},
        {folder + "/existing", juce::File(folder + "/existing")},
        {folder + "/existing/new.txt", juce::File(folder + "/existing/new.txt")},
        {folder + "/existing/new", juce::File()},
        {folder + "/absent/new.txt", juce::File()},
        {"relative/new.txt", juce::File()},
        {"", juce::File()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooserStartLocation(c.initial), c.expected) << c.initial;
    home.getChildFile("start-here").deleteRecursively();
}

// ---- State files ------------------------------------------------------------------------------------------

TEST_F(ScriptCommandTest, AStateSavedAndLoadedComesBackInTheNextBlockUnderTheElementsName)
{
    EXPECT_TRUE(commands.rig.LoadSource(R"(
counter = 3
function onSave() return {counter = counter} end
function onLoad(value) loadedCounter = value.counter end
)"));
    commands.rig.script->SetName(String("My Script"));
    std::filesystem::create_directory(commands.folder / "folder");
    Must("saved = _saveState(" + Quoted("state.xml") + ")\nonto = _saveState(" + Quoted("folder") + ")");
    commands.Settle();
    // The counter is changed only after the save has settled, so the 3 expected later can have
    // come only from the file.
    Must("assert(saved.success and onto.success == false)\ncounter = 0");
    const std::string file = commands.Read("state.xml");
    EXPECT_NE(file.find("<VYR4>"), std::string::npos) << file;
    EXPECT_EQ(file.find("My Script"), std::string::npos) << "no name in a state file";
    EXPECT_EQ(file.find("<script"), std::string::npos) << "no source in a state file";

    Must("loaded = _loadState(" + Quoted("state.xml") + ")");
    commands.Settle();
    Must("assert(loaded.success)");
    // The command's success arrives one block before the state does: the load leaves the state
    // pending, and the next block applies it and calls onLoad.
    commands.rig.Block();
    Must("assert(loadedCounter == 3, loadedCounter)");
    EXPECT_EQ(std::string(commands.rig.script->GetName().CStr()), "My Script");
}

TEST_F(ScriptCommandTest, AStateRoundTripBringsBackTheWidgetValuesWithTheSavedText)
{
    EXPECT_TRUE(commands.rig.LoadSource(R"(
cutoff = Knob("Cutoff", 0.5, 0, 1)
steps = Knob("Steps", 2, 1, 8, true)
function onSave() return "kept" end
function onLoad(value) loadedText = value end
)"));
    Must("cutoff.value = 0.25\nsteps.value = 6\nsaved = _saveState(" + Quoted("widgets.xml") + ")");
    commands.Settle();
    // Both values are moved away from the saved ones, so a load that left the widgets alone would
    // be noticed. This waits for the save to settle, because the save calls into the script when
    // the worker runs it.
    Must("assert(saved.success)\ncutoff.value = 0.9\nsteps.value = 1");
    EXPECT_NE(commands.Read("widgets.xml").find("ScriptData"), std::string::npos) << commands.Read("widgets.xml");

    Must("loaded = _loadState(" + Quoted("widgets.xml") + ")");
    commands.Settle();
    Must("assert(loaded.success)");
    commands.rig.Block();
    Must("assert(math.abs(cutoff.value - 0.25) < 1e-6, cutoff.value)\nassert(steps.value == 6, steps.value)\n"
         "assert(loadedText == 'kept', loadedText)");
}

TEST_F(ScriptCommandTest, AStateFileWithoutTheProcessorNodeOrMissingLoadsNothing)
{
    // One file is well formed but has no ScriptProcessor node, the other breaks off inside it.
    // Here a missing file is a failure as well, unlike with _loadData.
    commands.Write("bare.xml", "<VYR4><Other/></VYR4>");
    commands.Write("broken.xml", "<VYR4><ScriptProcessor>");
    Must("bare = _loadState(" + Quoted("bare.xml") + ")\nbroken = _loadState(" + Quoted("broken.xml") + ")\n"
         "missing = _loadState('/nothing/here.xml')");
    commands.Settle();
    Must("assert(bare.success == false and broken.success == false and missing.success == false)");
    // None of the three may leave a state behind for a later block to apply.
    EXPECT_FALSE(commands.rig.script->HasPendingState());
}

// ---- MIDI files -------------------------------------------------------------------------------------------

TEST_F(ScriptCommandTest, MidiLoadsTellAMissingFileFromOneThatIsNoMidi)
{
    commands.Write("text.mid", "just some text, no header");
    Must("missing = _loadMidi('/nothing/here.mid')\ntext = _loadMidi(" + Quoted("text.mid") + ")");
    commands.Settle();
    // Success tells only whether the file could be read, so a script has to check midi as well
    // before using it.
    Must("assert(missing.success == false and missing.midi == nil)\nassert(text.success == true and text.midi == nil)");
}

TEST_F(ScriptCommandTest, ASavedSequenceLoadsBackAndTheSaveIsAPlainCommand)
{
    Must("seq = nil\ncreateMidiFile(2, 100, function(c) seq = c.midi end)");
    commands.Settle();
    // Each track has room for 100 events, so the loops fill both and one more insert raises. The
    // script then drops its only reference and collects while the save may still be queued, so the
    // save has to keep the sequence alive by itself.
    Must("for track = 1, 2 do for i = 1, 100 do\n"
         "  seq:insertEvent(track, vyr.MidiEvent(i * 10, track - 1, 144, 40 + i % 40, 100))\nend end\n"
         "assert(not pcall(seq.insertEvent, seq, 1, vyr.MidiEvent(0, 0, 144, 1, 1)), 'the 101st is refused')\n"
         "seq.ppq = 480\n"
         "saved = nil\nsaveMidi(seq, " + Quoted("out.mid") + ", function(c) saved = c end)\n"
         "seq = nil\ncollectgarbage()\ncollectgarbage()");
    commands.Settle();
    EXPECT_EQ(ClassOfGlobal("saved"), "AsyncCommand");
    Must("assert(saved.success and saved.state == 'finished' and saved.midi == nil and saved.data == nil)\n"
         "back = nil\nloadMidi(" + Quoted("out.mid") + ", function(c) back = c.midi end)");
    commands.Settle();
    // Track 1 answers with 200 events, as many as both tracks were given together (2 times 100),
    // running from time 10 to time 1000.
    Must("assert(back.numTracks == 2 and back.ppq == 480 and back:getNumEventsForTrack(1) == 200)\n"
         "assert(back:getEvent(1, 1).timestamp == 10 and back:getEvent(1, 200).timestamp == 1000)");
}

TEST_F(ScriptCommandTest, ASequenceWithoutTracksOrBeyondTheCapsIsNoSuccess)
{
    Must("none = _createMidiFile(0, 1)\nwide = _createMidiFile(129, 1)\nlong = _createMidiFile(1, 1000001)");
    commands.Settle();
    // A sequence with no tracks can be created but not saved, and that failure shows in success. A
    // nil sequence is refused earlier: the starting function raises and no command exists.
    Must("assert(none.success and none.midi.numTracks == 0)\n"
         "assert(wide.success == false and wide.midi == nil and long.success == false)\n"
         "empty = _saveMidi(none.midi, " + Quoted("empty.mid") + ")\n"
         "assert(not pcall(_saveMidi, nil, " + Quoted("nil.mid") + "))");
    commands.Settle();
    Must("assert(empty.success == false)");
    EXPECT_FALSE(std::filesystem::exists(commands.folder / "empty.mid"));
}
} // namespace
} // namespace vyr::test::script
