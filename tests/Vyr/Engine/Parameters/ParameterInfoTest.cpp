#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterInfoList.h"
#include "Vyr/Engine/Parameters/SyncLinearParameterMapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace vyr;
using Unit = ParameterUnit;

struct BandState : ElementState
{
    BandState() : ElementState(nullptr) {}
    float gain = 0.0f;
    float bands[4][8] = {};
    float cells[2][3][4] = {};
    int32_t mode = 0;
    bool on = false;
    String label;
};

/** One call a setter received. */
struct SetCall
{
    const ElementState* state;
    std::vector<int> indices;
    float value;
};

/** The registry ids of the test element's parameters, in a registry of their own. */
struct TestIds
{
    explicit TestIds(ParameterRegistry& registry)
    {
        const ParameterRange unit{0.0f, 1.0f};
        gain = registry.Add(ParameterDescription<float>("Gain", unit, Unit::Generic, nullptr, 1.0f));
        band = registry.Add(ParameterDescription<float>("Band", unit, Unit::Generic, nullptr, 0.0f));
        cell = registry.Add(ParameterDescription<float>("Cell", unit, Unit::Generic, nullptr, 0.0f));
        held = registry.Add(ParameterDescription<float>("Held", unit, Unit::Generic, nullptr, 0.0f, false, true));
        mode = registry.Add(ParameterDescription<int32_t>("Mode", 0, IntParameterRange{0, 3}));
        on = registry.Add(ParameterDescription<bool>("On", false));
        label = registry.Add(ParameterDescription<String>("Label", String()));
        memory = registry.Add(ParameterDescription<float>("MemorySize", unit, Unit::Megabyte, nullptr, 0.0f, true, true));
        ParameterDescription<float> transient("Transient", unit, Unit::Generic, nullptr, 0.0f);
        transient.SetFlag(ParameterFlag::serialize, false);
        scratch = registry.Add(transient);
    }

    ParameterId gain, band, cell, held, mode, on, label, memory, scratch;
};

class TestElement : public ParameterOwner
{
public:
    explicit TestElement(ParameterRegistry& registry) : ids(registry)
    {
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<ParameterInfo<float>>(registry.FindFloat(ids.gain), this,
                                                               &TestElement::GetGain, &TestElement::SetGain));
        infos.push_back(std::make_unique<ParameterInfo<float>>(registry.FindFloat(ids.band), this,
                                                               &TestElement::GetBand, &TestElement::SetBand, 3, 7));
        infos.push_back(std::make_unique<ParameterInfo<float>>(registry.FindFloat(ids.cell), this,
                                                               &TestElement::GetCell, &TestElement::SetCell, 1, 2, 3));
        infos.push_back(std::make_unique<ParameterInfo<float>>(registry.FindFloat(ids.held), this,
                                                               &TestElement::GetHeld, &TestElement::SetHeld, 3, 7));
        infos.push_back(std::make_unique<ParameterInfo<int32_t>>(registry.FindInt(ids.mode), this,
                                                                 &TestElement::GetMode, &TestElement::SetMode));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(registry.FindBool(ids.on), this, &TestElement::GetOn,
                                                              &TestElement::SetOn));
        infos.push_back(std::make_unique<ParameterInfo<String>>(registry.FindString(ids.label), this,
                                                                &TestElement::GetLabel, &TestElement::SetLabel));
        infos.push_back(std::make_unique<ParameterInfo<float>>(registry.FindFloat(ids.memory), this,
                                                               &TestElement::GetMemory, nullptr));
        infos.push_back(std::make_unique<ParameterInfo<float>>(registry.FindFloat(ids.scratch), this,
                                                               &TestElement::GetGain, &TestElement::SetGain));
        list.AddAll(std::move(infos));
    }

    ParameterInfoBase* FindParameterInfo(ParameterId id) const override { return list.Find(id); }
    ElementState* GetPrototypeState() const override { return &prototype; }
    void NotifyParameterChanged(ParameterId id, bool markModified) override
    {
        notifications.emplace_back(id, markModified);
    }

    template <typename T>
    ParameterInfo<T>& Info(ParameterId id)
    {
        auto* info = FindParameterInfoAs<T>(id);
        EXPECT_NE(info, nullptr);
        return *info;
    }

    float GetGain(BandState* state) const { return state->gain; }
    void SetGain(BandState* state, float value) { state->gain = value; }
    float GetBand(ElementState* state, int band, int slot) const
    {
        return static_cast<BandState*>(state)->bands[band][slot];
    }
    void SetBand(ElementState* state, int band, int slot, float value)
    {
        calls.push_back(SetCall{state, {band, slot}, value});
        static_cast<BandState*>(state)->bands[band][slot] = value;
    }
    float GetCell(const BandState* state, uint16_t a, uint16_t b, uint16_t c) const noexcept
    {
        return state->cells[a][b][c];
    }
    void SetCell(BandState* state, std::size_t a, std::size_t b, std::size_t c, float value)
    {
        calls.push_back(SetCall{state, {int(a), int(b), int(c)}, value});
        state->cells[a][b][c] = value;
    }
    float GetHeld(int a, int b) const { return held[a][b]; }
    void SetHeld(int a, int b, float value)
    {
        calls.push_back(SetCall{nullptr, {a, b}, value});
        held[a][b] = value;
    }
    int32_t GetMode(BandState* state) const { return state->mode; }
    void SetMode(BandState* state, int32_t value) { state->mode = value; }
    bool GetOn(BandState* state) const { return state->on; }
    void SetOn(BandState* state, bool value) { state->on = value; }
    String GetLabel(BandState* state) const { return state->label; }
    void SetLabel(BandState* state, const String& value) { state->label = value; }
    float GetMemory() const
    {
        ++memoryReads;
        return 0.25f;
    }

    TestIds ids;
    ParameterInfoList list;
    mutable BandState prototype;
    BandState live;
    float held[4][8] = {};
    std::vector<SetCall> calls;
    std::vector<std::pair<ParameterId, bool>> notifications;
    mutable int memoryReads = 0;
};

