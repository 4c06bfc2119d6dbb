/*
 * Follows a parameter value through its three homes: the binding, where a deferred value waits,
 * the prototype state, and the live state used for rendering. Immediate sets write both states,
 * deferred ones wait for the apply step, and direct ones go straight to the prototype and are
 * announced by the next step. The state revision tells render states that the prototype has
 * changed. The tests read each home separately to show which operation moves what, and the last
 * two run the apply step on a second thread against writers.
 */
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::ProbeElement;
using vyr::test::ProbeIds;

const ProbeIds& Ids()
{
    return ProbeIds::Get();
}

TEST(ElementParameters, AnImmediateSetWritesPrototypeAndLiveStateAndKeepsTheRevision)
{
    ProbeElement probe;
    // Taken after construction, as the starting value of the counter is not what matters, only
    // whether it moves.
    const std::uint16_t revision = probe.GetStateRevision();

    probe.SetParameter(Ids().gain, 0.5f);
    probe.SetParameter(Ids().mode, std::int32_t{3});
    probe.SetParameter(Ids().on, true);
    probe.SetParameter(Ids().label, "text");
    // This value is kept in a member of the probe itself, not in its states, so it is checked
    // apart from the loop below.
    probe.SetParameter(Ids().held, 0.125f);

    for (const test::ProbeState* state : {&probe.Prototype(), &probe.Live()})
    {
        EXPECT_EQ(state->gain, 0.5f);
        EXPECT_EQ(state->mode, 3);
        EXPECT_TRUE(state->on);
        EXPECT_EQ(state->label, String("text"));
    }
    EXPECT_EQ(probe.held, 0.125f);
    EXPECT_FALSE(probe.ApplyPendingParameters()) << "running voices keep their values";
    EXPECT_EQ(probe.GetStateRevision(), revision);

    // The holder's base value follows the parameter in both its states.
    ElementParamEnvelope* holder = probe.GetParameterModulation(Ids().gain);
    for (ElementState* state : {holder->GetPrototypeState(), holder->GetLiveState()})
        EXPECT_EQ(static_cast<ElementParamEnvelopeState*>(state)->baseValue, 0.5f);
}

TEST(ElementParameters, ADeferredSetWaitsInTheBindingUntilTheApplyStep)
{
    ProbeElement probe;
    const std::uint16_t revision = probe.GetStateRevision();

    // Two sets before one apply step: the binding keeps one waiting value, so 0.75 replaces 0.25
    // and the first never reaches a state.
    probe.SetParameterDeferred(Ids().gain, 0.25f, true);
    probe.SetParameterDeferred(Ids().gain, 0.75f, true);
    probe.SetParameterDeferred(Ids().label, "later", true);

    // Readers already get the waiting value, while the prototype still holds its default of 1.
    EXPECT_EQ(probe.GetParameter<float>(Ids().gain), 0.75f);
    EXPECT_EQ(probe.GetParameter<String>(Ids().label), String("later"));
    EXPECT_EQ(probe.Prototype().gain, 1.0f);
    EXPECT_TRUE(probe.GetParameterInfo<float>(Ids().gain)->HasPendingValue());

    MemoryPool pool(4096);
    // Taking a snapshot runs the apply step first. Nothing else here applies the values, yet the
    // prototype is up to date afterwards.
    auto* snapshot = static_cast<test::ProbeState*>(probe.MakeStateSnapshot(pool));

    EXPECT_EQ(snapshot->gain, 0.75f);
    EXPECT_EQ(probe.Prototype().gain, 0.75f);
    EXPECT_EQ(probe.Prototype().label, String("later"));
    EXPECT_EQ(probe.Live().gain, 1.0f) << "the live state follows through modulation, not the apply step";
    // Two parameters were applied in one step, and the revision goes up once. The sum is an int,
    // so it is cast back to wrap from 65535 to 0 as the 16-bit counter does.
    EXPECT_EQ(probe.GetStateRevision(), static_cast<std::uint16_t>(revision + 1));
    EXPECT_FALSE(probe.GetParameterInfo<float>(Ids().gain)->HasPendingValue());
    EXPECT_FALSE(probe.ApplyPendingParameters());
    MemoryPool::Destroy(snapshot); // the probe's state holds a text, which block clones must not
}

