// Modulation from source to parameter through a render: the values each sub-block sees, Edition writes, one
// render per source and block, and the shown state of a source.
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::RenderContext;
using vyr::SignalConnection;
using vyr::test::ModulatedEffect;
using vyr::test::ModulatedIds;
using vyr::test::TableSource;

// Both bases must equal the defaults registered in ModulatedIds, because the expected values below
// start from them.
constexpr float kGainBase = 2.0f;
constexpr float kLevelBase = 0.8f;

// Two sources and one effect under a host. Tests wire them through paths such as "../Uni", which
// climb from the effect to the host and down to the source. The sources start inactive and are
// still rendered once a connection reads them.
class ModulationRenderTest : public ::testing::Test
{
  protected:
    ModulationRenderTest()
    {
        unipolar = host.AddSource(new TableSource("Uni"));
        bipolar = host.AddSource(new TableSource("Bi", vyr::ControlSignalSource::kBipolar));
        effect = host.AddEffect(new ModulatedEffect("Effect"));
        for (vyr::ControlSignalSource* source : {static_cast<vyr::ControlSignalSource*>(unipolar),
                                                 static_cast<vyr::ControlSignalSource*>(bipolar)})
            source->SetActive(false);
        host.Prepare(512, 48000.0f);
        effect->SetOutputBus(0, &bus.Get());
    }

    // The bus is declared after the host and so destroyed before it; the effect must not keep its
    // address.
    ~ModulationRenderTest() override { effect->SetOutputBus(0, nullptr); }

    // Adds a connection and finds it again by name: the names are listed for the requested mode,
    // and the last one is taken as the new connection. Mode 1 makes an Edition connection, mode 0
    // a modulating one. The returned pointer is good only until that connection is removed.
    SignalConnection* Connect(vyr::ParameterId id, const char* source, float ratio, std::uint32_t mode = 0,
                              bool inverted = false)
    {
        vyr::ModulationRequest request;
        request.parameterId = id;
        request.source = source;
        request.ratio = ratio;
        request.mode = mode;
        request.inverted = inverted;
        effect->AddConnection(request, false);
        std::vector<vyr::String> names;
        effect->GetParameterConnections(id, names, mode);
        return static_cast<SignalConnection*>(effect->GetParameterModulation(id)->FindElement(names.back()));
    }

    // Runs one full block, the host before the effect. The bus is refilled with 0.5 on entry, so
    // output from an earlier block does not add up.
    void Render(std::uint32_t frames)
    {
        context.BeginBlock();
        bus.Begin(static_cast<int>(frames), false);
        host.Process(context, frames);
        effect->Process(context, frames);
        context.EndBlock(frames);
    }

    RenderContext context;
    vyr::test::ModulationHost host;
    vyr::test::TestBus bus;
    TableSource* unipolar = nullptr;
    TableSource* bipolar = nullptr;
    ModulatedEffect* effect = nullptr;
    const ModulatedIds& ids = ModulatedIds::Get();
};

// NaN is caught first, because the comparisons inside min and max give no useful order for it.
float Clamp01(float x)
{
    return std::isnan(x) ? 0.0f : std::min(std::max(x, 0.0f), 1.0f);
}

// Floor after adding a half takes 2.5 to 3 and -2.5 to -2, where std::round would give -3. The sum
// is made in double because in float 0.49999997 + 0.5 rounds up to 1.
std::int32_t RoundHalfUp(float x)
{
    return static_cast<std::int32_t>(std::floor(static_cast<double>(x) + 0.5));
}
} // namespace

