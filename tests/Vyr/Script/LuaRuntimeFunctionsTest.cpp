// The native functions scripts call on __LuaManager: the records they queue for voices, the transport
// getters, the clock and the key colours.
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/LuaRuntimeFunctions.h"

#include "ScriptTestSupport.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
// Runs short Lua chunks on a manager and reads back either the events they queue or the error they
// raise. InBlock gives a chunk a render context and a block to queue into, while ErrorOf runs it
// at once without that context. Lua globals outlive both calls, so a value stored during a block
// can be asserted afterwards through ErrorOf. SetUp must run first, since it leaves a voice id in
// the global "id", which chunks pass to the voice functions and VoiceId reads back for comparison.
class LuaRuntimeFunctionsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::script::RegisterUnits();
        manager.RunChunk(String(test::script::kPassThrough));
        manager.BindCallbacks();
        manager.RunChunk(String("id = __nextVoiceId()"));
    }

    /** Runs the text during a block (render context set) and answers what it queued for the block. */
    std::vector<Event> InBlock(const std::string& chunk)
    {
        // The chunk becomes the body of _processUntil, so loading it runs nothing yet;
        // ProcessBlock does that. The callbacks are bound again because this replaces the function
        // bound before.
        manager.RunChunk(String("function _processUntil(t) " + chunk + " end"));
        manager.BindCallbacks();
        EventList events;
        manager.renderContext = &context;
        const bool ok = manager.ProcessBlock(events, 64);
        // Cleared again so that a later ErrorOf runs without a context, which the transport test
        // relies on.
        manager.renderContext = nullptr;
        // A failed block is recorded but does not end the test, so callers check the size before
        // they index the result.
        EXPECT_TRUE(ok) << manager.GetLastError();
        return std::vector<Event>(events.begin(), events.end());
    }

    std::uint32_t VoiceId()
    {
        lua_State* state = manager.GetState();
        lua_getglobal(state, "id");
        std::uint32_t id = 0;
        // lua_touserdata gives null for nil or a plain number, so "id" must still hold the
        // userdata from SetUp. Its first four bytes are the number that records carry.
        std::memcpy(&id, lua_touserdata(state, -1), sizeof(id));
        lua_pop(state, 1);
        return id;
    }

    // Answers the message of a LuaError, or an empty string when the chunk ran through. A Lua
    // assert in the chunk thus turns a false condition into a non-empty answer. Exceptions of
    // other types are not caught here.
    std::string ErrorOf(const std::string& chunk)
    {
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

TEST_F(LuaRuntimeFunctionsTest, VoiceParametersGoToTheVoiceByTypeOfParameter)
{
    const auto gain = std::to_string(Keygroup::GetGainId());
    std::vector<Event> out = InBlock("__LuaManager:setVoiceParameter(" + gain + ", id, 0.5, true, false)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::SetFloatParameter);
    EXPECT_EQ(static_cast<ParameterId>(out[0].data1), Keygroup::GetGainId());
    EXPECT_EQ(out[0].data2, Event::kParameterOfVoice);
    EXPECT_EQ(static_cast<std::uint32_t>(out[0].parameter.voiceId), VoiceId());
    EXPECT_FLOAT_EQ(out[0].parameter.floatValue, 0.5f);
    EXPECT_TRUE(out[0].parameter.relative);
    EXPECT_FALSE(out[0].parameter.immediate);

    const auto lowKey = std::to_string(Keygroup::GetLowKeyId());
    // An integer parameter drops the fraction: 2.9 arrives as 2 and is not rounded to 3.
    out = InBlock("__LuaManager:setVoiceParameter(" + lowKey + ", id, 2.9, false, true)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::SetIntParameter);
    EXPECT_EQ(out[0].parameter.intValue, 2);

    const auto bypass = std::to_string(Element::GetBypassId());
    // The bypass parameter queues nothing, even with a valid voice id.
    EXPECT_TRUE(InBlock("__LuaManager:setVoiceParameter(" + bypass + ", id, 1, false, false)").empty());
    EXPECT_TRUE(InBlock("__LuaManager:setVoiceParameter(" + gain + ", 5, 1, false, false)").empty())
        << "a number is no voice id";
}

TEST_F(LuaRuntimeFunctionsTest, FadesCarryTheirRecords)
{
    // The target gain 1.7 is held at 1. Layers count from 1 in the script and from 0 in the
    // record, so layer 0 becomes -1; a key or velocity of -1 leaves its optional empty.
    std::vector<Event> out = InBlock("__LuaManager:fade(id, 1.7, 100, 0, -1, -1)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::VoiceFade);
    EXPECT_FLOAT_EQ(out[0].voiceFade.targetGain, 1.0f);
    EXPECT_EQ(out[0].layer, -1);
    EXPECT_FALSE(out[0].voiceFade.key.HasValue());
    EXPECT_FALSE(out[0].voiceFade.velocity.HasValue());
    EXPECT_DOUBLE_EQ(out[0].voiceFade.duration, 100.0);

    out = InBlock("__LuaManager:fadeIn(id, 500, true, 2, 60, 100)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].voiceFade.startGain, 0.0f);
    EXPECT_TRUE(out[0].voiceFade.useStartGain);
    EXPECT_FLOAT_EQ(out[0].voiceFade.targetGain, 1.0f);
    EXPECT_EQ(out[0].layer, 1);
    EXPECT_EQ(out[0].voiceFade.key.ValueOr(0), 60);
    EXPECT_EQ(out[0].voiceFade.velocity.ValueOr(0), 100);

    out = InBlock("__LuaManager:fadeOut(id, 0, true, false, 0, 0, -1)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].voiceFade.killVoice);
    EXPECT_FLOAT_EQ(out[0].voiceFade.targetGain, 0.0f);
    EXPECT_FALSE(out[0].voiceFade.key.HasValue()) << "note 0 is not given";

    // fade2 takes the start gain before the target. The start of -3 is raised to 0 and still
    // marked for use.
    out = InBlock("__LuaManager:fade2(id, -3, 0.25, 10, 0, 0, 0)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].voiceFade.startGain, 0.0f);
    EXPECT_TRUE(out[0].voiceFade.useStartGain);
    EXPECT_FLOAT_EQ(out[0].voiceFade.targetGain, 0.25f);
    // A nil voice queues nothing and is no error, as InBlock would report a failed block.
    EXPECT_TRUE(InBlock("__LuaManager:fadeIn(nil, 500, true, 2, 60, 100)").empty());
}

TEST_F(LuaRuntimeFunctionsTest, ModulationRecordsAreClampedAndBroadcastWithoutAVoice)
{
    // The target 2.5 is held at 1 and the ramp of -10 at 0.
    std::vector<Event> out = InBlock("__LuaManager:sendScriptModulation(0, 2.5, -10, nil)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::ScriptModulation);
    EXPECT_FLOAT_EQ(out[0].scriptModulation.targetValue, 1.0f);
    EXPECT_FLOAT_EQ(out[0].scriptModulation.rampTime, 0.0f);
    EXPECT_FALSE(out[0].scriptModulation.hasVoice);
    EXPECT_FALSE(out[0].scriptModulation.hasStartValue);

    // The second form puts a start value before the target. Its -4 stops at -1, so modulation
    // reaches below zero, unlike the fade gains, whose floor is 0. The voice id travels in data2.
    out = InBlock("__LuaManager:sendScriptModulation2(3, -4, 0.5, 100, id)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data1, 3);
    EXPECT_FLOAT_EQ(out[0].scriptModulation.startValue, -1.0f);
    EXPECT_FLOAT_EQ(out[0].scriptModulation.targetValue, 0.5f);
    EXPECT_FLOAT_EQ(out[0].scriptModulation.rampTime, 100.0f);
    EXPECT_TRUE(out[0].scriptModulation.hasStartValue);
    EXPECT_TRUE(out[0].scriptModulation.hasVoice);
    EXPECT_EQ(static_cast<std::uint32_t>(out[0].data2), VoiceId());
}

TEST_F(LuaRuntimeFunctionsTest, TransportGettersWorkOnlyDuringABlock)
{
    EXPECT_NE(ErrorOf("__LuaManager:getTempo()")
                  .find("std::runtime_error: 'cannot access RenderContext outside of the audio thread'"),
              std::string::npos);
    // The clock can be read without a render context; the tempo above cannot.
    EXPECT_EQ(ErrorOf("assert(__LuaManager:getTime() >= 0)"), "");
    context.tempo = 120.0f;
    context.numerator = 7;
    context.denominator = 8;
    // At tempo 120 a beat lasts 60 / 120 = 0.5 seconds. A 7/8 bar holds 7 * 4 / 8 = 3.5 such
    // beats, which makes 1.75 seconds.
    InBlock("bar = __LuaManager:getBarDuration() beat = __LuaManager:getBeatDuration() "
            "n, d = __LuaManager:getTimeSignature()");
    EXPECT_EQ(ErrorOf("assert(bar == 1.75 and beat == 0.5 and n == 7 and d == 8)"), "");
    context.tempo = 0.0f;
    context.denominator = 0;
    InBlock("bar = __LuaManager:getBarDuration() beat = __LuaManager:getBeatDuration()");
    EXPECT_EQ(ErrorOf("assert(bar == 0 and beat == 0)"), "") << "no division by zero";
}

TEST_F(LuaRuntimeFunctionsTest, TheClockNeverReadsNegative)
{
    EXPECT_EQ(ErrorOf("__LuaManager:setTime(-5) assert(__LuaManager:getTime() == 0)"), "");
    EXPECT_EQ(ErrorOf("__LuaManager:setTime(0/0) assert(__LuaManager:getTime() == 0)"), "") << "NaN not taken";
}

TEST_F(LuaRuntimeFunctionsTest, KeyColoursReadHexAndNames)
{
    struct Case
    {
        const char* colour;
        std::uint32_t argb;
        bool set;
    };
    // Six digits get full alpha, while eight digits start with their own. Names are read with the
    // spaces around them dropped. All cases write key 60 in turn, so "#fff" right after green also
    // shows that an unreadable colour clears the entry instead of keeping the old one.
    const Case cases[] = {
        {"'#FF8000'", 0xFFFF8000u, true}, {"'80ff8000'", 0x80FF8000u, true}, {"'Red'", 0xFFFF0000u, true},
        {"' green '", 0xFF008000u, true}, {"'#fff'", 0u, false},          {"nil", 0u, false},
        {"'nosuch'", 0u, false},
    };
    for (const Case& c : cases)
    {
        manager.RunChunk(String(std::string("__LuaManager:setKeyColour(60, ") + c.colour + ")"));
        EXPECT_EQ(manager.GetKeyColourEntry(60).colour, c.argb) << c.colour;
        EXPECT_EQ(manager.GetKeyColourEntry(60).set, c.set) << c.colour;
    }
    // Keys outside 0 to 127 are ignored without an error, which would otherwise leave RunChunk as
    // an exception, and they do not disturb key 60.
    manager.RunChunk(String("__LuaManager:setKeyColour(60, 'Red') __LuaManager:setKeyColour(128, 'Red') "
                            "__LuaManager:setKeyColour(-1, 'Red') __LuaManager:resetKeyColour(200)"));
    EXPECT_TRUE(manager.GetKeyColourEntry(60).set);
    manager.RunChunk(String("__LuaManager:resetKeyColour(60)"));
    EXPECT_FALSE(manager.GetKeyColourEntry(60).set);
}

TEST_F(LuaRuntimeFunctionsTest, MidiEventsAndVoiceIds)
{
    // Status 0x93 is a note-on for channel 3, counted from 0. With velocity 0 it is queued as a
    // note-off, as MIDI defines it.
    const std::vector<Event> out = InBlock("postMidiEvent({status = 0x93, data1 = 60, data2 = 0})");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, EventType::NoteOff);
    EXPECT_EQ(out[0].channel, 3);
    EXPECT_EQ(out[0].data1, 60);
    EXPECT_EQ(ErrorOf("local a, b = __nextVoiceId(), __nextVoiceId() assert(a ~= b)"), "");
    // This comes last because it removes the global __LuaManager, which the other chunks call.
    EXPECT_NE(ErrorOf("__LuaManager = nil postMidiEvent({status = 0x90, data1 = 1, data2 = 1})")
                  .find("Cannot post MIDI event"),
              std::string::npos);
}
} // namespace
} // namespace vyr
