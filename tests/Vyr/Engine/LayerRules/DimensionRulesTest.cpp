// The layer rules inside a program: every rule type switching the program's layers, read from the document
// (current and older forms, with the fallbacks of missing attributes), the counters that advance at each
// note-on, the legato routing with its transition and release layers, trees whose types and rules disagree,
// and routing on the audio thread without heap memory.
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vyr::test::parts
{
namespace
{
constexpr std::uint32_t kBlock = 256;
const std::int64_t kRate = static_cast<std::int64_t>(synth::SynthRig::kSampleRate);

/** A synth with one part whose program holds layers "A", "B", "C" and "D" and a layer-rule processor read
    from a document. */
struct ProgramRulesRig
{
    explicit ProgramRulesRig(const std::string& tree, int version = DocumentFormat::current)
    {
        synth = Make<Synth>();
        program = Make<Program>();
        for (const char* name : {"A", "B", "C", "D"})
        {
            auto* layer = new TestLayer(String(name));
            program->AddLayer(layer);
            layers[name] = layer;
        }
        auto* part = new Part(0, 0, true);
        part->SetProgram(program.get());
        synth->AddPart(part);
        rig = std::make_unique<PartsRig>(synth);

        rule = new Dimension();
        rule->GetRoot().SeedRandom(1, 2);
        const auto document = ParseText(tree);
        loaded = rule->LoadState(document->FirstChildElement(), ElementLoadContext(), version);
        program->AddEventProcessor(rule);
        rule->PostLoad();
        rig->Block({}, kBlock);
    }

    /** Events at absolute sample times (from now) cut into blocks of kBlock, with one empty block after. */
    static std::vector<std::vector<Event>> Blocks(const std::vector<Event>& timeline)
    {
        std::vector<std::vector<Event>> blocks;
        std::int64_t start = 0;
        std::size_t next = 0;
        while (next < timeline.size())
        {
            auto& block = blocks.emplace_back();
            for (; next < timeline.size() && timeline[next].time < start + static_cast<std::int64_t>(kBlock); ++next)
            {
                block.push_back(timeline[next]);
                block.back().time -= start;
            }
            start += kBlock;
        }
        blocks.emplace_back();
        return blocks;
    }

    void Play(const std::vector<std::vector<Event>>& blocks)
    {
        for (const auto& block : blocks)
            rig->Block(block, kBlock);
    }

    void Play(const std::vector<Event>& timeline) { Play(Blocks(timeline)); }

    /** The notes a layer played: note-ons while it was switched on, note-offs of keys it held (-1 - key), as
        a layer does with the activation events that name it. */
    std::vector<int> Heard(const char* name) const
    {
        TestLayer* layer = layers.at(name);
        bool on = true;
        std::vector<int> held;
        std::vector<int> keys;
        for (const Event& event : layer->events)
        {
            if (event.type == EventType::LayerActivation && event.layerActivation.layer == layer)
                on = event.data1 != 0;
            else if (event.IsNoteOn() && on)
            {
                keys.push_back(event.data1);
                held.push_back(event.data1);
            }
            else if (event.IsNoteOff())
                if (auto found = std::find(held.begin(), held.end(), event.data1); found != held.end())
                {
                    keys.push_back(-1 - event.data1);
                    held.erase(found);
                }
        }
        return keys;
    }

    std::shared_ptr<Synth> synth;
    std::shared_ptr<Program> program;
    std::map<std::string, TestLayer*> layers;
    std::unique_ptr<PartsRig> rig;
    Dimension* rule = nullptr;
    bool loaded = false;
};

/** A root of `type` with one child per entry: its rule attributes and its target layer. */
std::string Tree(int type, const std::vector<std::pair<std::string, std::string>>& children,
                 const std::string& rootAttributes = "")
{
    std::string text = "<Dimension><DimensionNode Type=\"" + std::to_string(type) + "\" " + rootAttributes + "><Children>";
    for (const auto& [attributes, target] : children)
        text += "<DimensionNode " + attributes + "><Targets><Target Name=\"" + target + "\"/></Targets></DimensionNode>";
    return text + "</Children></DimensionNode></Dimension>";
}

Event On(int key, std::int64_t time, int velocity = 100)
{
    return Note(true, key, velocity, 0, 0, time);
}
Event Off(int key, std::int64_t time)
{
    return Note(false, key, 0, 0, 0, time);
}
Event At(Event event, std::int64_t time)
{
    event.time = time;
    return event;
}
Event Bend(int value, std::int64_t time)
{
    const int raw = value + 8192;
    return Event(time, 224, 0, 0, raw & 0x7F, raw >> 7);
}

/** A note-on and its note-off `length` samples later. */
std::vector<Event> Tap(int key, std::int64_t time, std::int64_t length = 100)
{
    return {On(key, time), Off(key, time + length)};
}

std::vector<Event> Join(std::initializer_list<std::vector<Event>> parts)
{
    std::vector<Event> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    std::stable_sort(all.begin(), all.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    return all;
}

struct RoutingCase
{
    const char* name;
    std::string tree;
    std::vector<Event> timeline;
    std::map<std::string, std::vector<int>> heard;
};

TEST(DimensionRouting, EachRuleSwitchesTheProgramsLayersAsItsEventsSay)
{
    const std::int64_t gap = kRate / 2; // far beyond the key-switch chord window
    const std::int64_t tenth = kRate / 10;
    const std::vector<RoutingCase> cases{
        {"KeySwitch: the lowest key first, switch notes removed",
         Tree(2, {{"Key=\"25\"", "B"}, {"Key=\"24\"", "A"}}),
         Join({Tap(60, 0), Tap(25, gap), Tap(61, gap + 10), Tap(24, 2 * gap), Tap(62, 2 * gap + 10)}),
         {{"A", {60, -61, 62, -63}}, {"B", {61, -62}}}},
        {"KeySwitch: a chord of switches selects both",
         Tree(2, {{"Key=\"24\"", "A"}, {"Key=\"25\"", "B"}}),
         Join({Tap(25, gap), Tap(24, gap + kRate / 100), Tap(60, gap + kRate / 50)}),
         {{"A", {60, -61}}, {"B", {60, -61}}}},
        {"MidiCCMaster: controller 1 moves to the upper range",
         Tree(1, {{"Min=\"0\" Max=\"63\"", "A"}, {"Min=\"64\" Max=\"127\"", "B"}}, "CC=\"1\""),
         Join({Tap(60, 0), {At(Controller(1, 64), 200)}, Tap(61, 300)}),
         {{"A", {60, -61}}, {"B", {61, -62}}}},
        {"MidiCCMaster: controller 11 starts on the range holding 127",
         Tree(1, {{"Min=\"0\" Max=\"63\"", "A"}, {"Min=\"64\" Max=\"127\"", "B"}}, "CC=\"11\""),
         Tap(60, 0), {{"A", {}}, {"B", {60, -61}}}},
        {"PitchBend: the bend's value picks the range",
         Tree(3, {{"Min=\"-8192\" Max=\"-1\"", "A"}, {"Min=\"0\" Max=\"8191\"", "B"}}),
         Join({Tap(60, 0), {Bend(-100, 200)}, Tap(61, 300), {Bend(0, 500)}, Tap(62, 600)}),
         {{"A", {61, -62}}, {"B", {60, -61, 62, -63}}}},
        {"Cycle: each note-on moves the selection on, after itself",
         Tree(7, {{"", "A"}, {"", "B"}, {"", "C"}}),
         Join({Tap(60, 0), Tap(61, 200), Tap(62, 400), Tap(63, 600), Tap(64, 800)}),
         {{"A", {60, -61, 61, -62, 64, -65}}, {"B", {62, -63}}, {"C", {63, -64}}}},
        {"Speed: a tenth of a second between note-ons picks the fast child; the first note-on picks nothing",
         Tree(5, {{"Min=\"0\" Max=\"20\"", "A"}, {"Min=\"20\" Max=\"100\"", "B"}}),
         Join({Tap(60, 0), Tap(61, tenth), Tap(62, 2 * tenth), Tap(63, 2 * tenth + 2 * kRate), Tap(64, 3 * kRate)}),
         {{"A", {62, -63, 63, -64}}, {"B", {60, -61, 61, -62, 64, -65}}}},
        {"NoteDuration: a short note selects its child for good",
         Tree(6, {{"Min=\"0\" Max=\"10\"", "A"}, {"Min=\"50\" Max=\"100\"", "B"}}),
         Join({Tap(60, 0, kRate / 20), Tap(61, kRate / 5), Tap(62, kRate / 2, kRate), Tap(63, 2 * kRate)}),
         {{"A", {62, -63, 63, -64}}, {"B", {60, -61, 61, -62, 62, -63, 63, -64}}}},
        {"Legato: sustain, transition, nothing for the replaced key, release",
         Tree(9, {{"Level=\"0\"", "A"}, {"Level=\"2\"", "B"}, {"Level=\"-200\"", "C"}}),
         Join({{On(60, 0)}, {On(62, 200)}, {Off(60, 400)}, {Off(62, 600)}}),
         {{"A", {60, -61}}, {"B", {62, -63}}, {"C", {62, -63}}}},
        {"Legato: back to the held key through the transition of the interval",
         Tree(9, {{"Level=\"0\"", "A"}, {"Level=\"2\"", "B"}, {"Level=\"-2\"", "D"}}),
         Join({{On(60, 0)}, {On(62, 200)}, {Off(62, 400)}, {Off(60, 600)}}),
         {{"A", {60, -61}}, {"B", {62, -63}}, {"D", {60, -61}}}},
        {"Legato: an interval without its layer plays on the sustain layer",
         Tree(9, {{"Level=\"0\"", "A"}, {"Level=\"2\"", "B"}}),
         Join({{On(60, 0)}, {On(64, 200)}, {Off(64, 400)}, {Off(60, 600)}}),
         {{"A", {60, -61, 64, -65, 60, -61}}, {"B", {}}}},
        {"Legato: a controller passes and switches nothing",
         Tree(9, {{"Level=\"0\"", "A"}, {"Level=\"2\"", "B"}}), {At(Controller(1, 90), 0), On(70, 100), Off(70, 200)},
         {{"A", {70, -71}}, {"B", {}}}},
    };
    for (const RoutingCase& entry : cases)
    {
        ProgramRulesRig s(entry.tree);
        ASSERT_TRUE(s.loaded) << entry.name;
        s.Play(entry.timeline);
        for (const auto& [layer, expected] : entry.heard)
            EXPECT_EQ(s.Heard(layer.c_str()), expected) << entry.name << ", layer " << layer;
    }
}

TEST(DimensionRouting, ARandomCycleDrawsEveryChildOnceBetweenRefillsAndRandomStaysAmongItsChildren)
{
    for (int seed = 1; seed < 6; ++seed)
    {
        ProgramRulesRig s(Tree(10, {{"", "A"}, {"", "B"}, {"", "C"}}));
        s.rule->GetRoot().SeedRandom(static_cast<std::uint64_t>(seed), static_cast<std::uint64_t>(seed * 7));
        s.rule->GetRoot().ResetSelection();
        std::vector<Event> timeline;
        for (int i = 0; i < 7; ++i)
            timeline = Join({timeline, Tap(60 + i, i * 200)});
        s.Play(timeline);
        // Note k sounds where note k - 1's draw went: notes 2..4 and 5..7 each cover all three layers.
        std::map<int, std::string> where;
        for (const char* name : {"A", "B", "C"})
            for (int key : s.Heard(name))
                if (key >= 0)
                    where[key] = name;
        ASSERT_EQ(where.size(), 7u) << "seed " << seed;
        for (int first : {61, 64})
        {
            std::vector<std::string> drawn{where[first], where[first + 1], where[first + 2]};
            std::sort(drawn.begin(), drawn.end());
            EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B", "C"})) << "seed " << seed << " from " << first;
        }
    }
    ProgramRulesRig random(Tree(8, {{"", "A"}, {"", "B"}}));
    std::vector<Event> timeline;
    for (int i = 0; i < 20; ++i)
        timeline = Join({timeline, Tap(40 + i, i * 200)});
    random.Play(timeline);
    EXPECT_EQ(random.Heard("A").size() + random.Heard("B").size(), 40u) << "every note sounds on exactly one layer";
}

TEST(DimensionRouting, ARuleOfAnotherTypeUnderAChangedParentPicksNothing)
{
    // The key-switch children keep their keys when the editor makes the node a Cycle or a controller rule
    // (a controller rule then has no master rule either): neither child is ever selected.
    for (int type : {1, 3, 5, 6, 7, 9})
    {
        ProgramRulesRig s(Tree(2, {{"Key=\"24\"", "A"}, {"Key=\"25\"", "B"}}));
        s.rule->GetRoot().SetType(type);
        s.rule->GetRoot().ResetSelection();
        s.Play(Join({{At(Controller(2, 0), 0)}, Tap(60, 10), Tap(25, 200), Tap(61, 400), {At(Controller(1, 100), 500)},
                     {Bend(100, 550)}, Tap(62, 600), Tap(63, kRate / 4)}));
        EXPECT_EQ(s.Heard("A"), std::vector<int>{}) << "type " << type;
        EXPECT_EQ(s.Heard("B"), std::vector<int>{}) << "type " << type;
    }
}

TEST(DimensionRouting, ATreeEditedAfterLoadingRoutesByItsNewShapeAndTypes)
{
    // Routing walks lists of nodes kept per event kind; an edit that adds a node, changes a type or removes
    // a node must reach them. A cycle node added under an "All" root alternates its two layers; each note
    // plays where the selection stood, and the switch follows it.
    ProgramRulesRig s(Tree(0, {{"", "A"}}));
    auto cycle = std::make_shared<DimensionNode>(String("added"));
    cycle->SetType(DimensionRuleTypes::kCycle);
    for (const char* name : {"B", "C"})
    {
        auto leaf = std::make_shared<DimensionNode>(String(name));
        leaf->SetProperties(new CycleDimensionProperties(static_cast<std::int32_t>(cycle->GetChildCount())));
        leaf->AddTarget(DimensionTarget{String(name), s.layers[name]});
        cycle->AddChild(leaf);
    }
    const auto edit = [&](auto&& change)
    {
        ScopedRecursiveLock guard(s.program->GetLock());
        change();
    };
    edit([&] { s.rule->GetRoot().AddChild(cycle); });
    s.Play(Join({Tap(60, 0), Tap(61, 200), Tap(62, 400), Tap(63, 600)}));
    EXPECT_EQ(s.Heard("B"), (std::vector<int>{60, -61, 61, -62, 63, -64}));
    EXPECT_EQ(s.Heard("C"), (std::vector<int>{60, -61, 62, -63}));

    // As a controller rule (no master rule) the node picks nothing and keeps its selection (C), while its
    // counter goes on at each note-on; back as a cycle it moves on at the next note-on.
    edit([&] { cycle->SetType(DimensionRuleTypes::kMidiCCMaster); });
    s.Play(Join({Tap(64, 0), {At(Controller(1, 90), 150)}, Tap(65, 200)}));
    edit([&] { cycle->SetType(DimensionRuleTypes::kCycle); });
    s.Play(Join({Tap(66, 0), Tap(67, 200)}));
    EXPECT_EQ(s.Heard("B"), (std::vector<int>{60, -61, 61, -62, 63, -64, 67, -68}));
    EXPECT_EQ(s.Heard("C"), (std::vector<int>{60, -61, 62, -63, 64, -65, 65, -66, 66, -67}));

    // Once the node goes, the root's layer and the one the node had on play on.
    edit(
        [&]
        {
            s.rule->GetRoot().RemoveChild(cycle.get());
            cycle.reset();
        });
    s.Play(Tap(68, 0));
    for (const char* name : {"A", "C"})
    {
        const auto heard = s.Heard(name);
        ASSERT_GE(heard.size(), 2u) << name;
        EXPECT_EQ(std::vector<int>(heard.end() - 2, heard.end()), (std::vector<int>{68, -69})) << name;
    }
    EXPECT_EQ(s.Heard("A").size(), 18u);
}

TEST(DimensionRouting, AReloadedTreeRoutesByItsOwnNodesAndFollowsTheEditorsChangesToItsRules)
{
    // Routing reads a copy of the tree's shape made at each edit: a reload must replace it, and a key the
    // multi view writes into a rule in place, a rule replaced or one of another type must reach it. Each
    // key switch comes well after the last one, beyond the chord window.
    ProgramRulesRig s(Tree(2, {{"Key=\"24\"", "A"}, {"Key=\"25\"", "B"}}));
    const std::int64_t gap = kRate / 2;
    s.Play(Join({Tap(60, 0), Tap(25, gap), Tap(61, gap + 10)}));
    const auto edit = [&](auto&& change)
    {
        ScopedRecursiveLock guard(s.program->GetLock());
        change();
    };
    edit(
        [&]
        {
            const auto document = ParseText(Tree(2, {{"Key=\"30\"", "A"}, {"Key=\"31\"", "B"}}));
            ASSERT_TRUE(s.rule->LoadState(document->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
            s.rule->PostLoad();
        });
    s.Play(Join({Tap(62, 0), Tap(31, gap), Tap(63, gap + 10)}));
    DimensionNode& root = s.rule->GetRoot();
    ASSERT_EQ(root.GetChildCount(), 2u);
    edit([&] { dynamic_cast<KeySwitchDimensionProperties&>(*root.GetChild(0)->GetProperties()).key = 40; });
    s.Play(Join({Tap(40, gap), Tap(64, 2 * gap)}));
    edit(
        [&]
        {
            auto* key = new KeySwitchDimensionProperties();
            key->key = 41;
            root.GetChild(1)->SetProperties(key);
        });
    s.Play(Join({Tap(41, gap), Tap(65, 2 * gap)}));
    // A cycle's rule under the key switch picks nothing: 40 and 30 are notes again, on the selected child.
    edit([&] { root.GetChild(0)->SetProperties(new CycleDimensionProperties(0)); });
    s.Play(Join({Tap(40, 0), Tap(30, gap)}));
    EXPECT_EQ(s.Heard("A"), (std::vector<int>{60, -61, 62, -63, 64, -65}));
    EXPECT_EQ(s.Heard("B"), (std::vector<int>{61, -62, 63, -64, 65, -66, 40, -41, 30, -31}));
}

TEST(DimensionRouting, EventsAlreadyInOrderKeepItWithTheActivationsRightAfterTheirCause)
{
    ProgramRulesRig s(Tree(7, {{"", "A"}, {"", "B"}}));
    s.rig->rig.context.BeginBlock();
    EventList events{ArenaAllocator<Event>(&s.rig->rig.context.GetSourcePool())};
    for (const Event& event : {On(60, 1), Off(60, 5), On(61, 9), At(Controller(7, 1), 9), Off(61, 20)})
        events.push_back(event);
    s.rule->ProcessEvents(s.rig->rig.context, events, 64);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].data1, 60);
    EXPECT_EQ(events[2].data1, 61);
    EXPECT_EQ(events[3], Event::MakeLayerActivation(9, s.layers["A"], false));
    EXPECT_EQ(events[4], Event::MakeLayerActivation(9, s.layers["B"], true));
    EXPECT_EQ(events[5].type, EventType::Controller);
    EXPECT_EQ(events[6].time, 20);
    s.rig->rig.context.EndBlock(64);
}

TEST(DimensionRouting, ACycleSwitchedAwayKeepsCountingAndPlaysOnFromItsCountWhenSwitchedBack)
{
    // Key switch 24: a cycle over A and B; key switch 25: C. While C plays, the cycle is inactive and its
    // selection moves at every note-on (the switch notes included) without an activation pass of its own;
    // switched back, it sounds where its count stands.
    const std::string tree =
        "<Dimension><DimensionNode Type=\"2\"><Children>"
        "<DimensionNode Key=\"24\" Type=\"7\"><Children>"
        "<DimensionNode><Targets><Target Name=\"A\"/></Targets></DimensionNode>"
        "<DimensionNode><Targets><Target Name=\"B\"/></Targets></DimensionNode>"
        "</Children></DimensionNode>"
        "<DimensionNode Key=\"25\"><Targets><Target Name=\"C\"/></Targets></DimensionNode>"
        "</Children></DimensionNode></Dimension>";
    ProgramRulesRig s(tree);
    const std::int64_t gap = kRate / 2;
    s.Play(Join({Tap(60, 0), Tap(25, gap), Tap(61, gap + 200), Tap(62, gap + 400), Tap(24, 2 * gap),
                 Tap(63, 2 * gap + 200), Tap(64, 2 * gap + 400), Tap(65, 2 * gap + 600)}));
    EXPECT_EQ(s.Heard("A"), (std::vector<int>{60, -61, 63, -64, 65, -66}));
    EXPECT_EQ(s.Heard("B"), (std::vector<int>{64, -65}));
    EXPECT_EQ(s.Heard("C"), (std::vector<int>{61, -62, 62, -63}));
}

/** Every node below `node` is active exactly while it and its ancestors are selected. */
void ExpectStatesFollowSelections(const DimensionNode& node, bool active, const std::string& path)
{
    for (std::size_t i = 0; i < node.GetChildCount(); ++i)
    {
        const DimensionNode& child = *node.GetChild(i);
        const std::string where = path + "/" + std::to_string(i);
        EXPECT_EQ(child.IsActive(), active && child.IsSelected()) << where;
        ExpectStatesFollowSelections(child, active && child.IsSelected(), where);
    }
}

TEST(DimensionRouting, EveryNodeIsActiveExactlyWhileItAndItsAncestorsAreSelectedThroughRoutingAndEdits)
{
    // The activation pass enters only active nodes and those an edit flagged, and jumps over the subtrees
    // of the rest: the states must still follow the selections after every block of a long run of notes
    // and key switches, and after a node is added below an inactive one. Key switch 24: a cycle over two
    // random cycles; 25: a random rule. Inner nodes have targets too.
    const auto leaf = [](const char* target)
    { return std::string("<DimensionNode><Targets><Target Name=\"") + target + "\"/></Targets></DimensionNode>"; };
    const std::string tree = "<Dimension><DimensionNode Type=\"2\"><Children>"
                             "<DimensionNode Key=\"24\" Type=\"7\"><Targets><Target Name=\"D\"/></Targets><Children>"
                             "<DimensionNode Type=\"10\"><Children>" +
                             leaf("A") + leaf("B") + "</Children></DimensionNode><DimensionNode Type=\"10\"><Children>" +
                             leaf("C") + leaf("D") + leaf("A") +
                             "</Children></DimensionNode></Children></DimensionNode>"
                             "<DimensionNode Key=\"25\" Type=\"8\"><Children>" +
                             leaf("A") + leaf("C") + "</Children></DimensionNode></Children></DimensionNode></Dimension>";
    ProgramRulesRig s(tree);
    std::vector<Event> timeline;
    std::int64_t time = 0;
    std::uint32_t state = 12345;
    for (int i = 0; i < 240; ++i)
    {
        state = state * 1664525u + 1013904223u;
        if (i % 13 == 0)
        {
            // Beyond the chord window, so each switch replaces the selection.
            time += kRate / 10;
            timeline = Join({timeline, Tap(24 + static_cast<int>(state >> 31), time, 20)});
            time += kRate / 10;
        }
        else
            timeline = Join({timeline, Tap(60 + static_cast<int>((state >> 24) % 12), time, 70 + i % 90)});
        time += 40 + static_cast<std::int64_t>((state >> 16) % 200);
    }
    DimensionNode& root = s.rule->GetRoot();
    int block = 0;
    for (const auto& events : ProgramRulesRig::Blocks(timeline))
    {
        s.rig->Block(events, kBlock);
        ExpectStatesFollowSelections(root, true, "block " + std::to_string(block++));
    }

    // Key switch 25: the cycle's subtree is inactive; a node added there starts active and must be
    // switched off at the next pass, though nothing above it is entered for a state change.
    s.Play(Tap(25, 0, 20));
    ASSERT_FALSE(root.GetChild(0)->IsActive());
    auto added = std::make_shared<DimensionNode>(String("added"));
    added->AddTarget(DimensionTarget{String("B"), s.layers["B"]});
    {
        ScopedRecursiveLock guard(s.program->GetLock());
        root.GetChild(0)->GetChild(1)->AddChild(added);
    }
    ASSERT_TRUE(added->IsActive());
    s.Play(Join({Tap(70, 0), Tap(71, 200)}));
    EXPECT_FALSE(added->IsActive());
    ExpectStatesFollowSelections(root, true, "after the edit");
}

TEST(DimensionRouting, LegatoAndACycleTreeRouteWithoutHeapMemory)
{
    const std::string nested = "<Dimension><DimensionNode Type=\"2\"><Children>"
                               "<DimensionNode Key=\"24\" Type=\"7\"><Children>"
                               "<DimensionNode Type=\"10\"><Children><DimensionNode><Targets><Target Name=\"A\"/>"
                               "</Targets></DimensionNode><DimensionNode><Targets><Target Name=\"B\"/></Targets>"
                               "</DimensionNode></Children></DimensionNode>"
                               "<DimensionNode><Targets><Target Name=\"C\"/></Targets></DimensionNode>"
                               "</Children></DimensionNode>"
                               "<DimensionNode Key=\"25\"><Targets><Target Name=\"D\"/></Targets></DimensionNode>"
                               "</Children></DimensionNode></Dimension>";
    for (const std::string& tree :
         {Tree(9, {{"Level=\"0\"", "A"}, {"Level=\"2\"", "B"}, {"Level=\"-200\"", "C"}}), nested})
    {
        ProgramRulesRig s(tree);
        const std::vector<Event> phrase = Join({{On(60, 0)}, {On(62, 40)}, {Off(60, 80)}, {Off(62, 120)},
                                                Tap(25, 130, 5), Tap(24, 150, 5), Tap(64, 170), {Bend(300, 200)}});
        const auto blocks = ProgramRulesRig::Blocks(phrase);
        for (int warm = 0; warm < 3; ++warm)
            s.Play(blocks);
        for (auto& [name, layer] : s.layers)
            layer->events.clear();
        {
            ScopedAllocationCheck check;
            for (int round = 0; round < 3; ++round)
                s.Play(blocks);
        }
        EXPECT_FALSE(s.Heard("A").empty() && s.Heard("B").empty());
    }
}

TEST(DimensionXml, EveryRuleClassSavesAndLoadsInBothFormsWithItsMissingAttributeValues)
{
    // Run alone, the rules' descriptions are registered here, as the rigs of the other tests do.
    RegisterSynthElementTypes();
    struct RuleCase
    {
        int type;
        const char* saved;         // the child's attributes as written
        const char* legacy;        // the older form's attributes
        const char* legacyExpect;  // what the older form reads as, written again
        const char* missingExpect; // a child read without attributes, written again
    };
    const std::vector<RuleCase> cases{
        {1, "Min=\"3\" Max=\"90\"", "DimLowInt=\"3\" DimHighInt=\"90\"", "Min=\"3\" Max=\"90\"", "Min=\"0\" Max=\"0\""},
        {2, "Key=\"-3\"", "DimKey0=\"30\"", "Key=\"30\"", "Key=\"60\""},
        {3, "Min=\"-8192\" Max=\"-1\"", "DimLowInt=\"-5\"", "Min=\"-5\" Max=\"0\"", "Min=\"0\" Max=\"0\""},
        {5, "Min=\"2.5\" Max=\"20\"", "DimLowInt=\"2\" DimHighInt=\"20\"", "Min=\"2\" Max=\"20\"",
         "Min=\"0\" Max=\"0\""},
        {6, "Min=\"0\" Max=\"10.25\"", "DimHighInt=\"10\"", "Min=\"0\" Max=\"10\"", "Min=\"0\" Max=\"0\""},
        {7, "", "", "", ""},
        {9, "Level=\"-200\"", "", "Level=\"60\"", "Level=\"0\""},
    };
    ElementIOContext context;
    for (const RuleCase& entry : cases)
    {
        const std::string type = std::to_string(entry.type);
        const std::string master = entry.type == 1 ? " CC=\"11\"" : "";
        const std::string child = std::string("<DimensionNode Name=\"c\"") + (*entry.saved ? " " : "") + entry.saved;
        const std::string text = "<Dimension><DimensionNode Name=\"r\" Type=\"" + type + "\"" + master +
                                 "><Children>" + child + "/>" + child + "/></Children></DimensionNode></Dimension>";
        Dimension current;
        ASSERT_TRUE(current.LoadState(ParseText(text)->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
        const std::string again = SaveToText(current, context);
        EXPECT_NE(again.find(text.substr(std::string("<Dimension>").size(), text.size() - 23)), std::string::npos)
            << "type " << type << ": " << again;

        const std::string bare = "<Dimension><DimensionNode Type=\"" + type + "\"><Children><DimensionNode/>"
                                 "</Children></DimensionNode></Dimension>";
        Dimension missing;
        ASSERT_TRUE(missing.LoadState(ParseText(bare)->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
        const std::string filled = std::string("<DimensionNode Name=\"unnamed\"") + (*entry.missingExpect ? " " : "") +
                                   entry.missingExpect + "/>";
        EXPECT_NE(SaveToText(missing, context).find(filled), std::string::npos)
            << "type " << type << ": " << SaveToText(missing, context);

        const std::string older = "<Dimension Name=\"x\" DimController=\"" + type + "\"" +
                                  (entry.type == 1 ? " DimParam1=\"7\"" : "") + "><Dimension Name=\"c\" " +
                                  entry.legacy + "/></Dimension>";
        Dimension legacy;
        ASSERT_TRUE(legacy.LoadState(ParseText(older)->FirstChildElement(), ElementLoadContext(), DocumentFormat::legacy));
        const std::string legacyChild =
            std::string("<DimensionNode Name=\"c\"") + (*entry.legacyExpect ? " " : "") + entry.legacyExpect + "/>";
        const std::string legacySaved = SaveToText(legacy, context);
        EXPECT_NE(legacySaved.find(legacyChild), std::string::npos) << "type " << type << ": " << legacySaved;
        if (entry.type == 1)
            EXPECT_NE(legacySaved.find("CC=\"7\""), std::string::npos) << legacySaved;
    }

    // A cycle child's index is its place at load time; built rules take the construction values.
    Dimension cycle;
    ASSERT_TRUE(cycle.LoadState(ParseText(Tree(7, {{"", "A"}, {"", "B"}, {"", "C"}}))->FirstChildElement(),
                                ElementLoadContext(), DocumentFormat::current));
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CycleDimensionProperties*>(cycle.GetRoot().GetChild(static_cast<std::size_t>(i))->GetProperties())
                      ->index,
                  i);
    EXPECT_EQ(MidiCCDimensionProperties().max, 127);
    EXPECT_EQ(PitchBendDimensionProperties().min, -8192);
    EXPECT_EQ(PitchBendDimensionProperties().max, 8192);
    EXPECT_EQ(SpeedDimensionProperties().max, 100.0f);
    EXPECT_EQ(NoteDurationDimensionProperties().max, 100.0f);
}
} // namespace
} // namespace vyr::test::parts
