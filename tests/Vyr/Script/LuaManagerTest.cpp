// The Lua manager on its own: the block algorithm with its callbacks, the event tables in both directions,
// voice ids, stamps of posted events, the sandbox and the time budget.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptSettings.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vyr
{
namespace
{
/** Records every callback in the global "log" as text. */
const char* const kLogging = R"(
log = {}
function _processUntil(t) log[#log + 1] = "until " .. t end
function _processEvent(e)
  log[#log + 1] = "event " .. e.type
  __LuaManager:postEvent(e, 0)
end
function _onTransport(p) log[#log + 1] = "transport " .. tostring(p) end
function _onAsync(c) end
)";

// One manager for each test, driven in the order a player would: Start loads the script, then
// Block runs as often as the test needs. The clock, the posted events and the script's globals
// carry over from block to block, so later expectations build on earlier blocks.
class LuaManagerTest : public ::testing::Test
{
  protected:
    // The budget lives in settings shared by the whole process. Tests that change it rely on it
    // being set back here and in TearDown, even when they fail halfway.
    void SetUp() override { ScriptSettings::Get().blockBudgetSeconds = 0.050; }
    void TearDown() override { ScriptSettings::Get().blockBudgetSeconds = 0.050; }

    // The chunk runs first because it defines the global callbacks that are bound afterwards.
    void Start(const std::string& source)
    {
        manager.RunChunk(String(source));
        manager.BindCallbacks();
        manager.immediateParameterMode = true;
    }

    /** One block; the events that leave it. */
    std::vector<Event> Block(std::vector<Event> in, std::uint32_t frames = 512, bool expectSuccess = true)
    {
        // ProcessBlock works on the list in place: it goes in with the block's input and comes
        // back with what leaves the block. An input event the script does not post again is
        // therefore missing from the answer.
        EventList events(in.begin(), in.end());
        manager.renderContext = &context;
        // Realtime mode and the render context are set only around the block, so chunks run
        // between blocks by Eval or ErrorOf run outside both.
        manager.SetRealtime(true);
        const bool ok = manager.ProcessBlock(events, frames);
        manager.SetRealtime(false);
        manager.renderContext = nullptr;
        EXPECT_EQ(ok, expectSuccess) << manager.GetLastError();
        return std::vector<Event>(events.begin(), events.end());
    }

    std::vector<std::string> Log()
    {
        lua_State* state = manager.GetState();
        std::vector<std::string> lines;
        lua_getglobal(state, "log");
        // Reads from index 1 up to the first nil. Each turn pops the entry it pushed, so the table
        // is back on top for the next check; a global that is no table gives an empty answer.
        for (int i = 1; lua_istable(state, -1); ++i)
        {
            lua_rawgeti(state, -1, i);
            if (lua_isnil(state, -1))
            {
                lua_pop(state, 1);
                break;
            }
            lines.emplace_back(lua_tostring(state, -1));
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
        return lines;
    }

    /** Runs the text and answers its global "result" as text. */
    std::string Eval(const std::string& chunk)
    {
        manager.RunChunk(String(chunk));
        lua_State* state = manager.GetState();
        lua_getglobal(state, "result");
        // Only nil, strings and numbers can be read this way. luaL_optstring raises a Lua error on
        // a boolean or a table, with no protected call around it, so chunks must turn those into
        // text with tostring first. The global is not cleared between calls: a chunk that leaves
        // "result" alone answers the previous value.
        std::string text = lua_isnil(state, -1) ? "nil" : luaL_optstring(state, -1, "?");
        lua_pop(state, 1);
        return text;
    }

    /** The Lua error a chunk raises (empty when it does not). */
    std::string ErrorOf(const std::string& chunk)
    {
        // Only LuaError is turned into text; another kind of exception leaves the helper and fails
        // the test.
        try
        {
            manager.RunChunk(String(chunk));
        }
        catch (const LuaError& error)
        {
            return error.what();
        }
        return {};
    }

    RenderContext context;
    LuaManager manager{nullptr};
};

// The status bytes 0x90 and 0x80 are the 144 and 128 that scripts see as the event type. A
// note-off gets velocity 0 whatever is passed.
Event Note(bool on, int key, int velocity = 100, std::int64_t time = 0)
{
    return Event(time, on ? 0x90 : 0x80, 0, 0, key, on ? velocity : 0);
}

TEST_F(LuaManagerTest, ABlockCallsProcessUntilBeforeEachEventAndOnceForTheRest)
{
    Start(kLogging);
    context.transportState = 0;
    Block({}, 512);
    Block({Note(true, 60, 100, 10), Note(true, 64, 100, 10)}, 512);
    Block({}, 0);
    // Times are on the running clock, not relative to the block. The first block ends at 512; the
    // second starts there, so its events at 10 give 522, each with its own call although the time
    // is the same, and the rest runs to 1024. The block of 0 frames adds nothing.
    EXPECT_EQ(Log(), (std::vector<std::string>{"until 512", "until 522", "event 144", "until 522", "event 144",
                                               "until 1024"}));
    EXPECT_DOUBLE_EQ(manager.clock, 1024.0);
}

TEST_F(LuaManagerTest, TransportChangesAreReportedOnce)
{
    Start(kLogging);
    context.transportState = 1;
    // Blocks of 0 frames keep "until" lines out of the log, and show that a transport change is
    // reported even when there is nothing to render. The second block has the same state and stays
    // silent.
    Block({}, 0);
    Block({}, 0);
    context.transportState = 0;
    Block({}, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"transport true", "transport false"}));
}

TEST_F(LuaManagerTest, PostedEventsLeaveInTheBlockTheyFallDueInPostingOrder)
{
    Start(R"(
function _processUntil(t) end
function _processEvent(e)
  __LuaManager:postEvent({type = 144, note = 61, velocity = 1}, 700)
  __LuaManager:postEvent({type = 144, note = 62, velocity = 1}, -5)
  __LuaManager:postEvent({type = 144, note = 63, velocity = 1}, 0)
end
function _onTransport(p) end
function _onAsync(c) end
)");
    // The note arrives at 100. The delays -5 and 0 both give 100, so notes 62 and 63 leave now in
    // the order they were posted; 100 + 700 = 800 lies past the 512 frames and has to wait.
    const std::vector<Event> first = Block({Note(true, 60, 100, 100)});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].data1, 62);
    EXPECT_EQ(first[0].time, 100) << "a negative delay counts as 0";
    EXPECT_EQ(first[1].data1, 63);
    const std::vector<Event> second = Block({});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].data1, 61);
    // Stamps are relative to the block they leave in: 800 on the clock is frame 288 of the block
    // that starts at 512.
    EXPECT_EQ(second[0].time, 800 - 512);
}

