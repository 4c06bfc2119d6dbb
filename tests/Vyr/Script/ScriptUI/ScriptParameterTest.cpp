// Value widgets as parameters of their script element, through a program rendered by an engine: the
// parameter list, saving and restoring, mappers, units and flags in the description, removal on reload, and
// outside writes that reach the widget's callback only on the script's own thread, and blocks off the message
// thread whose changes reach the listeners together, each with its latest value; modulation starts from the
// last block's end value, through the range and mapper of that time.
#include "Vyr/Script/ScriptUI/ScriptUiBindingTestSupport.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptUI/Mapper.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace vyr::test::script
{
namespace
{
class ScriptParameterTest : public ::testing::Test
{
  protected:
    ScriptParameterTest() { LoadParameterScript("22"); }

    void LoadParameterScript(const char* apiVersion, const char* source = kPassThrough)
    {
        const std::string xml = std::string("<ScriptProcessor Name=\"Script\" Bypass=\"0\" API_version=\"") +
                                apiVersion + "\"><script><![CDATA[" + source +
                                "]]></script></ScriptProcessor>";
        ASSERT_TRUE(rig.Load(xml));
        ASSERT_FALSE(rig.script->HasError());
        RegisterTestWidgets(rig.script->GetLuaManager()->GetState());
    }

    /** Runs a chunk in the loaded script's state; the error text, or empty. */
    std::string RunInScript(const std::string& chunk)
    {
        try
        {
            rig.script->GetLuaManager()->RunChunk(String(chunk));
        }
        catch (const LuaError& error)
        {
            return error.what();
        }
        return {};
    }

    template <typename W> W* ParameterWidget(std::size_t index)
    {
        return dynamic_cast<W*>(rig.script->GetWidgetManager()->GetParameterWidget(index));
    }

    float MapThrough(ParameterId id, float normalised)
    {
        ParameterRegistry::Instance().FindFloat(id)->MapToValue(nullptr, normalised);
        return normalised;
    }

    LogFolder logs;
    ScriptRig rig;
};

TEST_F(ScriptParameterTest, AValueWidgetIsAParameterOfTheElementSavedByNameAndRestored)
{
    ASSERT_EQ(RunInScript("gain = _TestKnob('Gain', 0.5, 0, 1); gain.value = 0.25"), "");
    auto* gain = ParameterWidget<TestFloatKnob>(0);
    ASSERT_NE(gain, nullptr);
    const ParameterId id = gain->GetParamId();
    EXPECT_EQ(rig.script->GetScriptParameterIds(), std::vector<ParameterId>{id});
    ASSERT_NE(rig.script->FindParameterInfo(id), nullptr);
    EXPECT_EQ(ParameterRegistry::Instance().FindEntry(id)->name, String("Gain"));
    EXPECT_FLOAT_EQ(rig.script->GetFloatParameter(id, nullptr), 0.25f);

    const std::string saved = rig.Save();
    EXPECT_NE(saved.find("Gain=\"0.25\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("<ScriptData"), std::string::npos) << saved;

    ASSERT_EQ(RunInScript("gain.value = 0.9"), "");
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    ASSERT_EQ(document->Parse(saved.c_str()), tinyxml2::XML_SUCCESS);
    rig.script->SetPendingState(std::move(document));
    const int before = gain->notifications;
    rig.Block();
    EXPECT_FLOAT_EQ(gain->GetValue(), 0.25f) << "the saved value comes back at the next block";
    EXPECT_EQ(gain->notifications, before + 1);

    ASSERT_EQ(RunInScript("gain.persistent = false"), "");
    EXPECT_EQ(rig.Save().find("Gain="), std::string::npos) << "a widget that is not persistent is not saved";
}

TEST_F(ScriptParameterTest, MappersUnitsAndFlagsReachTheDescription)
{
    ASSERT_EQ(RunInScript(R"(
a = _TestKnob('a', 0, 0, 1); a.mapper = Mapper.Quadratic
b = _TestKnob('b', 0, -1, 1); b.mapper = Mapper.Quadratic
c = _TestKnob('c', 20, 20, 20000); c.mapper = Mapper.Exponential
d = _TestKnob('d', 0, 0, 1); d.mapper = Mapper.Cubic; d.unit = Unit.Hertz; d.exported = true
m = _TestIntKnob('m', 1, 1, 4); m.exported = true; m.persistent = false; m.mapper = Mapper.Cubic
m.displayName = 'Mode'
)"),
              "");
    const auto id = [this](std::size_t index)
    { return ParameterWidget<ScriptUI::ParamWidget>(index)->GetParamId(); };
    EXPECT_NEAR(MapThrough(id(0), 0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(MapThrough(id(1), 0.25f), -0.25f, 1e-6f);
    EXPECT_NEAR(MapThrough(id(1), 0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(MapThrough(id(1), 1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(MapThrough(id(2), 0.5f), 632.456f, 0.01f);
    EXPECT_NEAR(MapThrough(id(3), 0.5f), 0.125f, 1e-6f);
    const auto* floatDescription = ParameterRegistry::Instance().FindFloat(id(3));
    EXPECT_EQ(floatDescription->unit, ParameterUnit::Hertz);
    EXPECT_TRUE(floatDescription->HasFlag(ParameterFlag::exported));
    EXPECT_TRUE(floatDescription->HasFlag(ParameterFlag::serialize));
    const auto* intDescription = ParameterRegistry::Instance().FindInt(id(4));
    EXPECT_TRUE(intDescription->HasFlag(ParameterFlag::exported));
    EXPECT_FALSE(intDescription->HasFlag(ParameterFlag::serialize));
    EXPECT_EQ(ParameterRegistry::Instance().GetDisplayName(id(4)), String("Mode"));

    ScriptUI::WidgetManager& widgets = *rig.script->GetWidgetManager();
    TestIntKnob loose(String("x"), 0, 0, 1);
    try
    {
        ScriptUI::ParamWidget::RegisterIntParameter(widgets, loose, String("x"), 0, IntParameterRange{0, 1},
                                                    ScriptUI::Mapper::Cubic, false);
        ADD_FAILURE() << "an integer parameter takes no mapper";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Cannot use mapper on Integer parameter 'x'");
    }
}

TEST_F(ScriptParameterTest, ScriptsBeforeVersionElevenGetEscapedParameterNames)
{
    LoadParameterScript("10");
    ASSERT_EQ(RunInScript("_TestKnob('Gain (dB)', 0, 0, 1)"), "");
    const ParameterId id = ParameterWidget<ScriptUI::ParamWidget>(0)->GetParamId();
    EXPECT_EQ(ParameterRegistry::Instance().FindEntry(id)->name, String("Gain__x0028_dB_x0029_"));
}

TEST_F(ScriptParameterTest, AReloadRemovesEveryParameterOfTheOldWidgets)
{
    ASSERT_EQ(RunInScript("_TestKnob('p1', 0, 0, 1); _TestIntKnob('p2', 0, 0, 3); _TestBoolKnob('p3', true)"),
              "");
    std::vector<ParameterId> ids;
    for (std::size_t i = 0; i < 3; ++i)
        ids.push_back(ParameterWidget<ScriptUI::ParamWidget>(i)->GetParamId());
    EXPECT_EQ(rig.script->GetScriptParameterIds(), ids);
    LoadParameterScript("22");
    EXPECT_TRUE(rig.script->GetScriptParameterIds().empty());
    for (const ParameterId id : ids)
    {
        EXPECT_FALSE(ParameterRegistry::Instance().Contains(id)) << id;
        EXPECT_EQ(rig.script->FindParameterInfo(id), nullptr) << id;
    }
}

TEST_F(ScriptParameterTest, OutsideWritesRunTheCallbackOnlyOnTheScriptsThread)
{
    ASSERT_EQ(RunInScript("a = _TestKnob('a', 0, 0, 1); b = _TestKnob('b', 0, 0, 1); heard = ''\n"
                          "b.changed = function(w) heard = heard .. w.name end"),
              "");
    auto* a = ParameterWidget<TestFloatKnob>(0);
    auto* b = ParameterWidget<TestFloatKnob>(1);
    const ParameterId idA = a->GetParamId();
    const ParameterId idB = b->GetParamId();
    rig.Block();

    // Between blocks, from another thread: deferred.
    std::thread([&] { rig.script->SetParameter(idB, 0.5f); }).join();
    EXPECT_EQ(b->notifications, 0);
    EXPECT_FLOAT_EQ(b->GetValue(), 0.0f);
    rig.Block();
    EXPECT_EQ(b->notifications, 1);
    EXPECT_EQ(b->lastThread, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(b->GetValue(), 0.5f);

    // During a block, from another thread (a host writing while the script runs): deferred as well.
    bool written = false;
    a->onNotify = [&]
    {
        if (written)
            return;
        written = true;
        std::thread([&] { rig.script->SetParameter(idB, 0.75f); }).join();
    };
    rig.script->SetParameter(idA, 0.25f);
    rig.Block();
    EXPECT_EQ(a->notifications, 1);
    rig.Block();
    EXPECT_EQ(b->notifications, 2) << "heard once, on the script's thread, in this block or the next";
    EXPECT_EQ(b->lastThread, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(b->GetValue(), 0.75f);
    lua_State* state = rig.script->GetLuaManager()->GetState();
    lua_getglobal(state, "heard");
    EXPECT_STREQ(lua_tostring(state, -1), "bb");
    lua_pop(state, 1);
}

TEST_F(ScriptParameterTest, AFloatKnobHearsOnlyRealChangesWrittenOnTheScriptsThread)
{
    ASSERT_EQ(RunInScript("a = _TestKnob('a', 0, 0, 1); b = _TestKnob('b', 0.25, 0, 1)"), "");
    auto* a = ParameterWidget<TestFloatKnob>(0);
    auto* b = ParameterWidget<TestFloatKnob>(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        int notifications;
        float stored;
    };
    // In order: NaN, the equal value, a new one, NaN again (the stored value stays), the same new one.
    const Case cases[] = {{nan, 0, 0.25f}, {0.25f, 0, 0.25f}, {0.5f, 1, 0.5f}, {nan, 1, 0.5f}, {0.5f, 1, 0.5f}};
    for (const Case& c : cases)
    {
        a->onNotify = [&] { rig.script->SetScriptFloat(nullptr, 1, c.value); };
        rig.script->SetParameter(a->GetParamId(), a->GetValue() > 0.5f ? 0.0f : 1.0f);
        rig.Block();
        EXPECT_EQ(b->notifications, c.notifications) << c.value;
        EXPECT_FLOAT_EQ(b->GetValue(), c.stored) << c.value;
    }
    // From another thread the write is deferred to the next block, where NaN is no change either.
    std::thread([&] { rig.script->SetScriptFloat(nullptr, 1, nan); }).join();
    rig.Block();
    EXPECT_EQ(b->notifications, 1);
    EXPECT_FLOAT_EQ(b->GetValue(), 0.5f);
}

TEST_F(ScriptParameterTest, ValuesSetDuringTheBlockReachTheParameterOnceWhenTheBlockEnds)
{
    ASSERT_EQ(RunInScript("a = _TestKnob('a', 0, 0, 1); b = _TestKnob('b', 0, 0, 1)"), "");
    auto* a = ParameterWidget<TestFloatKnob>(0);
    auto* b = ParameterWidget<TestFloatKnob>(1);
    const ParameterId idB = b->GetParamId();
    rig.Block();
    struct Counter : Trackable
    {
        ParameterId watched = 0;
        int changes = 0;
        void Changed(const Element&, unsigned int id)
        {
            if (id == watched)
                ++changes;
        }
    } counter;
    counter.watched = idB;
    rig.script->GetSignals().ParameterChanged.Connect(&counter, &Counter::Changed);
    rig.script->ClearModified();

    // On the script's thread, inside the block: readers see each value at once, listeners hear once.
    float readDuringBlock = -1.0f;
    int heardDuringBlock = -1;
    a->onNotify = [&]
    {
        b->SetValue(0.25f);
        b->SetValue(0.75f);
        b->SetValue(0.5f);
        readDuringBlock = rig.script->GetFloatParameter(idB, nullptr);
        heardDuringBlock = counter.changes;
    };
    rig.script->SetParameter(a->GetParamId(), 1.0f);
    rig.Block();
    EXPECT_FLOAT_EQ(readDuringBlock, 0.5f);
    EXPECT_EQ(heardDuringBlock, 0);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_FLOAT_EQ(rig.script->GetFloatParameter(idB, nullptr), 0.5f);
    EXPECT_TRUE(rig.script->IsModified());
    EXPECT_NE(rig.Save().find("b=\"0.5\""), std::string::npos) << rig.Save();
    // Modulation starts from the block's last value, in the holder's prototype and live states alike: the
    // holder keeps it for them, and they take it where its evaluation starts.
    ElementParamEnvelope* holder = rig.script->GetFloatParameterInfo(idB)->GetModulation();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->GetPrototypeState(), nullptr);
    holder->TakeHeldBase();
    for (ElementState* state : {holder->GetPrototypeState(), holder->GetLiveState()})
        if (state != nullptr)
        {
            EXPECT_FLOAT_EQ(static_cast<ElementParamEnvelopeState*>(state)->baseValue, 0.5f);
            EXPECT_FLOAT_EQ(static_cast<ElementParamEnvelopeState*>(state)->basePosition, 0.5f);
        }

    // A block that sets nothing writes nothing; outside a block the parameter is set at once.
    rig.Block();
    EXPECT_EQ(counter.changes, 1);
    b->SetValue(0.125f);
    EXPECT_GE(counter.changes, 2);
    EXPECT_FLOAT_EQ(rig.script->GetFloatParameter(idB, nullptr), 0.125f);
}

TEST_F(ScriptParameterTest, ModulationStartsFromTheLastBlocksEndValueThroughTheRangeAndMapperOfThatTime)
{
    ASSERT_EQ(RunInScript("a = _TestKnob('a', 0, 0, 1); b = _TestKnob('b', 0, 0, 1)"), "");
    auto* a = ParameterWidget<TestFloatKnob>(0);
    auto* b = ParameterWidget<TestFloatKnob>(1);
    ElementParamEnvelope* holder = rig.script->GetFloatParameterInfo(b->GetParamId())->GetModulation();
    ASSERT_NE(holder, nullptr);
    auto* live = static_cast<ElementParamEnvelopeState*>(holder->GetLiveState());
    ASSERT_NE(live, nullptr);
    float next = 0.5f;
    a->onNotify = [&] { b->SetValue(next); };
    const auto blockSetting = [&](float value)
    {
        next = value;
        rig.script->SetParameter(a->GetParamId(), a->GetValue() > 0.5f ? 0.0f : 1.0f);
        rig.Block();
    };
    const auto base = [&]
    {
        holder->TakeHeldBase();
        return std::pair{live->baseValue, live->basePosition};
    };

    blockSetting(0.5f);
    // A value the widget takes before the next block's end (a component's message delivered at the block's
    // start) reaches modulation only when that block ends, as the element's own parameters do.
    b->StoreValue(0.875f);
    EXPECT_EQ(base(), std::pair(0.5f, 0.5f));

    // A held base keeps the position of the range it was held with; the next one maps through the new range.
    blockSetting(0.25f);
    b->SetRange(0.0f, 2.0f);
    EXPECT_EQ(base(), std::pair(0.25f, 0.25f));
    blockSetting(1.5f);
    EXPECT_EQ(base(), std::pair(1.5f, 0.75f));
    // And a new mapper type (quadratic: the position is the root of the linear one).
    ASSERT_EQ(RunInScript("b.mapper = Mapper.Quadratic"), "");
    blockSetting(0.5f);
    EXPECT_FLOAT_EQ(base().second, 0.5f);
}

TEST_F(ScriptParameterTest, ACallbackErrorFromAnOutsideWriteIsLoggedAndSetsTheErrorState)
{
    ASSERT_EQ(
        RunInScript("k = _TestKnob('k', 0, 0, 1); k.changed = function() error('knob callback failed') end"),
        "");
    const ParameterId id = ParameterWidget<TestFloatKnob>(0)->GetParamId();
    rig.script->SetParameter(id, 1.0f);
    rig.Block();
    EXPECT_TRUE(rig.script->HasError());
    rig.script->DeliverPendingMessages();
    EXPECT_TRUE(logs.Text().contains("knob callback failed")) << logs.Text();
    rig.Block();
}
TEST_F(ScriptParameterTest, ACallbackThatNeverReturnsIsStoppedByTheBlockBudget)
{
    ASSERT_EQ(RunInScript("k = _TestKnob('k', 0, 0, 1); k.changed = function() while true do end end"), "");
    const ParameterId id = ParameterWidget<TestFloatKnob>(0)->GetParamId();
    rig.script->SetParameter(id, 1.0f);
    rig.Block();
    EXPECT_TRUE(rig.script->HasError());
    rig.script->DeliverPendingMessages();
    EXPECT_TRUE(logs.Text().contains("script exceeded its time budget")) << logs.Text();
}

/** Hears the element's parameter changes as the views do (queued, on the message thread), each with the
    widget's value read when it is heard; and counts those of the signal that is also emitted at once. */
struct ParameterListener : Trackable
{
    explicit ParameterListener(ScriptProcessor& element)
    {
        element.GetSignals().ParameterChangedAsync.Connect(this, &ParameterListener::Queued);
        element.GetSignals().ParameterChanged.Connect(this, &ParameterListener::AtOnce);
    }
    void Watch(ScriptUI::ValueWidget<float>& widget) { values[widget.GetParamId()] = &widget; }
    void Queued(const Element&, unsigned int id)
    {
        EXPECT_TRUE(IsElementOwnerThread());
        if (const auto found = values.find(id); found != values.end())
        {
            ++heard[id];
            last[id] = found->second->GetValue();
        }
    }
    void AtOnce(const Element&, unsigned int id) { atOnce += values.contains(id) ? 1 : 0; }

    std::map<ParameterId, ScriptUI::ValueWidget<float>*> values;
    std::map<ParameterId, int> heard;
    std::map<ParameterId, float> last;
    int atOnce = 0;
};

TEST_F(ScriptParameterTest, BlocksOffTheMessageThreadTellListenersOnceOfEachChangeWithItsLatestValue)
{
    juce::MessageManager::getInstance();
    ASSERT_TRUE(AsyncParameterChannel::Open());
    AsyncParameterChannel::DeliverPending();
    // The block calls the global onBlock, which the test defines once the test widgets exist.
    LoadParameterScript("22", R"(
function _processUntil(t) if onBlock then onBlock() end end
function _processEvent(e) __LuaManager:postEvent(e, 0) end
function _onTransport(p) end
function _onAsync(c) end
)");
    ASSERT_EQ(RunInScript(R"(
a = _TestKnob('a', 0, 0, 1); b = _TestKnob('b', 0, 0, 1); still = _TestKnob('still', 0, 0, 1)
blocks = 0
function onBlock()
  blocks = blocks + 1
  for i = 1, 3 do a.value = (blocks * 3 + i) / 1e6 end
  b.value = blocks / 1e6
end)"),
              "");
    auto* a = ParameterWidget<TestFloatKnob>(0);
    auto* b = ParameterWidget<TestFloatKnob>(1);
    auto* still = ParameterWidget<TestFloatKnob>(2);
    ParameterListener listener(*rig.script);
    for (auto* widget : {a, b, still})
        listener.Watch(*widget);
    const auto onAudioThread = [&](int blocks)
    {
        std::thread(
            [&]
            {
                EXPECT_FALSE(IsElementOwnerThread());
                for (int i = 0; i < blocks; ++i)
                    rig.Block();
            })
            .join();
    };
    // The first block marks the element modified, which is announced on its own.
    onAudioThread(1);
    AsyncParameterChannel::DeliverPending();
    listener.heard.clear();

    onAudioThread(5);
    EXPECT_TRUE(listener.heard.empty()) << "nothing is heard before the message thread delivers";
    EXPECT_EQ(AsyncParameterChannel::GetPendingCount(), 1u) << "one post for the 20 changes of 5 blocks";
    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(listener.heard[a->GetParamId()], 1);
    EXPECT_EQ(listener.heard[b->GetParamId()], 1);
    EXPECT_EQ(listener.heard.count(still->GetParamId()), 0u) << "an unchanged parameter is not announced";
    EXPECT_FLOAT_EQ(listener.last[a->GetParamId()], 21.0f / 1e6f);
    EXPECT_FLOAT_EQ(listener.last[b->GetParamId()], 6.0f / 1e6f);

    // While the message thread keeps delivering, nothing is lost: the last value is the last heard.
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                rig.Block();
            done = true;
        });
    int deliveries = 0;
    while (!done)
    {
        AsyncParameterChannel::DeliverPending();
        ++deliveries;
    }
    audio.join();
    AsyncParameterChannel::DeliverPending();
    EXPECT_FLOAT_EQ(listener.last[b->GetParamId()], 2006.0f / 1e6f);
    EXPECT_FLOAT_EQ(listener.last[a->GetParamId()], 6021.0f / 1e6f);
    EXPECT_LE(listener.heard[b->GetParamId()], 1 + deliveries + 1);

    // The channel deleted with the post waiting in it (as when the plug-in's message manager is made anew):
    // the next block posts again, though it changed nothing.
    ASSERT_EQ(RunInScript("onBlock = function() b.value = 0.25 end"), "");
    onAudioThread(1);
    ASSERT_EQ(AsyncParameterChannel::GetPendingCount(), 1u);
    AsyncParameterChannel::Close();
    ASSERT_TRUE(AsyncParameterChannel::Open());
    ASSERT_EQ(RunInScript("onBlock = nil"), "");
    const int heardBefore = listener.heard[b->GetParamId()];
    onAudioThread(1);
    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(listener.heard[b->GetParamId()], heardBefore + 1);
    EXPECT_FLOAT_EQ(listener.last[b->GetParamId()], 0.25f);
    ASSERT_EQ(RunInScript("onBlock = function() b.value = 0.75 end"), "");

    // Changes the message thread makes itself, here in a block it runs, are heard at once, as before.
    const int before = listener.atOnce;
    rig.Block();
    EXPECT_EQ(listener.atOnce, before + 1);
    AsyncParameterChannel::DeliverPending();
}
} // namespace
} // namespace vyr::test::script