/*
 * Connects modulation sources to the gain parameter of an effect and checks the link from its
 * different ends: the holder that files the connections, the source that lists its readers and the
 * effect that tracks active holders. The fixture puts one source and one effect into a host, which
 * also resolves paths and keeps the errors that are reported. Tests add connections through the
 * holder, then remove them, take the source away, or save them to XML and load them into a second
 * effect. Values pushed straight into a holder state are covered as well, without a connection.
 */
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace
{
using vyr::ElementParamEnvelope;
using vyr::SignalConnection;
using vyr::test::ModulatedEffect;
using vyr::test::ModulatedIds;
using vyr::test::TableSource;

/** Makes a source on demand for "@" paths, as the engine does for MIDI controllers. */
class OnDemandHost : public vyr::test::ModulationHost
{
  public:
    // Relative paths such as "../LFO" get null here and still bind in the tests below, so they are
    // resolved by another route; this one answers just for "@" paths, and only when creation is
    // allowed.
    vyr::ControlSignalSource* FindControlSignalSource(const vyr::String& path, bool create) override
    {
        if (!create || !path.StartsWith("@"))
            return nullptr;
        // Counted before the source is built, so a test can tell how many were made.
        ++made;
        // The marker is cut off: "@MIDI CC 1" makes a source named "MIDI CC 1".
        return AddSource(new TableSource(path.Mid(1)));
    }
    int made = 0;
};

// Starts each test with a source, an effect and the effect's gain holder, but no connection
// between them. The raw pointers are borrowed from the host and the effect.
class SignalConnectionTest : public ::testing::Test
{
  protected:
    SignalConnectionTest()
    {
        lfo = host.AddSource(new TableSource("LFO"));
        effect = host.AddEffect(new ModulatedEffect("Effect"));
        holder = effect->Holder(ModulatedIds::Get().gain);
    }

    // The names in one list of the gain holder, asked through the effect and not through the
    // holder.
    std::vector<vyr::String> Names(std::uint32_t mode)
    {
        std::vector<vyr::String> names;
        effect->GetParameterConnections(ModulatedIds::Get().gain, names, mode);
        return names;
    }

    OnDemandHost host;
    TableSource* lfo = nullptr;
    ModulatedEffect* effect = nullptr;
    ElementParamEnvelope* holder = nullptr;
};
} // namespace

TEST_F(SignalConnectionTest, HolderIsAChildNamedAfterItsParameter)
{
    ASSERT_NE(holder, nullptr);
    // The name is ">" followed by the text that the current save format writes as the destination,
    // "MGain".
    EXPECT_EQ(holder->GetName().Get(), ">MGain");
    EXPECT_EQ(holder->GetTypeName().Get(), "ElementParamEnvelope");
    EXPECT_EQ(holder->GetParent(), effect);
    EXPECT_EQ(holder->GetValueKind(), ElementParamEnvelope::kKindFloat);
    EXPECT_EQ(holder->GetTargetParameterId(), ModulatedIds::Get().gain);
    EXPECT_FALSE(holder->IsActive());
}

TEST_F(SignalConnectionTest, ConnectionsAreFiledByModeAttachToTheirSourceAndActivateTheHolder)
{
    // The arguments used in these tests are the connection's name, the source path, the mode (0
    // Modulation, 1 Edition), the ratio, whether it is saved, and last whether it is inverted.
    SignalConnection* additive = holder->AddConnection("A", "../LFO", 0, 0.5f, true, false, "", true);
    SignalConnection* edition = holder->AddConnection("E", "../LFO", 1, 1.0f, false, false, "", false);

    EXPECT_EQ(Names(0), (std::vector<vyr::String>{"A"}));
    // The query does not need the exact mode number: 7 yields the connection filed under 1 and
    // leaves out the one filed under 0.
    EXPECT_EQ(Names(7), (std::vector<vyr::String>{"E"}));
    EXPECT_TRUE(holder->IsActive());
    EXPECT_EQ(effect->GetActiveModulationHolders(), (std::vector<ElementParamEnvelope*>{holder}));
    EXPECT_EQ(additive->GetSource(), lfo);
    EXPECT_EQ(lfo->GetModulationConnections(), (std::vector<SignalConnection*>{additive}));
    EXPECT_EQ(lfo->GetEditionConnections(), (std::vector<SignalConnection*>{edition}));
    // The combined list puts Modulation connections ahead of Edition ones.
    EXPECT_EQ(lfo->GetConnections(), (std::vector<SignalConnection*>{additive, edition}));
    EXPECT_TRUE(additive->IsInverted());
    EXPECT_FLOAT_EQ(additive->GetRatio(), 0.5f);
    EXPECT_EQ(holder->FindElement("A"), additive) << "connections are the holder's children";

    // Removing detaches from the source; the last Modulation connection deactivates and asks for a refresh.
    effect->ApplyPendingParameters();
    // Pending changes were applied just before, so the changed flag checked below comes from this
    // removal.
    effect->RemoveConnection(ModulatedIds::Get().gain, "A", true);
    // The Edition connection is still attached at this point, which shows that it does not keep a
    // holder active.
    EXPECT_FALSE(holder->IsActive());
    EXPECT_TRUE(effect->GetActiveModulationHolders().empty());
    EXPECT_TRUE(effect->AreParametersChanged());
    EXPECT_EQ(lfo->GetConnections(), (std::vector<SignalConnection*>{edition}));
}