TEST(ElementParameters, ADirectSetWritesOnlyThePrototypeAndRaisesTheRevisionNextStep)
{
    ProbeElement probe;
    // Leaves 0.9 waiting on purpose, so that the direct set below has something to displace.
    probe.SetParameterDeferred(Ids().trim, 0.9f, true);
    const std::uint16_t revision = probe.GetStateRevision();

    // With false as the last argument the value skips the binding and is written to the prototype
    // at once.
    probe.SetParameterDeferred(Ids().trim, 0.3f, false);

    EXPECT_EQ(probe.Prototype().trim, 0.3f);
    EXPECT_EQ(probe.Live().trim, 0.0f);
    EXPECT_FALSE(probe.GetParameterInfo<float>(Ids().trim)->HasPendingValue())
        << "the waiting value is dropped";
    // No value is waiting, but the step still reports a change: the direct write has to be
    // remembered until the revision is raised.
    EXPECT_TRUE(probe.ApplyPendingParameters());
    // Had 0.9 stayed in the binding, this step would have written it over the newer 0.3.
    EXPECT_EQ(probe.Prototype().trim, 0.3f);
    EXPECT_EQ(probe.GetStateRevision(), static_cast<std::uint16_t>(revision + 1));
}

TEST(ElementParameters, RenderStatesTakeADeferredValueAtTheNextBlock)
{
    ProbeElement probe;
    // Makes the probe shared instead of per voice, so its own live state is the one to update for
    // the block.
    probe.SetActive(false);
    probe.Prepare(32, 48000.0f);
    RenderContext context;
    // Brings the live state up to the current revision first, so the changes seen after the second
    // update come from the deferred sets.
    probe.UpdateForBlock(context, 32, probe.GetLiveState());

    probe.SetParameterDeferred(Ids().gain, 0.4f, true);
    probe.SetParameterDeferred(Ids().mode, std::int32_t{-5}, true);
    probe.UpdateForBlock(context, 32, probe.GetLiveState());

    EXPECT_EQ(probe.Live().gain, 0.4f);
    EXPECT_EQ(probe.Live().mode, -5);
    // Equal revisions mean that the live state has taken in the latest prototype.
    EXPECT_EQ(probe.Live().GetRevision(), probe.GetStateRevision());
    EXPECT_TRUE(probe.Live().HasFlag(ElementState::kAllConstant));
}

TEST(ElementParameters, ModulatedValuesRoundIntegersHalfUpAndSwitchBooleansAtOneHalf)
{
    ProbeElement probe;
    RenderContext context;
    // One entry for each sub-block. The holders' states keep pointers to these arrays, so the
    // arrays must outlive the loop that applies them.
    float modeValues[] = {2.5f, -2.5f, 2.49f};
    float onValues[] = {0.5f, 0.49f, 1.0f};
    // Naming the arrays inside std::pair turns them into float pointers, so one loop can serve
    // both parameters.
    for (auto [id, values] : {std::pair{Ids().mode, modeValues}, std::pair{Ids().on, onValues}})
    {
        auto* state =
            static_cast<ElementParamEnvelopeState*>(probe.GetParameterModulation(id)->GetLiveState());
        state->hasValue = true;
        state->constant = false;
        state->values = values;
        state->count = 3;
    }
    // Half up means floor(x + 0.5): 2.5 gives 3, -2.5 gives -2 and not -3, and 2.49 gives 2. A
    // boolean is on from 0.5 upwards, so 0.49 is off.
    const std::vector<std::pair<std::int32_t, bool>> expected = {{3, true}, {-2, false}, {2, true}};
    for (std::uint32_t subBlock = 0; subBlock < expected.size(); ++subBlock)
    {
        probe.ApplySubBlockModulation(context, &probe.Live(), subBlock);
        EXPECT_EQ(probe.Live().mode, expected[subBlock].first) << subBlock;
        EXPECT_EQ(probe.Live().on, expected[subBlock].second) << subBlock;
    }
}