class ParameterInfoTest : public ::testing::Test
{
protected:
    ParameterRegistry registry;
    TestElement element{registry};
};

TEST_F(ParameterInfoTest, IndicesReachGetterAndSetter)
{
    auto& band = element.Info<float>(element.ids.band);
    EXPECT_EQ(band.GetIndexCount(), 2);
    band.InvokeSetter(&element.live, 0.5f);
    ASSERT_EQ(element.calls.size(), 1u);
    EXPECT_EQ(element.calls[0].state, &element.live);
    EXPECT_EQ(element.calls[0].indices, (std::vector<int>{3, 7}));
    EXPECT_EQ(element.calls[0].value, 0.5f);
    EXPECT_EQ(band.InvokeGetter(&element.live), 0.5f);
    EXPECT_EQ(band.InvokeGetter(&element.prototype), 0.0f);

    // Element-held: the state is not passed, whatever the caller gives.
    auto& held = element.Info<float>(element.ids.held);
    held.InvokeSetter(&element.live, 0.25f);
    ASSERT_EQ(element.calls.size(), 2u);
    EXPECT_EQ(element.calls[1].state, nullptr);
    EXPECT_EQ(element.calls[1].indices, (std::vector<int>{3, 7}));
    EXPECT_EQ(element.held[3][7], 0.25f);
    EXPECT_EQ(held.InvokeGetter(&element.prototype), 0.25f);

    auto& cell = element.Info<float>(element.ids.cell);
    EXPECT_EQ(cell.GetIndexCount(), 3);
    cell.InvokeSetter(&element.prototype, 0.75f);
    EXPECT_EQ(element.calls[2].indices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(element.prototype.cells[1][2][3], 0.75f);
    EXPECT_EQ(cell.GetValue(element), 0.75f);

    EXPECT_EQ(element.Info<float>(element.ids.gain).GetIndexCount(), 0);
}

TEST_F(ParameterInfoTest, DeferredSetWaitsForTheApplyStep)
{
    auto& gain = element.Info<float>(element.ids.gain);
    element.prototype.gain = 1.0f;
    gain.SetValue(element, 0.5f, true);
    EXPECT_TRUE(gain.HasPendingValue());
    EXPECT_EQ(gain.GetValue(element), 0.5f);
    EXPECT_EQ(element.prototype.gain, 1.0f);
    EXPECT_TRUE(element.AreParametersChanged());
    EXPECT_TRUE(element.AreValuesPending());
    ASSERT_EQ(element.notifications.size(), 1u);
    EXPECT_EQ(element.notifications[0], std::make_pair(element.ids.gain, true));

    // A second deferred set before the apply step replaces the first.
    gain.SetValue(element, 0.25f, true);
    EXPECT_TRUE(element.TakeParametersChanged());
    EXPECT_TRUE(element.TakeValuesPending());
    ParameterInfoBase* info = element.FindParameterInfo(element.ids.gain);
    ASSERT_TRUE(info->HasPendingValue());
    info->ApplyPendingValue(element, element.GetPrototypeState());
    EXPECT_FALSE(gain.HasPendingValue());
    EXPECT_EQ(gain.InvokeGetter(&element.prototype), 0.25f);
    EXPECT_EQ(gain.GetValue(element), 0.25f);
}

TEST_F(ParameterInfoTest, DeferredValuesOfEveryType)
{
    element.Info<int32_t>(element.ids.mode).SetValue(element, 3, true);
    element.Info<bool>(element.ids.on).SetValue(element, true, true);
    element.Info<String>(element.ids.label).SetValue(element, String("Low"), true);
    EXPECT_EQ(element.GetParameterValue<int32_t>(element.ids.mode), 3);
    EXPECT_TRUE(element.GetParameterValue<bool>(element.ids.on));
    EXPECT_EQ(element.GetParameterValue<String>(element.ids.label), "Low");
    EXPECT_EQ(element.prototype.mode, 0);
    EXPECT_FALSE(element.prototype.on);
    EXPECT_TRUE(element.prototype.label.IsNull());

    for (const auto& info : element.list)
    {
        if (info->HasPendingValue())
            info->ApplyPendingValue(element, &element.prototype);
    }
    EXPECT_EQ(element.prototype.mode, 3);
    EXPECT_TRUE(element.prototype.on);
    EXPECT_EQ(element.prototype.label, "Low");
}

TEST_F(ParameterInfoTest, ImmediateSetWritesThePrototypeAndDropsAWaitingValue)
{
    auto& label = element.Info<String>(element.ids.label);
    EXPECT_EQ(label.GetType(), ParameterType::String);
    EXPECT_EQ(label.GetId(), element.ids.label);

    label.SetValue(element, String("old"), true);
    (void)element.TakeParametersChanged();
    label.SetValue(element, String("new"), false);
    EXPECT_FALSE(label.HasPendingValue());
    EXPECT_EQ(element.prototype.label, "new");
    EXPECT_TRUE(element.AreParametersChanged());
    // The older deferred text never reaches the state.
    for (const auto& info : element.list)
    {
        if (info->HasPendingValue())
            info->ApplyPendingValue(element, &element.prototype);
    }
    EXPECT_EQ(element.prototype.label, "new");

    auto& gain = element.Info<float>(element.ids.gain);
    gain.SetValue(element, 0.1f, true);
    gain.SetValue(element, 0.9f, false);
    EXPECT_FALSE(gain.HasPendingValue());
    EXPECT_EQ(element.prototype.gain, 0.9f);
}

TEST_F(ParameterInfoTest, ReadOnlyValuesAlwaysComeFromTheGetter)
{
    auto& memory = element.Info<float>(element.ids.memory);
    EXPECT_EQ(memory.GetValue(element), 0.25f);
    EXPECT_EQ(memory.GetValue(element), 0.25f);
    EXPECT_EQ(element.memoryReads, 2);

    memory.SetValue(element, 9.0f, true);
    EXPECT_FALSE(memory.HasPendingValue());
    EXPECT_EQ(memory.GetValue(element), 0.25f);
    memory.InvokeSetter(&element.prototype, 9.0f); // no setter: nothing happens
    EXPECT_TRUE(element.notifications.empty());
}

TEST_F(ParameterInfoTest, NotificationsMarkModifiedOnlyForSerializedParameters)
{
    element.SetParameterValue(element.ids.scratch, 0.5f, false);
    element.SetParameterValue(element.ids.gain, 0.5f, false);
    ASSERT_EQ(element.notifications.size(), 2u);
    EXPECT_EQ(element.notifications[0], std::make_pair(element.ids.scratch, false));
    EXPECT_EQ(element.notifications[1], std::make_pair(element.ids.gain, true));
}

TEST_F(ParameterInfoTest, UnknownAndMistypedIdsAreHarmless)
{
    EXPECT_EQ(element.GetParameterValue<float>(9999), 0.0f);
    EXPECT_EQ(element.GetParameterValue<int32_t>(element.ids.gain), 0);
    EXPECT_FALSE(element.GetParameterValue<bool>(element.ids.gain));
    EXPECT_TRUE(element.GetParameterValue<String>(0).IsNull());
    EXPECT_FALSE(element.SetParameterValue(9999, 0.5f, true));
    EXPECT_FALSE(element.SetParameterValue<int32_t>(element.ids.gain, 1, false));
    EXPECT_FALSE(element.SetParameterValue(element.ids.mode, String("x"), true));
    EXPECT_EQ(element.FindParameterInfoAs<float>(element.ids.mode), nullptr);
    EXPECT_TRUE(element.notifications.empty());
    EXPECT_FALSE(element.AreParametersChanged());
    EXPECT_EQ(element.prototype.gain, 0.0f);
}

TEST_F(ParameterInfoTest, BindingsMustMatchTheirDescriptions)
{
    // A state getter for an element-held description, and the reverse.
    EXPECT_THROW(ParameterInfo<float>(registry.FindFloat(element.ids.held), &element, &TestElement::GetGain,
                                      &TestElement::SetGain),
                 std::invalid_argument);
    EXPECT_THROW(ParameterInfo<float>(registry.FindFloat(element.ids.band), &element, &TestElement::GetHeld,
                                      &TestElement::SetHeld, 1, 2),
                 std::invalid_argument);
    EXPECT_THROW(ParameterInfo<float>(registry.FindFloat(element.ids.band), &element, &TestElement::GetBand,
                                      &TestElement::SetHeld, 1, 2),
                 std::invalid_argument);
    // An id nobody registered.
    EXPECT_THROW(ParameterInfo<float>(registry.FindFloat(4242), &element, &TestElement::GetGain, &TestElement::SetGain),
                 std::invalid_argument);
    EXPECT_THROW(ParameterInfo<float>(registry.FindFloat(element.ids.band), &element, &TestElement::GetBand,
                                      &TestElement::SetBand, 1, 70000),
                 std::out_of_range);
    EXPECT_THROW(ParameterInfo<float>(registry.FindFloat(element.ids.band), &element, &TestElement::GetBand,
                                      &TestElement::SetBand, -1, 0),
                 std::out_of_range);
}

struct Named
{
    virtual ~Named() = default;
    int padding = 0;
};

struct LevelSource
{
    virtual ~LevelSource() = default;
    virtual float GetLevel() const { return 1.0f; }
    virtual void SetLevel(float value) { level = value; }
    float level = 0.0f;
};

/** A level source that is not the first base, with its own level functions. */
struct Meter : Named, LevelSource
{
    float GetLevel() const override { return 2.0f; }
    void SetLevel(float value) override { level = value * 10.0f; }
};

TEST_F(ParameterInfoTest, VirtualMembersOfAnyBase)
{
    Meter meter;
    ParameterInfo<float> level(registry.FindFloat(element.ids.held), &meter, &LevelSource::GetLevel,
                               &LevelSource::SetLevel);
    EXPECT_EQ(level.InvokeGetter(nullptr), 2.0f);
    level.InvokeSetter(nullptr, 0.5f);
    EXPECT_EQ(meter.level, 5.0f);
}

TEST_F(ParameterInfoTest, GetterAndSetterOnDifferentObjects)
{
    Meter reader;
    LevelSource writer;
    ParameterInfo<float> level(registry.FindFloat(element.ids.held), &reader, &Meter::GetLevel, &writer,
                               &LevelSource::SetLevel);
    level.InvokeSetter(nullptr, 0.5f);
    EXPECT_EQ(writer.level, 0.5f);
    EXPECT_EQ(reader.level, 0.0f);
    EXPECT_EQ(level.InvokeGetter(nullptr), 2.0f);
}

TEST_F(ParameterInfoTest, DeferredSetsFromAnotherThreadAreNeverLost)
{
    auto& gain = element.Info<float>(element.ids.gain);
    auto& label = element.Info<String>(element.ids.label);
    constexpr int kSets = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kSets; ++i)
        {
            gain.SetValue(element, static_cast<float>(i), true);
            if (i % 16 == 0)
                label.SetValue(element, String::FromInt(i), true);
        }
        done.store(true);
    });
    // The audio thread's apply step, block after block.
    const auto applyStep = [&] {
        // Both flags are taken each time, as the element's own apply step does.
        const bool changed = element.TakeParametersChanged();
        if (!element.TakeValuesPending() && !changed)
            return;
        for (const auto& info : element.list)
        {
            if (info->HasPendingValue())
                info->ApplyPendingValue(element, &element.prototype);
        }
    };
    float last = 0.0f;
    while (!done.load())
    {
        applyStep();
        EXPECT_GE(element.prototype.gain, last);
        last = element.prototype.gain;
    }
    writer.join();
    applyStep();
    EXPECT_EQ(element.prototype.gain, static_cast<float>(kSets));
    EXPECT_EQ(element.prototype.label, String::FromInt(kSets));
    EXPECT_FALSE(gain.HasPendingValue());
}

