/*
 * Builds a small tree with fixed names and checks how elements turn into path text and how path
 * text or patterns turn back into elements. The fixture's constructor fills the tree and keeps
 * pointers to the elements the tests compare against, so each test starts from a fresh copy and
 * may add aliases of its own. Single lookups go through FindElement, which answers one element or
 * null, while CollectMatches gathers a list in an order the tests rely on. The two read some texts
 * differently, for instance "/" and "a//b", so an expectation for one can't be carried over to the
 * other.
 */
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::PlainElement;

/*  The engine's tree in miniature:
    "" (Engine)
      vyr (Synth)                          alias "Selected Part" -> "Part 1"
        Aux1 (AuxEffect)
        Part 0 (Part) / Program (Program) / Layer 0 (Layer) / Keygroup 0 (Keygroup) / Amp. Env
        Part 1 (Part) / Program (Program)  GlobalLFO1, alias "Selected Layers" -> "Layer*"
            Layer 0 (Layer): Keygroup 0, Keygroup 1 (Keygroup), each with "Amp. Env" and "Filter" (Filter)
            Layer 1 (Layer): Keygroup 0 (Keygroup) with "Amp. Env"
            Voice Env (Layer-free envelope, type "LayerEnvelope")
            a/b (a child whose name holds a slash), a (with child b) */
class ElementPaths : public ::testing::Test
{
  protected:
    ElementPaths()
    {
        synth = AddPlain(engine, "Synth", "vyr");
        synth->AddChildAlias("Selected Part", "Part 1");
        aux = AddPlain(*synth, "AuxEffect", "Aux1");
        // Repeats the names found under "Part 1", so a lookup that strays into the wrong part
        // finds an element instead of failing. Its envelope is left out of the envelopes list, and
        // comparisons with that list would show the stray.
        Element* otherPart = AddPlain(*synth, "Part", "Part 0");
        Element* otherProgram = AddPlain(*otherPart, "Program", "Program");
        Element* otherLayer = AddPlain(*otherProgram, "Layer", "Layer 0");
        AddPlain(*AddPlain(*otherLayer, "Keygroup", "Keygroup 0"), "Envelope", "Amp. Env");

        part = AddPlain(*synth, "Part", "Part 1");
        program = AddPlain(*part, "Program", "Program");
        program->AddChildAlias("Selected Layers", "Layer*");
        lfo = AddPlain(*program, "LFO", "GlobalLFO1");
        for (const char* layerName : {"Layer 0", "Layer 1"})
        {
            Element* layer = AddPlain(*program, "Layer", layerName);
            layers.push_back(layer);
            // The layer is already in the list here, so size 1 means "Layer 0", which gets two
            // keygroups, and "Layer 1" gets one. The envelopes therefore stand as: 0 and 1 from
            // Layer 0, 2 from Layer 1. The tests use these indices.
            const int keygroups = layers.size() == 1 ? 2 : 1;
            for (int index = 0; index < keygroups; ++index)
            {
                Element* keygroup = AddPlain(*layer, "Keygroup", String("Keygroup %1").Arg(index));
                envelopes.push_back(AddPlain(*keygroup, "Envelope", "Amp. Env"));
                AddPlain(*keygroup, "Filter", "Filter");
            }
        }
        // Its type begins with "Layer" but its name does not, so only matching by type can bring
        // it into the results for "Layer*".
        AddPlain(*program, "LayerEnvelope", "Voice Env");
        // The text "a/b" fits both this child's whole name and the child "b" of "a" below, so the
        // tests can tell which reading wins.
        slashed = AddPlain(*program, "T", "a/b");
        Element* a = AddPlain(*program, "T", "a");
        nested = AddPlain(*a, "T", "b");
    }

    // The empty name is what puts the leading slash on paths: "" joined with "vyr" gives "/vyr".
    PlainElement engine{"Engine", ""};
    Element* synth = nullptr;
    Element* aux = nullptr;
    Element* part = nullptr;
    Element* program = nullptr;
    Element* lfo = nullptr;
    std::vector<Element*> layers;
    std::vector<Element*> envelopes;
    Element* slashed = nullptr;
    Element* nested = nullptr;
};