TEST(ElementParameters, LooksUpNamesAndTypedBindings)
{
    ProbeElement probe;
    EXPECT_EQ(probe.GetParameterId("Gain"), Ids().gain) << "a shared name answers the smaller id";
    EXPECT_LT(Ids().gain, Ids().twin);
    // Names are case-sensitive, and 0 is the answer for a name that is not found.
    EXPECT_EQ(probe.GetParameterId("gain"), 0u);
    EXPECT_EQ(probe.GetParameterId("Missing"), 0u);

    EXPECT_NE(probe.GetParameterInfo<float>(Ids().gain), nullptr);
    // Asking for a binding with the wrong value type gives null; nothing is converted.
    EXPECT_EQ(probe.GetParameterInfo<std::int32_t>(Ids().gain), nullptr);
    EXPECT_EQ(probe.GetParameterInfo<bool>(Ids().mode), nullptr);
    EXPECT_NE(probe.GetParameterInfo<String>(Ids().label), nullptr);

    const ParameterDefinition first = probe.GetParameterDefinition(0);
    EXPECT_EQ(first.id, Ids().gain);
    EXPECT_EQ(first.name, String("Gain"));
    EXPECT_EQ(first.type, ParameterType::Float);

    test::PlainElement bare("T", "bare");
    EXPECT_EQ(bare.GetParameterId("Gain"), 0u);
    EXPECT_EQ(bare.GetParameterInfo<float>(Ids().gain), nullptr);
    // Starts at a value other than 0 to show that the call writes the variable even when the
    // element has no such parameter.
    int error = 7;
    EXPECT_EQ(bare.GetParameter<float>(Ids().gain, &error), 0.0f);
    EXPECT_EQ(error, 0);
    bare.SetParameter(Ids().gain, 1.0f); // nothing to set: no effect, no crash
}

TEST(ElementParameters, ReadOnlyValuesComeFromTheGetterAndGenericIdsReachTheElement)
{
    ProbeElement probe;
    // The state and the getter hold different values, so the result shows which one was read.
    probe.Prototype().level = 0.9f;
    probe.levelReading = 0.6f;
    EXPECT_EQ(probe.GetParameter<float>(Ids().level), 0.6f);

    // The position in the table is the generic number: 0 leads to mode and 1 to gain.
    probe.SetGenericIdTable({Ids().mode, Ids().gain});
    const GenericParameterIds generics = Element::GetGenericIds();
    probe.SetParameterDeferred(generics.GetId(1), 0.2f, true);
    EXPECT_EQ(probe.GetParameter<float>(Ids().gain), 0.2f);
    probe.SetParameter(generics.GetId(0), std::int32_t{4});
    EXPECT_EQ(probe.GetParameter<std::int32_t>(Ids().mode), 4);
}

TEST(ElementParameters, SerializedParametersMarkTheTreeModified)
{
    test::PlainElement root("Root", "root");
    auto* probe = new ProbeElement();
    root.AdoptChild(probe);
    // Building the tree may itself have marked the elements, so both flags are cleared before the
    // sets are observed.
    root.ClearModified();
    probe->ClearModified();

    // Neither way of setting trim marks anything, in contrast to gain and mode below, which also
    // mark the parent.
    probe->SetParameter(Ids().trim, 0.5f);
    probe->SetParameterDeferred(Ids().trim, 0.6f, true);
    EXPECT_FALSE(probe->IsModified());
    EXPECT_FALSE(root.IsModified());

    probe->SetParameter(Ids().gain, 0.5f);
    EXPECT_TRUE(probe->IsModified());
    EXPECT_TRUE(root.IsModified());

    root.ClearModified();
    probe->ClearModified();
    // The mark is made by the set itself; no apply step has run by the time the root is checked.
    probe->SetParameterDeferred(Ids().mode, std::int32_t{1}, true);
    EXPECT_TRUE(root.IsModified());
}

TEST(ElementParameters, SyncLiveStateCopiesPendingValuesAndLeavesThemPending)
{
    ProbeElement probe;
    probe.SetParameterDeferred(Ids().gain, 0.3f, true);
    probe.SetParameterDeferred(Ids().label, "pending", true);
    probe.held = 0.7f;

    probe.SyncLiveState();

    EXPECT_EQ(probe.Live().gain, 0.3f);
    EXPECT_EQ(probe.Live().label, String("pending"));
    EXPECT_EQ(probe.Live().level, 0.0f) << "read-only values are never copied";
    // The sync reads the waiting value but does not consume it: the prototype is unchanged, and
    // the apply step at the end still delivers 0.3.
    EXPECT_EQ(probe.Prototype().gain, 1.0f);
    EXPECT_TRUE(probe.GetParameterInfo<float>(Ids().gain)->HasPendingValue());
    probe.ApplyPendingParameters();
    EXPECT_EQ(probe.Prototype().gain, 0.3f);
}

