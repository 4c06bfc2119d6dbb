// Parameters read and set by name or id from scripts, on the elements of a running program: keys that
// address nothing, conversions of each value type, single-precision read-back, texts cut at a NUL, writes
// deferred while the script loads and immediate afterwards, dead handles, overload and cast errors.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace vyr::test::script
{
namespace
{
// Runs Lua chunks against the parameter methods of a live keygroup and program. LoadWithKeygroup
// loads a source and then publishes the keygroup as the global k; Run executes further chunks in
// that same script, where an empty result means that the asserts passed. Globals such as seen and
// count carry what a main chunk or a handler observed to those later chunks. Blocks are played
// through the rig, and a text set in a handler reaches the element only when
// DeliverPendingMessages runs.
class ParameterAccessTest : public ::testing::Test
{
  protected:
    // Returns false when the load fails or leaves the script in error. The global k is set only
    // after the main chunk has run, so a source may use k in later calls but not at load time; the
    // handlers below reach the keygroup through Program instead.
    bool LoadWithKeygroup(const std::string& source)
    {
        if (!rig.LoadSource(source) || rig.script->HasError())
            return false;
        lua_State* state = rig.script->GetLuaManager()->GetState();
        // A weak handle does not keep the keygroup alive, which the dead-handle test depends on
        // when it removes the keygroup.
        lua::PushWeak(state, rig.keygroup->weak_from_this());
        lua_setglobal(state, "k");
        return true;
    }

    std::string Run(const std::string& chunk) { return RunInScript(*rig.script, chunk); }

    // Declared before rig, so it is built first and still exists while the rig is destroyed.
    LogFolder logs;
    ScriptRig rig;
};

TEST_F(ParameterAccessTest, KeysAndValuesThatFitNothingDoNothing)
{
    ASSERT_TRUE(LoadWithKeygroup(kPassThrough)) << logs.Text();
    // Each row runs after the keygroup's gain is 1, its exclusive group 0, its insert bypass off and its display name "dn".
    struct Case
    {
        const char* chunk;
    };
    // Name keys are compared whole, so 'Gain\0x' finds nothing, while text values end at their
    // NUL. Numeric keys lose their fraction: Gain + 0.9 still addresses Gain, and 0.5 addresses
    // nothing, just as 0 does. Integer values are truncated too (5.9 reads back as 5) and NaN
    // leaves the old 5 in place. For 1e300 only the type of the result is checked. A value of the
    // wrong type, such as 1 for a bool or '0.5' for a float, is ignored without an error.
    const Case cases[] = {
        {"k:setParameter('gain', 0.5); assert(k:getParameter('gain') == nil and not k:hasParameter('gain'))"},
        {"k:setParameter('Gain\\0x', 0.5); assert(k:getParameter('Gain') == 1)"},
        {"for _, id in ipairs({0, -3, 0.5, 0/0, 1e300, -1e300}) do k:setParameter(id, 0.5)\n"
         "  assert(k:getParameter(id) == nil and not k:hasParameter(id)) end\n"
         "assert(k:getParameter('Gain') == 1)"},
        {"k:setParameter(vyr.Keygroup.Gain + 0.9, 0.25); assert(k:getParameter(vyr.Keygroup.Gain) == 0.25)"},
        {"k:setParameter('ExclusiveGroup', 2.9); assert(k:getParameter('ExclusiveGroup') == 2)\n"
         "k:setParameter('ExclusiveGroup', 5.9); assert(k:getParameter('ExclusiveGroup') == 5)\n"
         "k:setParameter('ExclusiveGroup', 0/0); assert(k:getParameter('ExclusiveGroup') == 5)\n"
         "k:setParameter('ExclusiveGroup', 1e300); assert(type(k:getParameter('ExclusiveGroup')) == 'number')"},
        {"k:setParameter('Gain', 0.1); local v = k:getParameter('Gain')\n"
         "assert(v ~= 0.1 and math.abs(v - 0.1) < 1e-8, 'single precision')"},
        {"k:setParameter(boolId, 1); assert(k:getParameter(boolId) == false)\n"
         "k:setParameter(boolId, true); assert(k:getParameter(boolId) == true)"},
        {"k:setParameter('Gain', true); k:setParameter('Gain', '0.5'); k:setParameter('Gain', nil)\n"
         "k:setParameter('Gain', {}); k:setParameter('Gain', k); assert(k:getParameter('Gain') == 1)"},
        {"k:setParameter('DisplayName', 'ab\\0cd'); assert(k:getParameter('DisplayName') == 'ab')\n"
         "k:setParameter('DisplayName', 5); assert(k:getParameter('DisplayName') == 'ab')"},
        {"assert(k:hasParameter('Gain') and k:hasParameter(boolId) and k:hasParameter('DisplayName'))\n"
         "assert(not k:hasParameter(vyr.Oscillator.Pitch) and not k:hasParameter(nil) and not k:hasParameter({}))"},
        {"local ok, m = pcall(k.getParameter, k, 'Gain', 2)\n"
         "assert(m:find('No matching overload found, candidates:\\nvalue getParameter%(Element%*,any%)'), m)\n"
         "ok, m = pcall(k.setParameter, k, 'Gain'); assert(not ok and m:find('No matching overload'))"},
        {"assert(k.getParameter(nil, 'Gain') == nil); k.setParameter(nil, 'Gain', 2)\n"
         "assert(k.hasParameter(nil, 'Gain') == false)"},
    };
    const ParameterId gain = BasicSynthElement::GetGainId();
    lua_State* state = rig.script->GetLuaManager()->GetState();
    // The rows address this parameter by its numeric id, handed over as a global because it comes
    // from C++.
    lua_pushnumber(state, HasInsertEffectsInterface::GetBypassInsertFxId());
    lua_setglobal(state, "boolId");
    for (const Case& c : cases)
    {
        // Rows overwrite these values, so each one starts from the same state whatever the row
        // before it did.
        rig.keygroup->SetParameter(gain, 1.0f);
        rig.keygroup->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{0});
        rig.keygroup->SetParameter(HasInsertEffectsInterface::GetBypassInsertFxId(), false);
        rig.keygroup->SetParameter(BasicSynthElement::GetDisplayNameId(), String("dn"));
        // The chunk is repeated in the failure message because the rows have no names.
        EXPECT_EQ(Run(c.chunk), "") << c.chunk;
    }
    // After the load, writes apply at once: nothing is left pending.
    EXPECT_FALSE(rig.keygroup->GetFloatParameterInfo(gain)->HasPendingValue());
}

TEST_F(ParameterAccessTest, ALoadingScriptDefersItsWritesAndReadsThemBackAtOnce)
{
    // Both values are exact in single precision, so the later check of seen can compare with ==
    // and no tolerance.
    ASSERT_TRUE(LoadWithKeygroup(std::string(kPassThrough) +
                                 "Program:setParameter('Gain', 0.5); Program:setParameter('Gain', 0.25)\n"
                                 "seen = Program:getParameter('Gain')"))
        << logs.Text();
    ParameterInfo<float>* info = rig.program->GetFloatParameterInfo(BasicSynthElement::GetGainId());
    EXPECT_TRUE(info->HasPendingValue()) << "deferred in the main chunk";
    // The read inside the main chunk already gave the second write, although the parameter still
    // holds it as pending.
    EXPECT_EQ(Run("assert(seen == 0.25)"), "");
    // Playing a block is what turns the pending value into the parameter's own.
    rig.Block();
    EXPECT_FALSE(info->HasPendingValue());
    EXPECT_FLOAT_EQ(rig.program->GetFloatParameter(BasicSynthElement::GetGainId(), nullptr), 0.25f)
        << "the last write wins";
}

TEST_F(ParameterAccessTest, ATextSetFromAHandlerWaitsForTheMessageThreadAndReadsBackAtOnce)
{
    // Note 70 queues 'Note 70' first and then tries 1024 bytes, one more than the limit. The
    // second write fails the script but does not take back the first, which is why the name ends
    // as "Note 70".
    ASSERT_TRUE(LoadWithKeygroup("function onNote(e)\n"
                                 "  local k = Program.layers[1].keygroups[1]\n"
                                 "  k:setParameter('DisplayName', 'Note ' .. e.note .. '\\0tail')\n"
                                 "  seen = k:getParameter('DisplayName')\n"
                                 "  if e.note == 70 then k:setParameter('DisplayName', string.rep('x', 1024)) end\n"
                                 "  postEvent(e)\n"
                                 "end"))
        << logs.Text();
    // Kept so that the check after the block can tell an untouched name from one changed too
    // early.
    const String before = rig.keygroup->GetDisplayName();
    rig.Block({Note(true, 60)});
    EXPECT_EQ(Run("assert(seen == 'Note 60', seen)"), "") << "the pending text, cut at its NUL";
    EXPECT_EQ(rig.keygroup->GetDisplayName(), before) << "the audio thread sets no text";
    rig.script->DeliverPendingMessages();
    EXPECT_EQ(rig.keygroup->GetDisplayName(), String("Note 60"));
    EXPECT_EQ(Run("assert(k:getParameter('DisplayName') == 'Note 60')"), "");

    // Texts queue without heap memory on the audio thread; the last of a block wins.
    const std::vector<Event> notes{Note(true, 61, 100, 0), Note(true, 62, 100, 10), Note(false, 61, 0, 20),
                                   Note(false, 62, 0, 30)};
    // The same block is played several times first, so that one-off allocations are over before
    // the check counts them. Delivering in each round keeps texts from piling up in the queue.
    for (int warm = 0; warm < 8; ++warm)
    {
        rig.Block(notes);
        rig.script->DeliverPendingMessages();
    }
    {
        // The scope holds the block alone: running a chunk and delivering texts happen outside it
        // and may allocate.
        vyr::test::ScopedAllocationCheck check;
        rig.Block(notes);
    }
    // Notes 61 and 62 start at offsets 0 and 10 of one block, so the handler for 62 runs last.
    EXPECT_EQ(Run("assert(seen == 'Note 62')"), "");
    rig.script->DeliverPendingMessages();
    EXPECT_EQ(rig.keygroup->GetDisplayName(), String("Note 62"));
    EXPECT_FALSE(rig.script->HasError()) << logs.Text();

    rig.Block({Note(true, 70)});
    rig.script->DeliverPendingMessages();
    EXPECT_TRUE(rig.script->HasError()) << "a text too long to queue fails the script";
    EXPECT_NE(logs.Text().indexOf("limited to 1023 bytes"), -1) << logs.Text();
    EXPECT_EQ(rig.keygroup->GetDisplayName(), String("Note 70"));
}

TEST_F(ParameterAccessTest, AnotherThreadAppliesTextsWhileHandlersQueueAndReadThem)
{
    ASSERT_TRUE(LoadWithKeygroup("count = 0\n"
                                 "function onNote(e)\n"
                                 "  local k = Program.layers[1].keygroups[1]\n"
                                 "  k:setParameter('DisplayName', 'Note ' .. e.note)\n"
                                 "  if k:getParameter('DisplayName') == 'Note ' .. e.note then count = count + 1 end\n"
                                 "  postEvent(e)\n"
                                 "end"))
        << logs.Text();
    std::atomic<bool> stop{false};
    // The thread uses stop and rig by reference, so it has to be joined before the test ends.
    std::thread message(
        [&]
        {
            while (!stop.load())
                rig.script->DeliverPendingMessages();
        });
    constexpr int kBlocks = 400;
    // Neighbouring blocks play different notes, so a handler that read back the previous block's
    // text would not raise count.
    for (int block = 0; block < kBlocks; ++block)
    {
        // Blocks come faster than real time: now and then the message thread is let catch up.
        while (block % 8 == 0 && !rig.script->GetTextWrites().IsEmpty())
            std::this_thread::yield();
        rig.Block({Note(true, 40 + block % 40), Note(false, 40 + block % 40, 0, 100)});
    }
    // The order matters: stop, join, then deliver once more here, because a block may have queued
    // a text after the thread's last pass.
    stop.store(true);
    message.join();
    rig.script->DeliverPendingMessages();
    EXPECT_FALSE(rig.script->HasError()) << logs.Text();
    EXPECT_EQ(Run("assert(count == " + std::to_string(kBlocks) + ", count)"), "") << "each read sees its own write";
    // The last block is 399, and 399 % 40 is 39, so the final name is "Note 79".
    EXPECT_EQ(rig.keygroup->GetDisplayName(), String(("Note " + std::to_string(40 + (kBlocks - 1) % 40)).c_str()));
}

TEST_F(ParameterAccessTest, DeadHandlesAnswerEmptyAndAReplacedManagerIsACastError)
{
    ASSERT_TRUE(LoadWithKeygroup(kPassThrough)) << logs.Text();
    rig.layer->RemoveKeygroup(rig.keygroup, false);
    // The rig's pointer is cleared because the keygroup may be gone once its layer lets it go.
    rig.keygroup = nullptr;
    EXPECT_EQ(Run("k:setParameter('Gain', 0.5); assert(k:getParameter('Gain') == nil)\n"
                  "assert(k:hasParameter('Gain') == false)"),
              "");
    // With 5 in place of the manager, the write raises a cast error that pcall catches, while both
    // reads still answer. The gain of 1 shows that the write changed nothing. The real manager is
    // put back before the asserts, so a failing one does not leave the script without it.
    EXPECT_EQ(Run("local real = __LuaManager; __LuaManager = 5\n"
                  "local ok, m = pcall(Program.setParameter, Program, 'Gain', 0.5)\n"
                  "local g = Program:getParameter('Gain'); local h = Program:hasParameter('Gain')\n"
                  "__LuaManager = real\n"
                  "assert(m == \"std::exception: 'unable to make cast'\", m); assert(g == 1 and h)"),
              "");
}
} // namespace
} // namespace vyr::test::script