TEST_F(SignalConnectionTest, AtSourcesAreMadeOnDemandAndMissingOnesAreReported)
{
    SignalConnection* made = holder->AddConnection("CC", "@MIDI CC 1", 0, 1.0f, true, false, "", false);
    EXPECT_EQ(host.made, 1);
    ASSERT_NE(made->GetSource(), nullptr);
    EXPECT_EQ(made->GetSource()->GetName().Get(), "MIDI CC 1");

    const std::size_t errorsBefore = host.GetKeptErrorCount();
    // A path that cannot be resolved still yields a connection; it has no source and stays in the
    // list until it is cleared out.
    SignalConnection* missing = holder->AddConnection("Lost", "../Nowhere", 0, 1.0f, true, false, "", false);
    EXPECT_EQ(missing->GetSource(), nullptr);
    EXPECT_EQ(host.GetKeptErrorCount(), errorsBefore + 1) << "an unbound path is reported";

    // Dangling means without a source, so "Lost" goes and the bound "CC" stays.
    holder->RemoveDanglingConnections();
    EXPECT_EQ(Names(0), (std::vector<vyr::String>{"CC"}));
}

TEST_F(SignalConnectionTest, ASourceThatGoesLeavesItsConnectionsUnboundAndInactive)
{
    SignalConnection* connection = holder->AddConnection("A", "../LFO", 0, 1.0f, true, false, "", false);
    host.RemoveControlSignalSource(lfo);
    // The connection outlives its source: it is unbound, not deleted, and can still be read here.
    EXPECT_EQ(connection->GetSource(), nullptr);
    EXPECT_FALSE(holder->IsActive());
    holder->RemoveDanglingConnections();
    // Looked up by name, so the pointer from above is not used after the removal.
    EXPECT_EQ(holder->FindElement("A"), nullptr);
}

TEST_F(SignalConnectionTest, RemovesSavedOrAllConnections)
{
    holder->AddConnection("Saved", "../LFO", 0, 1.0f, true, false, "", false);
    holder->AddConnection("Temporary", "../LFO", 0, 1.0f, false, false, "", false);
    // False limits the removal to connections added with the saved flag; true takes the temporary
    // ones too.
    holder->RemoveConnections(false);
    EXPECT_EQ(Names(0), (std::vector<vyr::String>{"Temporary"}));
    holder->RemoveConnections(true);
    EXPECT_TRUE(Names(0).empty());
    EXPECT_TRUE(lfo->GetConnections().empty());
}

TEST_F(SignalConnectionTest, PushedVoiceValuesCombineWithTheParameter)
{
    vyr::ElementParamEnvelopeState state(holder);
    holder->InitValue(state, *effect);
    // The base is the gain's own value, 2.0, taken from the effect.
    EXPECT_EQ(state.baseValue, 2.0f);

    // The two pushes differ in their first flag and are stored side by side: the second does not
    // replace the first.
    holder->SetValue(state, false, true, effect->GetLiveState(), 0.25f);
    holder->SetValue(state, true, true, effect->GetLiveState(), 0.5f);
    EXPECT_TRUE(effect->GetLiveState()->HasFlag(vyr::ElementState::kRefreshAll));
    vyr::RenderContext context;
    holder->Evaluate(context, 64, state, effect->GetLiveState());
    EXPECT_TRUE(state.hasValue);
    EXPECT_TRUE(state.constant);
    // 2.0 + 0.25 + 0.5. Nothing moves within the block, so the result is also reported as
    // constant.
    EXPECT_EQ(state.value, 2.75f);
}