TEST_F(ElementPaths, GetPathGivesAnAbsolutePathThatResolvesBack)
{
    EXPECT_EQ(program->GetPath(), String("/vyr/Part 1/Program"));
    EXPECT_EQ(engine.GetPath(), String(""));
    EXPECT_EQ(envelopes[2]->GetPath(), String("/vyr/Part 1/Program/Layer 1/Keygroup 0/Amp. Env"));
    // The search starts at the LFO, which is no ancestor of the envelopes, so it succeeds only if
    // the leading slash sends it back to the root.
    for (Element* element : envelopes)
        EXPECT_EQ(lfo->FindElement(element->GetPath()), element);

    PlainElement namedRoot("T", "top");
    Element* leaf = AddPlain(*AddPlain(namedRoot, "T", "mid"), "T", "leaf");
    EXPECT_EQ(leaf->GetPath(), String("top/mid/leaf"));
}

TEST_F(ElementPaths, GetPathFromRootLeavesTheRootsNameOutAndResolvesBackFromTheRoot)
{
    // The root answers "/" here but an empty text from GetPath.
    EXPECT_EQ(engine.GetPathFromRoot(), String("/"));
    EXPECT_EQ(program->GetPathFromRoot(), String("/vyr/Part 1/Program"));
    for (Element* element : envelopes)
        EXPECT_EQ(engine.FindElement(element->GetPathFromRoot()), element);

    PlainElement namedRoot("T", "top");
    Element* leaf = AddPlain(*AddPlain(namedRoot, "T", "mid"), "T", "leaf");
    EXPECT_EQ(leaf->GetPathFromRoot(), String("/mid/leaf"));
    EXPECT_EQ(namedRoot.FindElement(leaf->GetPathFromRoot()), leaf);
}

TEST_F(ElementPaths, FindElementResolvesEveryPathForm)
{
    Element* keygroup0 = layers[0]->FindElement("Keygroup 0");
    ASSERT_NE(keygroup0, nullptr);
    struct Case
    {
        Element* from;
        String path;
        Element* expected;
    };
    // "$Type" climbs to the nearest element of that type and begins with the starting element
    // itself: "$Keygroup" from a keygroup stays there. A bare ".." finds nothing, while "../"
    // gives the parent. A doubled slash counts as one, so "a//b" reaches the nested child, whereas
    // "a/b" prefers the child with that whole name. "Aux%1" resolves only once Arg(1) has made it
    // "Aux1".
    const std::vector<Case> cases = {
        {envelopes[0], "/vyr/Selected Part/Program", program},
        {&engine, "/vyr/Selected Part/Program", program},
        {keygroup0, "$Keygroup/Amp. Env", envelopes[0]},
        {keygroup0, "$Program/GlobalLFO1", lfo},
        {keygroup0, "$Program", program},
        {envelopes[0], "$Keygroup", keygroup0},
        {keygroup0, "$Part/Program/Layer 1", layers[1]},
        {keygroup0, "$Nowhere/Program", nullptr},
        {keygroup0, "$Nowhere", nullptr},
        {layers[0], "..", nullptr},
        {layers[0], ".", nullptr},
        {layers[0], "../", program},
        {layers[0], "../.", program},
        {keygroup0, "../../GlobalLFO1", lfo},
        {program, "../../Aux%1", nullptr},
        {program, String("../../Aux%1").Arg(1), aux},
        {program, "Layer 0//Keygroup 1", layers[0]->FindElement("Keygroup 1")},
        {program, "Layer 0/Keygroup 1/", layers[0]->FindElement("Keygroup 1")},
        {program, "a/b", slashed},
        {program, "a//b", nested},
        {program, "a/./b", nested},
        {program, "Layer 7/Keygroup 0", nullptr},
        {&engine, "../vyr", nullptr},
        {&engine, "/", &engine},
        {synth, "Selected Part", part},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->FindElement(c.path), c.expected)
            << c.from->GetPath().CStr() << " -> " << c.path.CStr();
}