TEST_F(ModulationRenderTest, MovingSourcesGiveEachSubBlockItsValueForEveryKindOfParameter)
{
    // The four slots of a 128-frame block use the first four values; the fifth is the end value
    // and must not show in any call.
    const std::vector<float> uni{0.1f, 0.3f, 0.5f, 0.9f, 0.49f};
    unipolar->table = uni;
    // Chosen so that the integer lands on 2.5 and -2.5 exactly, then at both ends (the last clamped).
    const std::vector<float> bi{0.15625f, -0.15625f, 1.0f, -1.0f, 0.0f};
    bipolar->table = bi;

    Connect(ids.gain, "../Uni", 0.5f);
    Connect(ids.on, "../Uni", 1.0f);
    Connect(ids.level, "../Uni", 0.5f);
    Connect(ids.steps, "../Bi", 1.0f);
    // Count starts at its default 5, which is position 0.5. Inverted, the first value 0.1 becomes
    // 0.9, so the position is 0.5 - 0.27 = 0.23 and count reads 2.
    Connect(ids.count, "../Uni", -0.3f, 0, true);

    Render(128);
    const auto calls = effect->Calls();
    ASSERT_EQ(calls.size(), 4u) << "a moving parameter cuts the block into 32-sample sub-blocks";
    const float gainPosition = (kGainBase - 0.0f) / 10.0f;
    // Steps spans 16 around position 0.5: 0.15625 * 16 = 2.5 gives 3, and -2.5 gives -2. The
    // values 1.0 and -1.0 run past the range and stop at 8 and -8.
    const std::int32_t expectedSteps[] = {3, -2, 8, -8};
    for (std::size_t k = 0; k < calls.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(calls[k].frames, 32u);
        EXPECT_EQ(calls[k].offset, 32u * k);
        // The comparison is exact, so the expected value repeats the arithmetic step by step; an
        // equal formula in another order could differ in the last bit. The first slot gives 10 *
        // (0.2 + 0.05) = 2.5.
        EXPECT_EQ(calls[k].gain, 10.0f * Clamp01(gainPosition + uni[k] * 0.5f) + 0.0f);
        EXPECT_EQ(calls[k].on, 0.0f + uni[k] * 1.0f >= 0.5f) << "booleans switch on at 0.5";
        // Here the source scales the base instead of adding to it: the first slot gives 0.8 * (0.1
        // * 0.5 + 0.5) = 0.44.
        EXPECT_EQ(calls[k].level, 1.0f * Clamp01(kLevelBase * (uni[k] * 0.5f + 0.5f)) + 0.0f);
        EXPECT_EQ(calls[k].steps, expectedSteps[k]) << "integers round half up";
        const float countPosition = 0.5f + (1.0f - uni[k]) * -0.3f;
        EXPECT_EQ(calls[k].count, RoundHalfUp(0.0f + 10.0f * Clamp01(countPosition)));
    }
    EXPECT_EQ(unipolar->renders, 1) << "four connections read the source, it renders once";
    EXPECT_EQ(bipolar->renders, 1);

    Render(64);
    EXPECT_EQ(unipolar->renders, 2) << "once per block";
}

TEST_F(ModulationRenderTest, ConstantModulationProcessesTheWholeBlockAtOnce)
{
    unipolar->constant = 0.4f;
    bipolar->constant = -0.5f;
    Connect(ids.gain, "../Uni", 0.5f);
    Connect(ids.steps, "../Bi", 0.25f);
    Connect(ids.level, "../Bi", 1.0f);

    // 70 is no multiple of 32, so a single call of 70 frames shows that constant sources do not
    // cut the block.
    Render(70);
    const auto calls = effect->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].frames, 70u);
    EXPECT_EQ(calls[0].gain, 10.0f * ((kGainBase / 10.0f) + 0.5f * 0.4f) + 0.0f);
    EXPECT_EQ(calls[0].steps, RoundHalfUp(-8.0f + 16.0f * (0.5f + 0.25f * -0.5f)));
    // For multiplicative modulation a bipolar value is first brought to 0..1: -0.5 becomes 0.25,
    // and the level 0.8 * 0.25 = 0.2.
    EXPECT_EQ(calls[0].level, kLevelBase * ((-0.5f + 1.0f) * 0.5f * 1.0f + 0.0f));
    EXPECT_FLOAT_EQ(bus.Left(69), 1.5f) << "the effect processed its bus";
}

TEST_F(ModulationRenderTest, RemovingTheLastConnectionBringsBackTheUnmodulatedValue)
{
    unipolar->constant = 1.0f;
    Connect(ids.gain, "../Uni", 0.5f);
    Render(32);
    ASSERT_EQ(effect->Calls().back().gain, 7.0f);

    // The position 0.2 + 0.5 gave a gain of 7. With no connection left, gain must return to 2 and
    // not hold the last modulated value.
    effect->RemoveConnection(ids.gain, "SignalConnection 0", false);
    effect->ClearCalls();
    Render(32);
    EXPECT_EQ(effect->Calls().back().gain, kGainBase);
}