TEST_F(LuaManagerTest, StampsStayInsideTheBlockOrLaterWhateverTheDelayOrClock)
{
    // The script throws the clock far back and then posts with a delay that is not a number (0/0),
    // one hugely negative and one hugely positive. None of these fits an integer frame time, so
    // the stamps have to be bounded before they are used as one.
    Start(R"(
function _processUntil(t) end
function _processEvent(e)
  __LuaManager:setTime(-1e300)
  __LuaManager:postEvent({type = 144, note = 1, velocity = 1}, 0/0)
  __LuaManager:postEvent({type = 144, note = 2, velocity = 1}, -1e300)
  __LuaManager:postEvent({type = 144, note = 3, velocity = 1}, 1e300)
end
function _onTransport(p) end
function _onAsync(c) end
)");
    const std::vector<Event> out = Block({Note(true, 60, 100, 50)});
    ASSERT_EQ(out.size(), 2u) << "the far event waits";
    for (const Event& event : out)
    {
        EXPECT_GE(event.time, 0);
        EXPECT_LT(event.time, 512);
    }
    // The far event must stay queued rather than wrap round to an early time, and the next block
    // must not release it either.
    EXPECT_EQ(manager.GetNumPostedEvents(), 1u);
    EXPECT_TRUE(Block({}).empty());
}

// A table as the script would write it, and the fields expected of the engine event made from it.
struct TableCase
{
    const char* table;
    int type;
    int data1;
    int data2;
    int port;
};