TEST_F(SignalConnectionTest, SavedConnectionsLoadBackIntoTheirLists)
{
    SignalConnection* edition = holder->AddConnection("E", "../LFO", 1, -0.5f, true, false, "", true);
    // AddConnection takes no offset, so it is set as a parameter to have a value worth saving.
    edition->SetParameter(SignalConnection::GetOffsetId(), 0.25f);
    holder->AddConnection("M", "../LFO", 0, 0.75f, true, false, "", false);
    holder->AddConnection("Unsaved", "../LFO", 0, 1.0f, false, false, "", false);

    for (const bool legacy : {false, true})
    {
        SCOPED_TRACE(legacy ? "legacy" : "current");
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* root = document.NewElement("Root");
        document.InsertEndChild(root);
        vyr::ElementIOContext saving;
        saving.legacyFormat = legacy;
        holder->SaveState(root, saving);

        std::vector<const tinyxml2::XMLElement*> nodes;
        for (const auto* node = root->FirstChildElement(); node != nullptr; node = node->NextSiblingElement())
            nodes.push_back(node);
        // An assertion that stops the test, because the nodes are indexed right after it.
        ASSERT_EQ(nodes.size(), 2u) << "Modulation first, then Edition; unsaved ones stay out";
        EXPECT_STREQ(nodes[0]->Name(), "SignalConnection");
        EXPECT_STREQ(nodes[0]->Attribute("Mode"), "Modulation");
        EXPECT_STREQ(nodes[1]->Attribute("Mode"), "Edition");
        if (legacy)
        {
            // The legacy format writes the holder's name with its ">", the current one the same
            // text without it, under another attribute name.
            EXPECT_STREQ(nodes[0]->Attribute("ModulationDestination"), ">MGain");
            EXPECT_STREQ(nodes[0]->Attribute("ModulationSource"), "../LFO");
        }
        else
        {
            EXPECT_STREQ(nodes[0]->Attribute("Destination"), "MGain");
        }

        // Loading goes into a fresh effect, so its lists hold nothing but what came from the XML.
        auto* other = host.AddEffect(new ModulatedEffect("Other"));
        ElementParamEnvelope* target = other->Holder(ModulatedIds::Get().gain);
        vyr::ElementLoadContext loading;
        // The reader is told which format the nodes were written in, matching the flag used for
        // saving.
        const int format = legacy ? vyr::DocumentFormat::legacy : vyr::DocumentFormat::current;
        for (const auto* node : nodes)
            EXPECT_TRUE(target->LoadConnectionXml(node, loading, format));

        ASSERT_EQ(target->GetConnectionList(0).size(), 1u);
        ASSERT_EQ(target->GetConnectionList(1).size(), 1u);
        const SignalConnection* loaded = target->GetConnectionList(1)[0];
        EXPECT_EQ(loaded->GetName().Get(), "E");
        // The path is resolved again on loading and finds the same source, since both effects live
        // in one host.
        EXPECT_EQ(loaded->GetSource(), lfo);
        EXPECT_TRUE(loaded->IsInverted());
        EXPECT_FLOAT_EQ(loaded->GetRatio(), -0.5f);
        EXPECT_FLOAT_EQ(loaded->GetOffset(), 0.25f);
        EXPECT_FLOAT_EQ(target->GetConnectionList(0)[0]->GetRatio(), 0.75f);
        // Removed before the next format is tried, so each pass starts from the original effect
        // alone.
        host.RemoveOwnedChild(other);
    }
}

TEST_F(SignalConnectionTest, TheSourceFilterKeepsOnlyMatchingSources)
{
    auto* other = host.AddSource(new TableSource("Envelope"));
    holder->AddConnection("A", "../LFO", 0, 1.0f, true, false, "", false);
    holder->AddConnection("B", "../Envelope", 0, 1.0f, true, false, "", false);
    ASSERT_NE(other, nullptr);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("Root");
    document.InsertEndChild(root);
    vyr::ElementIOContext saving;
    // Part of a source name is enough: "Envel" matches "../Envelope" and drops the connection to
    // "../LFO".
    saving.connectionSourceFilter = "Envel";
    holder->SaveState(root, saving);
    ASSERT_NE(root->FirstChildElement(), nullptr);
    EXPECT_STREQ(root->FirstChildElement()->Attribute("Name"), "B");
    EXPECT_EQ(root->FirstChildElement()->NextSiblingElement(), nullptr);
}