/** An element that follows the host tempo through its own "SyncToHost" binding. */
class SyncingElement : public ParameterOwner
{
public:
    explicit SyncingElement(ParameterRegistry& registry)
        : syncId(registry.Add(ParameterDescription<bool>("SyncToHost", false)))
    {
        list.Add(std::make_unique<ParameterInfo<bool>>(registry.FindBool(syncId), this, &SyncingElement::GetSync,
                                                       &SyncingElement::SetSync));
    }

    ParameterInfoBase* FindParameterInfo(ParameterId id) const override { return list.Find(id); }
    ElementState* GetPrototypeState() const override { return &prototype; }
    void NotifyParameterChanged(ParameterId, bool) override {}
    bool IsSyncedToHost() const override { return GetParameterValue<bool>(syncId); }

    bool GetSync(BandState* state) const { return state->on; }
    void SetSync(BandState* state, bool value) { state->on = value; }

    ParameterId syncId;
    ParameterInfoList list;
    mutable BandState prototype;
};

TEST(ParameterSyncTest, DisplaysAndMappersFollowTheSyncBinding)
{
    ParameterRegistry registry;
    SyncingElement element(registry);
    const ParameterDescription<float> rate("Rate", ParameterRange{0.0f, 10.0f}, Unit::SyncSeconds, nullptr, 1.0f);
    float value = 0.5f;
    EXPECT_EQ(rate.ValueToText(&element, 1.0f), "1.00 s");
    rate.MapToValue(&element, value);
    EXPECT_FLOAT_EQ(value, 5.0f);

    // A deferred "on" counts at once, before the audio thread applies it.
    element.SetParameterValue(element.syncId, true, true);
    EXPECT_EQ(rate.ValueToText(&element, 1.0f), "1/4");
    value = 0.5f;
    rate.MapToValue(&element, value);
    EXPECT_EQ(value, 4.0f / 3.0f);
    EXPECT_FALSE(element.prototype.on);
}