TEST_F(ElementPaths, AliasChainsResolveToTheirEndAndCyclesStop)
{
    synth->AddChildAlias("Current", "Selected Part");
    EXPECT_EQ(synth->FindElement("Current"), part);
    String text("Current");
    // The text is rewritten in place to the end of the chain, from "Current" over "Selected Part"
    // to "Part 1". The answer tells whether it was an alias at all.
    EXPECT_TRUE(synth->ResolveChildAlias(text));
    EXPECT_EQ(text, String("Part 1"));
    String plain("Part 0");
    EXPECT_FALSE(synth->ResolveChildAlias(plain));

    // Neither name belongs to a child, so following the aliases would circle for ever unless the
    // lookup gives up. Both kinds of lookup have to end with nothing.
    synth->AddChildAlias("Ping", "Pong");
    synth->AddChildAlias("Pong", "Ping");
    EXPECT_EQ(synth->FindElement("Ping"), nullptr);
    std::vector<Element*> matches;
    synth->CollectMatches("Ping", matches);
    EXPECT_TRUE(matches.empty());
}

std::vector<Element*> Collect(Element& from, const char* pattern)
{
    std::vector<Element*> matches;
    from.CollectMatches(pattern, matches);
    return matches;
}

TEST_F(ElementPaths, CollectMatchesByTypeByNameAndThroughTheTree)
{
    EXPECT_EQ(Collect(*program, "Layer*"),
              (std::vector<Element*>{layers[0], layers[1], program->FindElement("Voice Env")}));
    EXPECT_EQ(Collect(*program, "Selected Layers"), Collect(*program, "Layer*"));
    // The pattern needs a space and one more character, which the type "LayerEnvelope" lacks, so
    // the voice envelope drops out.
    EXPECT_EQ(Collect(*program, "Layer ?"), (std::vector<Element*>{layers[0], layers[1]}));
    EXPECT_EQ(Collect(*program, "Layer [1]"), (std::vector<Element*>{layers[1]}));
    EXPECT_EQ(Collect(*program, "GlobalLFO1"), (std::vector<Element*>{lfo}));

    EXPECT_EQ(Collect(*lfo, "/vyr/Selected Part/Program/Layer ?/Keygroup*/Amp. Env"), envelopes);
    // Both layers have a "Keygroup 0", giving envelopes 0 and 2; envelope 1 sits under "Keygroup
    // 1".
    EXPECT_EQ(Collect(*program, "Layer ?/Keygroup 0/Amp. Env"),
              (std::vector<Element*>{envelopes[0], envelopes[2]}));
    EXPECT_EQ(Collect(*layers[0], "../GlobalLFO1"), (std::vector<Element*>{lfo}));
    EXPECT_EQ(Collect(*layers[0], "../Layer 1/"), (std::vector<Element*>{layers[1]}));
    EXPECT_EQ(Collect(*layers[0], "../Layer*/"),
              (std::vector<Element*>{layers[0], layers[1], program->FindElement("Voice Env")}));
    // "a//b" hands "/b" to "a", which starts again from the root.
    EXPECT_TRUE(Collect(*program, "a//b").empty());
    EXPECT_EQ(Collect(*program, "a//vyr"), (std::vector<Element*>{synth}));
    EXPECT_TRUE(Collect(engine, "../vyr").empty());
    EXPECT_TRUE(Collect(*program, "./GlobalLFO1").empty()) << "\".\" is looked up as a name";
    EXPECT_TRUE(Collect(*program, "/").empty());

    // The list is appended to, and an element reached twice appears twice.
    std::vector<Element*> matches{aux};
    // Both layers match and each steps back up to the program, so the LFO is added twice behind
    // the element already in the list.
    program->CollectMatches("Layer ?/../GlobalLFO1", matches);
    EXPECT_EQ(matches, (std::vector<Element*>{aux, lfo, lfo}));
}
} // namespace