TEST_F(ModulationRenderTest, EditionConnectionsWriteTheParameterAsAUserEditWould)
{
    struct Case
    {
        const char* what;
        bool bipolarSource;
        float value;
        float ratio;
        float offset;
        bool inverted;
        vyr::ParameterId ModulatedIds::*parameter;
        float expectedFloat;
        std::int32_t expectedInt;
    };
    // The source sets the parameter outright, so the default gain of 2 plays no part. A bipolar
    // 0.5 becomes 0.75 and gain 7.5; an inverted bipolar 0.25 becomes -0.25, then 0.375 and gain
    // 3.75. Clamping comes after the offset, so 1.0 + 0.3 ends at 1.
    const Case cases[] = {
        {"bipolar to a gain: v/2 + 1/2", true, 0.5f, 1.0f, 0.0f, false, &ModulatedIds::gain, 7.5f, 0},
        {"negative ratio: (v - 1) r", false, 0.25f, -1.0f, 0.0f, false, &ModulatedIds::gain, 7.5f, 0},
        {"inverted unipolar: 1 - v", false, 0.25f, 1.0f, 0.0f, true, &ModulatedIds::gain, 7.5f, 0},
        {"inverted bipolar: -v", true, 0.25f, 1.0f, 0.0f, true, &ModulatedIds::gain, 3.75f, 0},
        {"offset, then clamped to 1", false, 1.0f, 1.0f, 0.3f, false, &ModulatedIds::gain, 10.0f, 0},
        {"clamped to 0", false, 0.0f, 1.0f, -0.2f, false, &ModulatedIds::gain, 0.0f, 0},
        {"integer 0.44 of 0..10", false, 0.44f, 1.0f, 0.0f, false, &ModulatedIds::count, 0.0f, 4},
        {"integer 0.46 of 0..10", false, 0.46f, 1.0f, 0.0f, false, &ModulatedIds::count, 0.0f, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TableSource* source = c.bipolarSource ? bipolar : unipolar;
        source->constant = c.value;
        const vyr::ParameterId id = ids.*(c.parameter);
        SignalConnection* connection = Connect(id, c.bipolarSource ? "../Bi" : "../Uni", c.ratio, 1, c.inverted);
        connection->SetParameter(SignalConnection::GetOffsetId(), c.offset);
        ASSERT_FALSE(effect->GetParameterModulation(id)->IsActive()) << "Edition connections are not evaluated";

        Render(64);
        if (id == ids.gain)
        {
            EXPECT_FLOAT_EQ(effect->GetParameter<float>(id), c.expectedFloat);
        }
        else
        {
            EXPECT_EQ(effect->GetParameter<std::int32_t>(id), c.expectedInt);
        }
        // The edit reaches the render state at the next block, through the revision.
        Render(64);
        if (id == ids.gain)
        {
            EXPECT_FLOAT_EQ(effect->Calls().back().gain, c.expectedFloat);
        }
        // The next case may use the same parameter, and a connection left over would write to it
        // too. `connection` must not be used after this.
        effect->GetParameterModulation(id)->RemoveConnections(true);
    }
}

TEST_F(ModulationRenderTest, AConstantEditionSourceWritesOnceAndAgainWhenItChanges)
{
    int changes = 0;
    struct Counter : vyr::Trackable
    {
        int* into = nullptr;
        void Changed(const vyr::Element&, unsigned int) { ++*into; }
    } counter;
    counter.into = &changes;
    effect->GetSignals().ParameterChanged.Connect(&counter, &Counter::Changed);

    unipolar->constant = 0.5f;
    Connect(ids.gain, "../Uni", 1.0f, 1);
    // The second block finds the source value unchanged and does not write it again, so one
    // notification is expected.
    Render(32);
    Render(32);
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(effect->GetParameter<float>(ids.gain), 5.0f);

    unipolar->constant = 0.25f;
    Render(32);
    EXPECT_EQ(changes, 2);
    EXPECT_FLOAT_EQ(effect->GetParameter<float>(ids.gain), 2.5f);
}

TEST_F(ModulationRenderTest, AnUnconnectedSourceIsNeverRendered)
{
    unipolar->constant = 0.5f;
    Render(64);
    EXPECT_EQ(unipolar->renders, 0);
    EXPECT_FALSE(unipolar->IsLatestValueValid());
}

TEST_F(ModulationRenderTest, TheControlBufferHoldsOneValuePerSlotAndTheEndValue)
{
    unipolar->table = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f};
    Connect(ids.gain, "../Uni", 1.0f);
    // 100 frames take four slots, the last one partial, plus an end value. That makes five
    // entries, so the sixth table value must stay unused.
    Render(100);
    const auto* state = static_cast<const vyr::ControlSignalSourceState*>(unipolar->GetLiveState());
    ASSERT_NE(state->GetControlValues(), nullptr);
    EXPECT_FALSE(state->IsOutputConstant());
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(state->GetControlValues()[k], unipolar->At(static_cast<std::uint64_t>(k)));
    EXPECT_TRUE(unipolar->IsLatestValueValid());
    EXPECT_EQ(unipolar->GetLatestValue(), 1.0f) << "the end value, at index 4";
}

