// The element base's share of saving and loading modulation: where connections and mappers go in the node
// (the connections and mappers write and read their own nodes), which parameters take them back, and the
// clean-up of connections that found no source once the tree is finished.
#include "Vyr/Engine/Elements/ElementTestSupport.h"
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::ParseText;
using test::SaveToText;
using test::TableSource;
using test::XmlProbe;
using test::XmlProbeIds;

// Lists child elements only, in document order; text and comments between them are skipped. The
// node must not be null, and one without child elements gives an empty list.
std::vector<std::string> ChildTags(const tinyxml2::XMLElement* node)
{
    std::vector<std::string> tags;
    for (const auto* child = node->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        tags.push_back(child->Name());
    return tags;
}

// Reads the holder's list for mode 0 and then the one for mode 1, so the result is grouped by
// mode. A parameter without a holder gives an empty list, the same as one without connections.
std::vector<std::string> ConnectionNames(const XmlProbe& probe, ParameterId id)
{
    std::vector<std::string> names;
    if (const ElementParamEnvelope* holder = probe.GetParameterModulation(id))
    {
        for (const std::uint32_t mode : {0u, 1u})
            for (const SignalConnection* connection : holder->GetConnectionList(mode))
                names.push_back(connection->GetName().Get().ToStdString());
    }
    return names;
}

/** A host with a source "LFO" and a probe beside it, whose connections reach the source as "../LFO". */
struct Modulated
{
    // The host is created by its member initializer before this body runs, so the source and the
    // probe can be added at once.
    Modulated()
    {
        host->AddSource(new TableSource("LFO"));
        probe = host->AddEffect(new XmlProbe("Probe"));
    }
    // The parameter must have a holder, as the result of the lookup is used unchecked. By default
    // the connection counts as saved and finds its source.
    SignalConnection* Connect(ParameterId id, const char* name, bool saved = true,
                              const char* source = "../LFO")
    {
        return probe->GetParameterModulation(id)->AddConnection(name, source, 0, 0.5f, saved, false, "",
                                                                false);
    }

    // Shared, so that a test can also insert the host under another parent while this struct keeps
    // it alive.
    std::shared_ptr<test::ModulationHost> host = std::make_shared<test::ModulationHost>();
    XmlProbe* probe = nullptr;
};

TEST(ElementXmlModulation, SavedConnectionsGoUnderConnectionsInParameterOrder)
{
    const XmlProbeIds& ids = XmlProbeIds::Get();
    Modulated tree;
    // Pitch is connected before level, yet "Level" is expected first in the saved node: the order
    // follows the parameters and not the time of connecting.
    tree.Connect(ids.pitch, "to pitch");
    tree.Connect(ids.level, "to level");
    tree.Connect(ids.rate, "unsaved", false);
    // Gives the node a second section, so that the place of the connections relative to the
    // properties can be checked.
    tree.probe->SetProperty("p", ElementProperty(String("1"), true));

    ElementIOContext context;
    auto document = ParseText(SaveToText(*tree.probe, context));
    const tinyxml2::XMLElement* node = document->FirstChildElement();
    EXPECT_EQ(ChildTags(node), (std::vector<std::string>{"Connections", "Properties"}));
    // The unsaved connection on rate leaves no trace, so two of the three connections are found
    // here.
    const tinyxml2::XMLElement* connections = node->FirstChildElement("Connections");
    EXPECT_EQ(ChildTags(connections), (std::vector<std::string>{"SignalConnection", "SignalConnection"}));
    EXPECT_STREQ(connections->FirstChildElement()->Attribute("Destination"), "Level");
    EXPECT_STREQ(connections->LastChildElement()->Attribute("Destination"), "Pitch");

    // The legacy format has no wrapper and drops the connections of "Pitch".
    context.legacyFormat = true;
    document = ParseText(SaveToText(*tree.probe, context));
    // The assignment above replaced the parsed document, and the nodes taken from the old one went
    // with it, so the root has to be fetched again.
    node = document->FirstChildElement();
    EXPECT_EQ(ChildTags(node), (std::vector<std::string>{"SignalConnection", "Properties"}));
    // The legacy format has its own attribute name and puts ">" in front of the parameter's name.
    EXPECT_STREQ(node->FirstChildElement()->Attribute("ModulationDestination"), ">Level");

    // Only unsaved connections: no wrapper at all.
    Modulated unsaved;
    unsaved.Connect(ids.level, "unsaved", false);
    ElementIOContext current;
    // The parsed document is a temporary that lasts until the end of this statement; ChildTags
    // copies the tags before it goes.
    EXPECT_EQ(ChildTags(ParseText(SaveToText(*unsaved.probe, current))->FirstChildElement()),
              std::vector<std::string>{});
}

TEST(ElementXmlModulation, ConnectionsLoadIntoTheParametersTheyNameAndReplaceOnlySavedOnes)
{
    const XmlProbeIds& ids = XmlProbeIds::Get();
    struct Case
    {
        const char* text;
        int format;
    };
    // Each text has two connections that must arrive, L and P, among others that must not. The
    // first names an unknown parameter, two that take no connection, and none at all. The second
    // shows that a legacy destination is accepted with or without ">", and that a Connections
    // wrapper, which belongs to the current format, is not read there.
    const Case cases[] = {
        {R"(<XmlProbe Name="Probe"><Connections>)"
         R"(<SignalConnection Name="L" Destination="Level" Source="../LFO"/>)"
         R"(<SignalConnection Name="P" Destination="Pitch" Source="../LFO"/>)"
         R"(<SignalConnection Name="x" Destination="Nope" Source="../LFO"/>)"
         R"(<SignalConnection Name="x" Destination="Held" Source="../LFO"/>)"
         R"(<SignalConnection Name="x" Destination="Title" Source="../LFO"/>)"
         R"(<SignalConnection Name="x" Source="../LFO"/>)"
         R"(</Connections></XmlProbe>)",
         DocumentFormat::current},
        {R"(<XmlProbe Name="Probe">)"
         R"(<SignalConnection Name="L" ModulationDestination=">Level" ModulationSource="../LFO"/>)"
         R"(<SignalConnection Name="P" ModulationDestination="Pitch" ModulationSource="../LFO"/>)"
         R"(<SignalConnection Name="x" ModulationDestination=">Nope" ModulationSource="../LFO"/>)"
         R"(<Connections><SignalConnection Name="x" Destination="Rate" Source="../LFO"/></Connections>)"
         R"(</XmlProbe>)",
         DocumentFormat::legacy},
    };
    for (const Case& c : cases)
    {
        Modulated tree;
        // One saved and one unsaved connection on the same parameter: the load must replace the
        // first and leave the second.
        tree.Connect(ids.level, "old saved");
        tree.Connect(ids.level, "made by the class", false);
        const auto document = ParseText(c.text);
        // The load still reports success although some connections lead nowhere: a bad destination
        // costs that connection and not the whole document.
        ASSERT_TRUE(
            tree.probe->LoadStateAndFinish(document->FirstChildElement(), ElementLoadContext(), c.format));
        // The unsaved connection kept its place and the loaded one was added behind it.
        EXPECT_EQ(ConnectionNames(*tree.probe, ids.level),
                  (std::vector<std::string>{"made by the class", "L"}))
            << c.text;
        EXPECT_EQ(ConnectionNames(*tree.probe, ids.pitch), std::vector<std::string>{"P"}) << c.text;
        // In the legacy case this is what shows that the wrapper was passed over, since the
        // connection inside it names Rate.
        EXPECT_TRUE(ConnectionNames(*tree.probe, ids.rate).empty()) << c.text;
        EXPECT_TRUE(ConnectionNames(*tree.probe, ids.held).empty()) << c.text;
    }

    // A load that leaves connections alone keeps the saved ones too.
    Modulated tree;
    // The text would bring L and P. With connections switched off, nothing is added and nothing is
    // taken away.
    tree.Connect(ids.level, "old saved");
    ElementLoadContext withoutConnections;
    withoutConnections.loadConnections = false;
    const auto document = ParseText(cases[0].text);
    ASSERT_TRUE(
        tree.probe->LoadState(document->FirstChildElement(), withoutConnections, DocumentFormat::current));
    EXPECT_EQ(ConnectionNames(*tree.probe, ids.level), std::vector<std::string>{"old saved"});
}

TEST(ElementXmlModulation, MappersGoUnderMappersAndLoadBackInOrder)
{
    XmlProbe probe("Probe");
    probe.SetParameter(XmlProbeIds::Get().outside, 0.5f);
    auto* first = new ControlSignalMapper("Curve");
    // A value to follow through saving and loading; it is read back from the loaded mapper below.
    first->SetParameter(ControlSignalMapper::GetMaxId(), 0.5f);
    probe.AddMapper(first);
    probe.AddMapper(new ControlSignalMapper("Steps"));

    ElementIOContext context;
    const std::string text = SaveToText(probe, context);
    const auto document = ParseText(text);
    EXPECT_EQ(ChildTags(document->FirstChildElement()), std::vector<std::string>{"Mappers"});
    EXPECT_EQ(ChildTags(document->FirstChildElement()->FirstChildElement()),
              (std::vector<std::string>{"ControlSignalMapper", "ControlSignalMapper"}));

    XmlProbe loaded("Other");
    // Present before the load, so the test can tell replacing the mappers from adding to them.
    loaded.AddMapper(new ControlSignalMapper("Stale"));
    ASSERT_TRUE(
        loaded.LoadState(document->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    // An element without extras gives null here, and the loop below would read through it.
    ASSERT_NE(loaded.GetExtrasIfAny(), nullptr);
    std::vector<std::string> names;
    for (const ElementExtras::MapperEntry& entry : loaded.GetExtrasIfAny()->mappers)
        names.push_back(entry.element->GetName().Get().ToStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Curve", "Steps"}));
    // A mapper is an owned child as well as an entry in the list, so a replaced one has to leave
    // both.
    EXPECT_EQ(loaded.FindOwnedChildByName("Stale"), nullptr);
    ASSERT_NE(loaded.FindMapper("Curve"), nullptr);
    EXPECT_FLOAT_EQ(loaded.FindMapper("Curve")->GetMax(), 0.5f);
    // Saving the loaded element must give the same text again, which also covers whatever the
    // checks above do not look at.
    EXPECT_EQ(SaveToText(loaded, context), text);

    // Legacy documents hold mappers as direct children; an unnamed one is named for its owner.
    context.legacyFormat = true;
    const auto legacy = ParseText(R"(<XmlProbe Name="Probe"><ControlSignalMapper/></XmlProbe>)");
    // The format is an argument of the load, while the context set above governs the saving
    // further down. Both have to name the legacy format.
    ASSERT_TRUE(loaded.LoadState(legacy->FirstChildElement(), ElementLoadContext(), DocumentFormat::legacy));
    // The two mappers of the previous load are replaced here too, so one remains.
    ASSERT_EQ(loaded.GetExtrasIfAny()->mappers.size(), 1u);
    const ControlSignalMapper* unnamed = loaded.GetExtrasIfAny()->mappers.front().mapper;
    EXPECT_EQ(unnamed->GetName().Get().ToStdString(), "Mapper 0");
    // Saved in the legacy format, the mapper is again a direct child with no Mappers node around
    // it.
    EXPECT_EQ(ChildTags(ParseText(SaveToText(loaded, context))->FirstChildElement()),
              std::vector<std::string>{"ControlSignalMapper"});
}

TEST(ElementXmlModulation, InsideAnEngineConnectionsWithoutASourceAreDroppedWhenTheLoadFinishes)
{
    const XmlProbeIds& ids = XmlProbeIds::Get();
    // Runs before the first Engine is built in the loop below.
    test::RegisterEngineTestParameters();
    for (const bool insideEngine : {true, false})
    {
        Engine engine;
        // Engine and root are declared before the tree and so outlive it. The tree drops its
        // reference to the host first, and the parent that took the host in releases it
        // afterwards.
        test::PlainElement root("Plain", "Root");
        Modulated tree;
        if (insideEngine)
            engine.InsertOwnedChild(tree.host);
        else
            root.InsertOwnedChild(tree.host);
        tree.Connect(ids.level, "found");
        // The host has no source of this name at any point, so this connection stays without one.
        tree.Connect(ids.level, "lost", true, "../Missing");
        // A source that comes later in the document is found once the tree is complete.
        tree.Connect(ids.pitch, "late", true, "../Late");
        // Added after the connection that names it, as happens when a document lists the source
        // further down. Dropping unresolved connections before this point would lose "late".
        tree.host->AddSource(new TableSource("Late"));

        // Called directly, without parsing a document: the connections made above are in the state
        // a load would leave them in before it finishes.
        tree.host->PostLoad();
        EXPECT_EQ(ConnectionNames(*tree.probe, ids.pitch), std::vector<std::string>{"late"}) << insideEngine;
        // The clean-up depends on the place in the tree. Under an engine the connection without a
        // source goes; under a plain root both stay.
        EXPECT_EQ(ConnectionNames(*tree.probe, ids.level), insideEngine
                                                               ? std::vector<std::string>{"found"}
                                                               : (std::vector<std::string>{"found", "lost"}));
    }
}
} // namespace
} // namespace vyr