TEST_F(LuaManagerTest, PostedTablesBecomeEngineEvents)
{
    // Bend runs from -1 to 1 over 14 bits, the low seven in data1 and the high seven in data2: 0
    // is 8192, so 0 and 64; 1 is 16383, so 127 and 127; 2 is clamped to 1. Notes, velocities and
    // values are clamped to 0 to 127. Inputs count from 1 and ports from 0, so input 2 is port 1,
    // while input 0 or none gives -1.
    const TableCase cases[] = {
        {"{type = 224, bend = 1}", 224, 127, 127, -1},
        {"{type = 224, bend = -1}", 224, 0, 0, -1},
        {"{type = 224, bend = 0}", 224, 0, 64, -1},
        {"{type = 224, bend = 2}", 224, 127, 127, -1},
        {"{type = 144, note = 200, velocity = -3, input = 0}", 144, 127, 0, -1},
        {"{type = 144, note = 60, velocity = 100, input = 2}", 144, 60, 100, 1},
        {"{type = 176, controller = 7, value = 300}", 176, 7, 127, -1},
        {"{type = 208, value = 5}", 208, 5, 0, -1},
        {"{type = 192, program = 9}", 192, 9, 0, -1},
    };
    Start(kLogging);
    for (const TableCase& c : cases)
    {
        // Posted between blocks with no delay, the event is due at once. The short block takes it
        // out again, so each case starts with an empty queue.
        manager.RunChunk(String(std::string("__LuaManager:postEvent(") + c.table + ", 0)"));
        const std::vector<Event> out = Block({}, 16);
        ASSERT_EQ(out.size(), 1u) << c.table;
        EXPECT_EQ(static_cast<int>(out[0].type), c.type) << c.table;
        EXPECT_EQ(out[0].data1, c.data1) << c.table;
        EXPECT_EQ(out[0].data2, c.data2) << c.table;
        EXPECT_EQ(out[0].port, c.port) << c.table;
    }
}