TEST_F(ModulationRenderTest, AVoiceStateIsShownUntilItsVoiceEnds)
{
    TableSource* voiced = host.AddSource(new TableSource("Voiced"));
    // The source joins after the host was prepared, so it is prepared on its own.
    voiced->Prepare(512, 48000.0f);
    voiced->constant = 0.5f;
    Connect(ids.gain, "../Voiced", 1.0f);
    const std::uint32_t liveId = voiced->GetDisplayedStateId();

    vyr::VoiceContext voice;
    context.SetCurrentVoice(&voice);
    voiced->StartVoice(context, vyr::test::NoteOn(0, 60));
    const auto* voiceState = static_cast<vyr::ControlSignalSourceState*>(voice.FindElementState(*voiced));
    ASSERT_NE(voiceState, nullptr);
    EXPECT_NE(voiceState->GetId(), liveId) << "a clone has an id of its own";
    EXPECT_EQ(voiced->GetDisplayedStateId(), voiceState->GetId());

    context.BeginBlock();
    voiced->EnsureOutput(context, 64, voice.FindElementState(*voiced));
    EXPECT_TRUE(voiced->IsLatestValueValid());
    EXPECT_EQ(voiced->GetLatestValue(), 0.5f);

    // The voice ends while its context stays pooled: the live state is shown again at once.
    static_cast<vyr::ControlSignalSourceState*>(voice.FindElementState(*voiced))->End();
    EXPECT_EQ(voiced->GetDisplayedStateId(), liveId);
    EXPECT_FALSE(voiced->IsLatestValueValid());

    // A second voice whose state is destroyed with its voice does the same.
    vyr::VoiceContext second;
    context.SetCurrentVoice(&second);
    voiced->StartVoice(context, vyr::test::NoteOn(0, 62));
    EXPECT_NE(voiced->GetDisplayedStateId(), liveId);
    second.Reset();
    EXPECT_EQ(voiced->GetDisplayedStateId(), liveId);
    // The context outlives the local voices and must not keep a pointer to one.
    context.SetCurrentVoice(nullptr);
    voice.Reset();
}

TEST_F(ModulationRenderTest, VoiceStagesFollowTheConnectionsNotes)
{
    TableSource* voiced = host.AddSource(new TableSource("Voiced"));
    voiced->Prepare(512, 48000.0f);
    Connect(ids.gain, "../Voiced", 1.0f);

    vyr::VoiceContext voice;
    context.SetCurrentVoice(&voice);
    // Only the effect is told of the voice and its notes; the source's state changes stage because
    // the connection passes the events on.
    effect->StartVoice(context, vyr::test::NoteOn(0, 60));
    const auto* state = static_cast<vyr::ControlSignalSourceState*>(voice.FindElementState(*voiced));
    ASSERT_NE(state, nullptr) << "the connection started its per-voice source";
    EXPECT_EQ(state->GetStage(), vyr::ControlSignalSourceState::kStageStart);
    effect->NoteOn(context, vyr::test::NoteOn(10, 60));
    EXPECT_EQ(state->GetStage(), vyr::ControlSignalSourceState::kStageNoteOn);
    effect->NoteOff(context, vyr::test::NoteOff(20, 60));
    EXPECT_EQ(state->GetStage(), vyr::ControlSignalSourceState::kStageRelease);
    context.SetCurrentVoice(nullptr);
    voice.Reset();
}