TEST(ElementParameters, LeavingTheVoicesCopiesCurrentValuesIntoTheLiveState)
{
    ProbeElement probe;
    ASSERT_TRUE(probe.IsPerVoice());
    // One value goes to the prototype and the other stays in its binding, so the copy has to find
    // the current value in both places.
    probe.SetParameterDeferred(Ids().gain, 0.3f, false);
    probe.SetParameterDeferred(Ids().mode, std::int32_t{2}, true);

    probe.SetActive(true);
    EXPECT_EQ(probe.Live().gain, 1.0f) << "becoming per voice copies nothing";

    // Leaving the voices is the step that copies: gain comes from the prototype, mode from the
    // binding, where it goes on waiting.
    probe.SetActive(false);
    EXPECT_FALSE(probe.IsPerVoice());
    EXPECT_EQ(probe.Live().gain, 0.3f);
    EXPECT_EQ(probe.Live().mode, 2);
    EXPECT_TRUE(probe.GetParameterInfo<std::int32_t>(Ids().mode)->HasPendingValue());
    // The modulation holders have to change over together with their element.
    for (ElementParamEnvelope* holder : probe.GetModulationHolders())
        EXPECT_FALSE(holder->IsPerVoice());

    // The prototype now differs from the live state, so a repeated copy would show up as 0.9.
    probe.SetParameterDeferred(Ids().gain, 0.9f, false);
    probe.SetActive(false);
    EXPECT_EQ(probe.Live().gain, 0.3f) << "already shared: nothing copied";
}

// A writer thread sets values deferred while the audio thread runs the apply step. Each value must reach the
// prototype through later apply steps alone, whatever the interleaving: the writer waits for it to arrive
// before it writes the next one, and a value left waiting in its binding would stall it.
TEST(ElementParameters, DeferredSetsRacingTheApplyStepLoseNoUpdate)
{
    ProbeElement probe("probe", false);
    constexpr int kValues = 20000;
    std::atomic<int> applied{-1};
    std::atomic<bool> stop{false};
    // Wide: on a busy machine with two cores the writer may wait a minute, and the apply loop passes 2^31.
    std::atomic<std::int64_t> applySteps{0};

    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                probe.ApplyPendingParameters();
                // The prototype is read on this thread alone during the race, and the writer sees
                // it through the atomic. Whole numbers below 20000 are exact in a float, so the
                // conversion loses nothing.
                applied.store(static_cast<int>(probe.Prototype().trim));
                applySteps.fetch_add(1);
            }
        });

    // -1 means that no value got stuck; any other number is the stuck value and also ends the
    // outer loop.
    int stalled = -1;
    for (int value = 0; value < kValues && stalled < 0; ++value)
    {
        probe.SetParameterDeferred(Ids().trim, static_cast<float>(value), true);
        // Each value gets five seconds of its own, so a lost update ends in a failed check instead
        // of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (applied.load() != value)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                stalled = value;
                break;
            }
            std::this_thread::yield();
        }
    }
    // The thread must be joined before the function ends, since destroying a joinable std::thread
    // terminates the process.
    stop.store(true);
    audio.join();

    EXPECT_EQ(stalled, -1) << "value " << stalled << " never left its binding";
    EXPECT_GT(applySteps.load(), 0);
    EXPECT_FALSE(probe.GetParameterInfo<float>(Ids().trim)->HasPendingValue());
}

TEST(ElementParameters, SeveralWritersRacingTheApplyStepLeaveTheLastValues)
{
    ProbeElement probe;
    constexpr int kValues = 20000;
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            while (!stop.load())
                probe.ApplyPendingParameters();
        });
    // Each parameter has a single writer, so its last value is known. These writers do not wait,
    // and intermediate values may be overwritten before a step sees them.
    std::thread gainWriter(
        [&]
        {
            for (int value = 1; value <= kValues; ++value)
                probe.SetParameterDeferred(Ids().gain, static_cast<float>(value), true);
        });
    std::thread modeWriter(
        [&]
        {
            for (int value = 1; value <= kValues; ++value)
                probe.SetParameterDeferred(Ids().mode, value, true);
        });
    // The writers finish first, so the apply loop keeps competing with them up to their last sets.
    gainWriter.join();
    modeWriter.join();
    stop.store(true);
    audio.join();

    // The loop may have stopped before the last sets were applied. This step collects what is
    // left; it may also find nothing, so its result is not checked.
    probe.ApplyPendingParameters();
    EXPECT_EQ(probe.Prototype().gain, static_cast<float>(kValues));
    EXPECT_EQ(probe.Prototype().mode, kValues);
}
} // namespace