TEST_F(LuaManagerTest, BendAndSliceSurviveTheRoundTrip)
{
    Start(R"(
seen = {}
function _processUntil(t) end
function _processEvent(e) seen[#seen + 1] = e end
function _onTransport(p) end
function _onAsync(c) end
)");
    manager.RunChunk(String("__LuaManager:postEvent({type = 224, bend = -1}, 0)"
                            "__LuaManager:postEvent({type = 144, note = 60, velocity = 100, slice = 1}, 0)"
                            "__LuaManager:postEvent({type = 144, note = 61, velocity = 100, slice = 0}, 0)"));
    const std::vector<Event> out = Block({});
    // Slices count from 1 in scripts and from 0 in the engine. Since slice 0 is a real slice
    // there, the note kind tells the two apart: 3 for the note with a slice, 0 for the one posted
    // with slice = 0, which comes back to the script as nil.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].note.noteKind, 3);
    EXPECT_EQ(out[1].note.slice, 0);
    EXPECT_EQ(out[2].note.noteKind, 0);
    // The events that left go in again as input, so the script's tables are built from what its
    // own tables were turned into.
    Block(out);
    EXPECT_EQ(Eval("result = seen[1].bend .. ' ' .. seen[2].slice .. ' ' .. tostring(seen[3].slice)"), "-1 1 nil");
}

TEST_F(LuaManagerTest, BadTablesFailWithTheirErrors)
{
    Start(kLogging);
    // 145 is a note-on status with a channel in its low bits. The type has to be the bare status,
    // and a table with no type at all gets the same error.
    EXPECT_NE(ErrorOf("__LuaManager:postEvent({type = 145}, 0)").find("std::runtime_error: 'doesn't understand event'"),
              std::string::npos);
    EXPECT_NE(ErrorOf("__LuaManager:postEvent({note = 1}, 0)").find("doesn't understand event"), std::string::npos);
    // A known type with a required field left out fails differently, while the field is being
    // read: here the velocity, below the controller.
    EXPECT_NE(ErrorOf("__LuaManager:postEvent({type = 144, note = 60}, 0)").find("std::exception: 'unable to make cast'"),
              std::string::npos);
    EXPECT_NE(ErrorOf("__LuaManager:postEvent({type = 176, value = 1}, 0)").find("unable to make cast"),
              std::string::npos);
    // A table that fails part way leaves nothing in the queue.
    EXPECT_EQ(manager.GetNumPostedEvents(), 0u);
}

TEST_F(LuaManagerTest, CallsThatDoNotMatchNameTheCandidate)
{
    Start(kLogging);
    // Plain Lua functions accept the string '5' where a number is wanted; the binding does not
    // convert it, and the error lists the signature it would have taken.
    const std::string error = ErrorOf("__LuaManager:setTime('5')");
    EXPECT_NE(error.find("No matching overload found, candidates:"), std::string::npos) << error;
    EXPECT_NE(error.find("setTime(LuaManager,number)"), std::string::npos) << error;
    EXPECT_NE(ErrorOf("__LuaManager:setVoiceParameter(1, __nextVoiceId(), 1, nil, false)")
                  .find("No matching overload found"),
              std::string::npos);
}

TEST_F(LuaManagerTest, TheSameEventIdGivesTheSameVoiceIdUntilANoteOffForgetsIt)
{
    Start(R"(
ids = {}
function _processUntil(t) end
function _processEvent(e) ids[#ids + 1] = e.id end
function _onTransport(p) end
function _onAsync(c) end
)");
    Event on = Note(true, 60);
    // The id is set by hand so that the same number can be looked for in the engine event and in
    // the registry below.
    on.note.noteId.Set(4242);
    Block({on});
    Block({on});
    EXPECT_EQ(Eval("result = tostring(ids[1] == ids[2])"), "true");
    manager.RunChunk(String("__LuaManager:postEvent({type = 128, note = 60, id = ids[1]}, 0)"));
    const std::vector<Event> off = Block({});
    // The script hands back the object it was given, and the engine event carries the original
    // number again.
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].note.noteId.ValueOr(0), 4242);
    lua_State* state = manager.GetState();
    // The script still holds the object in its "ids" table, so a nil here comes from the note-off
    // and not from garbage collection. The raw lookup replaces the key with the value, which
    // leaves two entries to pop.
    lua_getfield(state, LUA_REGISTRYINDEX, "voiceIdsToUserData");
    lua_pushnumber(state, 4242);
    lua_rawget(state, -2);
    EXPECT_TRUE(lua_isnil(state, -1)) << "the note-off forgot the id";
    lua_pop(state, 2);
}

TEST_F(LuaManagerTest, InternalEventsPassAtTheirOwnTime)
{
    Start(kLogging);
    Event fade = Event::Make(EventType::VoiceFade, 77);
    const std::vector<Event> out = Block({fade});
    // Exactly one event comes out: it is neither swallowed by the script nor doubled.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::VoiceFade);
    EXPECT_EQ(out[0].time, 77);
}

TEST_F(LuaManagerTest, AFullPostedQueueFailsTheScriptInsteadOfGrowing)
{
    // The queue must fill before the block's budget runs out, also on a loaded machine or under a sanitizer.
    ScriptSettings::Get().blockBudgetSeconds = 10.0;
    Start(R"(
function _processUntil(t) end
function _processEvent(e)
  for i = 1, 5000 do __LuaManager:postEvent({type = 144, note = 60, velocity = 1}, 100000) end
end
function _onTransport(p) end
function _onAsync(c) end
)");
    // Each event is due at 100000, far past this block, so none leaves while the loop runs and the
    // queue can only fill. The post that finds it full raises the error; those accepted before it
    // stay queued.
    Block({Note(true, 60)}, 512, false);
    EXPECT_NE(std::string(manager.GetLastError()).find("posted event queue is full"), std::string::npos);
    EXPECT_EQ(manager.GetNumPostedEvents(), LuaManager::kPostedEventCapacity);
}