TEST(ParameterInfoListTest, KeepsBindingsSortedAndUnique)
{
    ParameterRegistry registry;
    TestElement element(registry);
    ParameterInfoList& list = element.list;
    ASSERT_EQ(list.Size(), 9u);
    for (std::size_t i = 1; i < list.Size(); ++i)
        EXPECT_LT(list.At(i - 1).GetId(), list.At(i).GetId());

    // Duplicates and nulls are refused without changing the list.
    EXPECT_THROW(list.Add(std::make_unique<ParameterInfo<float>>(registry.FindFloat(element.ids.gain), &element,
                                                                 &TestElement::GetGain, &TestElement::SetGain)),
                 std::invalid_argument);
    EXPECT_THROW(list.Add(nullptr), std::invalid_argument);
    std::vector<std::unique_ptr<ParameterInfoBase>> batch;
    batch.push_back(nullptr);
    EXPECT_THROW(list.AddAll(std::move(batch)), std::invalid_argument);
    EXPECT_EQ(list.Size(), 9u);

    std::unique_ptr<ParameterInfoBase> removed = list.Remove(element.ids.mode);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetId(), element.ids.mode);
    EXPECT_EQ(list.Find(element.ids.mode), nullptr);
    EXPECT_EQ(list.Remove(element.ids.mode), nullptr);
    EXPECT_EQ(list.Size(), 8u);
    list.Add(std::move(removed));
    EXPECT_NE(list.Find(element.ids.mode), nullptr);
    for (std::size_t i = 1; i < list.Size(); ++i)
        EXPECT_LT(list.At(i - 1).GetId(), list.At(i).GetId());
}

TEST(ParameterInfoListTest, FindsIdsByName)
{
    ParameterRegistry registry;
    TestElement element(registry);
    EXPECT_EQ(element.list.FindIdByName("Band"), element.ids.band);
    EXPECT_EQ(element.list.FindIdByName("band"), 0u);
    EXPECT_EQ(element.list.FindIdByName("Missing"), 0u);
    EXPECT_EQ(element.list.FindIdByName(nullptr), 0u);

    // Two bindings of one name: the smaller id wins.
    const ParameterId later = registry.Add(ParameterDescription<float>("Band", ParameterRange{0, 1}, Unit::Generic,
                                                                       nullptr, 0.0f));
    element.list.Add(std::make_unique<ParameterInfo<float>>(registry.FindFloat(later), &element, &TestElement::GetGain,
                                                            &TestElement::SetGain));
    EXPECT_EQ(element.list.FindIdByName("Band"), element.ids.band);

    ParameterInfoList empty;
    EXPECT_EQ(empty.Find(1), nullptr);
    EXPECT_EQ(empty.FindIdByName("Band"), 0u);
}
} // namespace
