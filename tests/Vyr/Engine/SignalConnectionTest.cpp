/*
 * Tests how signal connections tie a source element to a parameter through that parameter's
 * modulation holder. The fixture builds a target with one "LFO" child and takes the holder of the
 * bypass parameter. Most tests add connections on the holder, then read the effect back through
 * the holder and the target. The last one makes no connection and pushes values straight into an
 * envelope state.
 */
#include "EngineTestSupport.h"

#include "Vyr/Engine/ElementParamEnvelope.h"
#include "Vyr/Engine/ElementParamEnvelopeState.h"
#include "Vyr/Engine/SignalConnection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::ElementParamEnvelope;
using vyr::SignalConnection;
using vyr::test::RecordingElement;

class SignalConnectionTest : public ::testing::Test
{
  protected:
    SignalConnectionTest()
    {
        // Connections name their source by string, so this child has to be in place before a test
        // adds one with "LFO".
        target.AdoptChild(new RecordingElement("LFO"));
        holder = target.GetParameterModulation(vyr::Element::GetBypassId());
    }

    std::vector<vyr::String> Names(std::uint32_t mode)
    {
        std::vector<vyr::String> names;
        target.GetParameterConnections(vyr::Element::GetBypassId(), names, mode);
        return names;
    }

    // Members are initialised in declaration order, so the test parameters are registered before
    // target is constructed.
    vyr::ParameterId levelId = vyr::test::RegisterEngineTestParameters();
    RecordingElement target{"Target"};
    // Not owned here: the holder is a child of target.
    ElementParamEnvelope* holder = nullptr;
};
} // namespace

TEST_F(SignalConnectionTest, HolderIsAChildNamedAfterItsParameter)
{
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetName().Get(), ">Bypass");
    EXPECT_EQ(holder->GetTypeName().Get(), "ElementParamEnvelope");
    EXPECT_EQ(holder->GetParent(), &target);
    EXPECT_EQ(holder->GetValueKind(), ElementParamEnvelope::kKindBool);
    EXPECT_EQ(holder->GetTargetParameterId(), vyr::Element::GetBypassId());
    EXPECT_FALSE(holder->IsActive());
    EXPECT_EQ(target.GetParameterModulation(levelId), nullptr) << "Level is not modulatable";
}

TEST_F(SignalConnectionTest, ConnectionsAreFiledByModeAndMakeTheHolderActive)
{
    SignalConnection* additive = holder->AddConnection("A", "LFO", 0, 0.5f, true, false, "", true);
    SignalConnection* scaling = holder->AddConnection("M", "LFO", 1, 1.0f, false, false, "", false);

    EXPECT_EQ(Names(0), (std::vector<vyr::String>{"A"}));
    // The query mode is neither a mask nor an exact match: 7 returns "M", made with mode 1, and
    // leaves out the additive "A".
    EXPECT_EQ(Names(7), (std::vector<vyr::String>{"M"}));
    EXPECT_TRUE(holder->IsActive());
    EXPECT_EQ(target.GetActiveModulationHolders(), (std::vector<ElementParamEnvelope*>{holder}));

    EXPECT_EQ(additive->GetConnectionMode(), 0u);
    EXPECT_EQ(scaling->GetConnectionMode(), 1u);
    EXPECT_TRUE(additive->IsInverted());
    EXPECT_TRUE(additive->IsSaved());
    EXPECT_EQ(additive->GetSource(), target.FindOwnedChildByName("LFO").get());
    EXPECT_EQ(additive->GetDestination(), holder);
    EXPECT_EQ(holder->FindElement("A"), additive) << "connections are the holder's children";
}

TEST_F(SignalConnectionTest, RemovingTheLastAdditiveConnectionDeactivatesAndAsksForAFullRefresh)
{
    holder->AddConnection("A", "LFO", 0, 0.5f, true, false, "", false);
    // Clears pending changes first, so that the flag checked after the removal can only come from
    // the removal.
    target.ApplyPendingParameters();
    ASSERT_FALSE(target.AreParametersChanged());

    target.RemoveConnection(vyr::Element::GetBypassId(), "A", true);
    EXPECT_FALSE(holder->IsActive());
    EXPECT_TRUE(target.GetActiveModulationHolders().empty());
    EXPECT_TRUE(target.AreParametersChanged()) << "the unmodulated value must return to the states";
    EXPECT_EQ(holder->FindElement("A"), nullptr);
}

TEST_F(SignalConnectionTest, RemovesSavedOrDanglingConnections)
{
    // The fifth argument marks a connection as saved. RemoveConnections(false) drops the saved
    // ones and leaves "Temporary", which then takes RemoveConnections(true) to go.
    holder->AddConnection("Saved", "LFO", 0, 1.0f, true, false, "", false);
    holder->AddConnection("Temporary", "LFO", 0, 1.0f, false, false, "", false);
    holder->AddConnection("Dangling", "Missing", 1, 1.0f, false, false, "", false);

    holder->RemoveDanglingConnections();
    EXPECT_TRUE(Names(1).empty());
    holder->RemoveConnections(false);
    EXPECT_EQ(Names(0), (std::vector<vyr::String>{"Temporary"}));
    holder->RemoveConnections(true);
    EXPECT_TRUE(Names(0).empty());
    EXPECT_FALSE(holder->IsActive());
}

TEST_F(SignalConnectionTest, PushedVoiceValuesCombineWithTheParameter)
{
    vyr::ElementParamEnvelopeState state(holder);
    holder->InitValue(state, target);
    EXPECT_EQ(state.baseValue, 0.0f);

    // The two pushes differ in their second argument, yet both count: 0 + 0.25 + 0.5 = 0.75. The
    // result is not rounded to 0 or 1, although the holder's kind is bool.
    holder->SetValue(state, false, true, target.GetLiveState(), 0.25f);
    holder->SetValue(state, true, true, target.GetLiveState(), 0.5f);
    EXPECT_TRUE(target.GetLiveState()->HasFlag(vyr::ElementState::kRefreshAll));
    vyr::RenderContext context;
    holder->Evaluate(context, 64, state, target.GetLiveState());
    EXPECT_TRUE(state.hasValue);
    EXPECT_TRUE(state.constant);
    EXPECT_EQ(state.value, 0.75f);
}