TEST_F(LuaManagerTest, AFullCommandChannelRefusesTheCommandAndFailsTheScriptUntilABlockCollects)
{
    Start(kLogging);
    struct Quiet : AsyncCommandManager::Command
    {
        void Execute() override { SetSuccess(true); }
    };
    std::vector<AsyncCommandManager::CommandPtr> commands;
    // One command more than the channel holds; the vector keeps a reference to each, so they
    // outlive their time in the channel.
    for (std::size_t i = 0; i <= AsyncCommandManager::Channel::kCapacity; ++i)
        commands.emplace_back(new Quiet());
    for (std::size_t i = 0; i < AsyncCommandManager::Channel::kCapacity; ++i)
        manager.PostCommand(*commands[i]);
    AsyncCommandManager::Command& refused = *commands.back();
    try
    {
        manager.PostCommand(refused);
        ADD_FAILURE() << "a full channel took the command";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "the command queue is full");
    }
    // The one reference left is the vector's own: the refusal must not keep the command, or it
    // would leak or run later.
    EXPECT_EQ(refused.getReferenceCount(), 1) << "not posted";
    // Executing the commands does not free their places; the block that collects them does.
    // Waiting first makes sure all of them are finished and there to collect.
    AsyncCommandManager::Instance().WaitUntilIdle();
    Block({});
    manager.PostCommand(refused);
    AsyncCommandManager::Instance().WaitUntilIdle();
    EXPECT_EQ(refused.GetState(), AsyncCommandManager::Command::Finished) << "taken once a block collected";
}

TEST_F(LuaManagerTest, ARunawayCallbackFailsWithinItsBudget)
{
    ScriptSettings::Get().blockBudgetSeconds = 0.02;
    // The worst case for a timeout: the inner pcall would catch an ordinary error and the outer
    // loop would start again, and all of it runs in a coroutine rather than on the main Lua
    // thread. The stop has to reach into the coroutine and get past each pcall.
    Start(R"(
function _processUntil(t) end
function _processEvent(e)
  local co = coroutine.wrap(function() while true do pcall(function() while true do end end) end end)
  co()
end
function _onTransport(p) end
function _onAsync(c) end
)");
    const auto start = std::chrono::steady_clock::now();
    Block({Note(true, 60)}, 512, false);
    // Far above the 20 ms budget, to allow for a loaded machine, but still low enough to catch a
    // script that is not stopped.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_NE(std::string(manager.GetLastError()).find("script exceeded its time budget"), std::string::npos)
        << manager.GetLastError();
}

TEST_F(LuaManagerTest, TheBudgetCountsTheTimeTheThreadRanNotTheTimeItWasHeldBack)
{
    // "hold(ms)" stands for a host that keeps the thread off the processor inside a call: the thread sleeps,
    // as it would were the system to preempt or stop it.
    struct Case
    {
        const char* name;
        const char* body;
        bool stopped;
        // The least wall time the case spends asleep, which must not count against the budget.
        double heldSeconds;
    };
    // The first case sleeps 4 x 25 = 100 ms, twice the budget, but does little work and must pass.
    // The last sleeps 80 ms and then loops: it is stopped only after 50 ms of its own running, so
    // no sooner than 130 ms after the start.
    const Case cases[] = {
        {"held back past the deadline between short pieces of work",
         "for i = 1, 4 do hold(25); for j = 1, 2000 do end end", false, 0.100},
        {"a busy loop", "while true do end", true, 0.0},
        {"a busy loop after being held back: the rest of the budget still counts",
         "hold(80); while true do end", true, 0.080},
    };
    constexpr double kBudget = 0.050;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A manager of its own for each case, so that the error and callbacks of a stopped script
        // do not reach the next one.
        LuaManager fresh{nullptr};
        lua_register(fresh.GetState(), "hold",
                     [](lua_State* luaState) -> int
                     {
                         // A sleeping thread uses no processor time, which is what sets this apart
                         // from a busy loop of the same length.
                         std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(
                             luaL_checknumber(luaState, 1)));
                         return 0;
                     });
        fresh.RunChunk(String(std::string("function _processUntil(t) end\n"
                                          "function _processEvent(e) ") +
                              c.body +
                              " end\n"
                              "function _onTransport(p) end\n"
                              "function _onAsync(c) end\n"));
        fresh.BindCallbacks();
        ScriptSettings::Get().blockBudgetSeconds = kBudget;
        EventList events;
        events.push_back(Note(true, 60));
        fresh.renderContext = &context;
        fresh.SetRealtime(true);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = fresh.ProcessBlock(events, 512);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        fresh.SetRealtime(false);
        fresh.renderContext = nullptr;
        EXPECT_EQ(ok, !c.stopped) << fresh.GetLastError();
        // Only a lower bound is checked, since a loaded machine may stretch the wall time at will.
        // A budget counted in wall time would stop the last case at about 80 ms and fail here.
        EXPECT_GE(elapsed.count(), c.heldSeconds + (c.stopped ? kBudget : 0.0))
            << "a stopped script ran for its whole budget besides the time it was held back";
        if (c.stopped)
        {
            EXPECT_NE(std::string(fresh.GetLastError()).find("script exceeded its time budget"),
                      std::string::npos)
                << fresh.GetLastError();
        }
    }
}

TEST_F(LuaManagerTest, TheSandboxRefusesNativeCodeBinaryChunksAndOutsideFiles)
{
    Start(kLogging);
    EXPECT_EQ(Eval("result = tostring(package.loadlib)"), "nil");
    EXPECT_EQ(Eval("result = tostring(io) .. tostring(os) .. tostring(debug.sethook)"), "nilnilnil");
    EXPECT_EQ(Eval("result = #package.loaders"), "4")
        << "preload, script files, modules through the file system, built-in modules";
    // string.dump gives precompiled bytecode. loadstring does not raise but returns nil and a
    // message, so the message is what gets compared.
    EXPECT_NE(Eval("local f, e = loadstring(string.dump(function() end)); result = e").find("binary"),
              std::string::npos);
    // The same bytecode through load, which takes its text from a function piece by piece: the
    // first call gives the dump, the next gives nil and ends it. The assert turns the returned
    // message into an error that ErrorOf can see.
    EXPECT_NE(ErrorOf("local parts = {string.dump(function() end)}; "
                      "assert(load(function() return table.remove(parts) end))")
                  .find("binary"),
              std::string::npos);
    EXPECT_NE(ErrorOf("dofile('/etc/passwd')").find("outside the script folders"), std::string::npos);
    // The script may assign package.path, but the folders that count as allowed do not follow it.
    EXPECT_NE(ErrorOf("package.path = '/etc/?'; dofile('/etc/passwd')").find("outside the script folders"),
              std::string::npos)
        << "the script cannot widen the folders";
    // The dot in a module name stands for a folder, so this is another way to ask for the same
    // outside file.
    EXPECT_NE(ErrorOf("require('etc.passwd')").find("not found"), std::string::npos);
}

TEST_F(LuaManagerTest, AHugeStringFailsAsOutOfMemory)
{
    Start(kLogging);
    // Lua keeps a string in one piece, so 200 MiB has to come from a single request, far more than
    // the pool grants.
    const std::string error = ErrorOf("local s = string.rep('x', 200 * 1024 * 1024)");
    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    EXPECT_EQ(Eval("result = 1 + 1"), "2") << "the state stays usable";
}

TEST_F(LuaManagerTest, TheBitLibraryWorksOn53Bits)
{
    Start(kLogging);
    // 53 bits are the whole numbers a double holds exactly. Results are compared as Lua prints
    // them, with 14 digits: bnot(0) is 2^53 - 1 = 9007199254740991 and reads 9.007199254741e+15.
    EXPECT_EQ(Eval("result = bit.bits"), "53");
    EXPECT_EQ(Eval("result = bit.band(12, 10, 8)"), "8");
    EXPECT_EQ(Eval("result = bit.bor(1, 2, 4)"), "7");
    EXPECT_EQ(Eval("result = bit.bxor(5, 1)"), "4");
    EXPECT_EQ(Eval("result = bit.bnot(0)"), "9.007199254741e+15");
    EXPECT_EQ(Eval("result = bit.lshift(1, 52)"), "4.5035996273705e+15");
    // Bit 52 is the highest, so one more place pushes the 1 out and leaves 0.
    EXPECT_EQ(Eval("result = bit.lshift(1, 53)"), "0");
    EXPECT_EQ(Eval("result = bit.rshift(bit.bnot(0), 52)"), "1");
    // Bit 52 acts as the sign: the arithmetic shift copies it into the places it frees, so moving
    // it down by 52 sets all 53 bits. The logical shift above fills with zeros and leaves 1.
    EXPECT_EQ(Eval("result = bit.arshift(bit.lshift(1, 52), 52) == bit.bnot(0) and 'all' or 'no'"), "all");
    EXPECT_NE(ErrorOf("bit.band('x')").find("number expected"), std::string::npos);
}

TEST_F(LuaManagerTest, ErrorsCarryTheirPlace)
{
    Start(kLogging);
    manager.RunChunk(String("function _processEvent(e) error('boom') end"));
    // The callbacks are bound again after the redefinition, so that the block calls the new one
    // and not the one Start bound.
    manager.BindCallbacks();
    Block({Note(true, 60)}, 512, false);
    const std::string error = manager.GetLastError();
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
    EXPECT_NE(error.find(":1"), std::string::npos) << error;
    // A chunk that does not compile reports through the same exception as one that fails while
    // running.
    EXPECT_NE(ErrorOf("x = = 1").find("unexpected symbol"), std::string::npos);
}

TEST_F(LuaManagerTest, TheSaveCallbackGivesTextOnlyForAString)
{
    Start(kLogging);
    manager.RunChunk(String("function _onSave() return 'kept' end"));
    EXPECT_EQ(manager.CallOnSave().value_or(String("none")), "kept");
    // Lua would turn the number 1 into text on request; here the type itself has to be a string,
    // or there is nothing to save. Each new _onSave takes effect without binding again.
    for (const char* other : {"1", "{}", "nil"})
    {
        manager.RunChunk(String(std::string("function _onSave() return ") + other + " end"));
        EXPECT_FALSE(manager.CallOnSave().has_value()) << other;
    }
}
} // namespace
} // namespace vyr

namespace vyr::test::script
{
TEST(LuaManagerFileTest, RunFileRunsAScriptBelowTheSearchFoldersOnly)
{
    RegisterUnits();
    // A random name keeps runs at the same time out of each other's files.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("vyr-runfile-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    folder.getChildFile("scripts").createDirectory();
    // Lua cannot parse a first line that starts with "#!", so a result of 42 shows that it was
    // skipped.
    folder.getChildFile("scripts/main.lua").replaceWithText("#!/ignored first line\nresult = 40 + 2\n");
    folder.getChildFile("scripts/broken.lua").replaceWithText("result = (\n");
    folder.getChildFile("outside.lua").replaceWithText("result = 1\n");
    const std::string scripts = folder.getChildFile("scripts").getFullPathName().toStdString();

    LuaManager manager(nullptr);
    // The folder of this pattern is what makes the files in "scripts" allowed; "outside.lua" lies
    // one level above it.
    manager.SetPackagePaths(String(";" + scripts + "/?.lua"));
    manager.RunFile(Path(String(scripts + "/main.lua")));
    lua_getglobal(manager.GetState(), "result");
    EXPECT_EQ(lua_tonumber(manager.GetState(), -1), 42.0);
    lua_pop(manager.GetState(), 1);

    // Gives an empty text when the file runs without an error, so the searches below then fail.
    const auto errorOf = [&manager](const std::string& file)
    {
        try
        {
            manager.RunFile(Path(String(file)));
        }
        catch (const LuaError& error)
        {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_NE(errorOf(scripts + "/broken.lua").find("broken.lua:2:"), std::string::npos)
        << "the chunk is named after its file";
    // This file exists and would run, so the refusal is about its place. The missing file inside
    // the folder gets past that check and fails on opening instead.
    EXPECT_NE(errorOf(folder.getChildFile("outside.lua").getFullPathName().toStdString())
                  .find("outside the script folders"),
              std::string::npos);
    EXPECT_NE(errorOf(scripts + "/missing.lua").find("cannot open"), std::string::npos);
    folder.deleteRecursively();
}
} // namespace vyr::test::script
