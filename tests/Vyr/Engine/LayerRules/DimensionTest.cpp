// The layer rules as a synth's key-switch tree: the initial selection, key-switch notes taken out of the
// stream and turned into part activations, chords of key switches, the saved forms, targets that go away,
// removed children that give their parts back, and a key switch on the audio thread allocating nothing.
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace vyr::test::parts
{
namespace
{
/** A synth with two parts, each with a program of one recording layer, and a key-switch rule on the synth. */
struct KeySwitchSynthRig
{
    // The parts are complete and in the synth before the PartsRig is built on it. Index and layer
    // go together: parts[0] plays layerA, parts[1] plays layerB.
    KeySwitchSynthRig()
    {
        synth = Make<Synth>();
        for (TestLayer** layer : {&layerA, &layerB})
        {
            auto* part = new Part(0, 0, true);
            part->SetProgram(MakeProgramWithLayer(layer).get());
            synth->AddPart(part);
            parts.push_back(part);
        }
        rig = std::make_unique<PartsRig>(synth);
    }

    /** Root KeySwitch; a child per (key, part name), targets by name only, as a document leaves them. */
    Dimension* AddRule(const std::vector<std::pair<int, String>>& keys)
    {
        auto* rule = new Dimension();
        rule->GetRoot().SetType(DimensionNode::kKeySwitch);
        for (const auto& [key, name] : keys)
        {
            auto child = std::make_shared<DimensionNode>();
            rule->GetRoot().AddChild(child);
            auto properties = std::make_unique<KeySwitchDimensionProperties>();
            properties->key = key;
            child->SetProperties(properties.release());
            child->AddTarget(DimensionTarget{name, nullptr});
        }
        synth->AddEventProcessor(rule);
        // PostLoad comes after AddEventProcessor because the target names are looked up among the
        // elements of the synth the rule belongs to. The four blocks below add up to 1024 samples,
        // which is more than 20 ms at sample rates under 51200 Hz.
        rule->PostLoad();
        // Past the first 20 ms: a key switch that early would join the selection of the engine's start.
        for (int block = 0; block < 4; ++block)
            rig->Block({}, 256);
        return rule;
    }

    String Name(int index) const { return String(parts[static_cast<std::size_t>(index)]->GetName()); }

    // Forgets what was recorded but leaves sounding notes alone: release them first, or their
    // note-offs land in the next list.
    void ClearHeard()
    {
        layerA->events.clear();
        layerB->events.clear();
    }

    std::shared_ptr<Synth> synth;
    std::vector<Part*> parts;
    TestLayer* layerA = nullptr;
    TestLayer* layerB = nullptr;
    std::unique_ptr<PartsRig> rig;
};

// Builds ordinary notes as well, such as key 60. Whether a note switches is decided by the keys of
// the rule that meets it, not by anything set here.
Event KeySwitchNoteAt(bool on, int key, std::int64_t time)
{
    return Note(on, key, 100, 0, 0, time);
}

TEST(DimensionKeySwitch, TheLowestKeyPlaysFirstAndAKeySwitchMovesTheNotesToItsPart)
{
    KeySwitchSynthRig s;
    s.AddRule({{24, s.Name(0)}, {25, s.Name(1)}});
    s.rig->Block({Note(true, 60)});
    EXPECT_EQ(s.layerA->NoteKeys(), std::vector<int>{60}) << "key 24's part is selected after loading";
    EXPECT_TRUE(s.layerB->NoteKeys().empty());
    s.rig->Block({Note(false, 60)});
    s.ClearHeard();

    // The switch at sample 0 and the note at sample 10 share a block, so the activation must
    // already hold for later samples of the block it arrives in.
    s.rig->Block({KeySwitchNoteAt(true, 25, 0), KeySwitchNoteAt(true, 60, 10)});
    s.rig->Block({KeySwitchNoteAt(false, 25, 0), KeySwitchNoteAt(false, 60, 10)});
    // NoteKeys gives a note-off as -(key + 1), so -61 is the release of key 60. Neither 25 nor -26
    // appears: both the press and the release of the key switch are taken out.
    EXPECT_EQ(s.layerB->NoteKeys(), (std::vector<int>{60, -61})) << "the key switch itself never sounds";
    EXPECT_EQ(s.layerA->NoteKeys(), std::vector<int>{}) << "part A is off";
    EXPECT_FALSE(s.parts[0]->IsActivated());
    EXPECT_TRUE(s.parts[1]->IsActivated());
}

TEST(DimensionKeySwitch, TheKeySwitchNoteIsReplacedBySwitchOffThenSwitchOnInOrder)
{
    KeySwitchSynthRig s;
    Dimension* rule = s.AddRule({{24, s.Name(0)}, {25, s.Name(1)}});
    s.rig->Block();
    // The rule is run by hand here, between BeginBlock and EndBlock, on a list whose memory comes
    // from the context's pool, so its output can be compared event by event before a part sees it.
    s.rig->rig.context.BeginBlock();
    EventList events{ArenaAllocator<Event>(&s.rig->rig.context.GetSourcePool())};
    events.push_back(KeySwitchNoteAt(true, 25, 5));
    events.push_back(KeySwitchNoteAt(true, 60, 9));
    rule->ProcessEvents(s.rig->rig.context, events, 64);
    // Two events go in and three come out: the key switch at sample 5 becomes two activations,
    // both at sample 5, and the note at sample 9 follows them.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], Event::MakeLayerActivation(5, s.parts[0], false));
    EXPECT_EQ(events[1], Event::MakeLayerActivation(5, s.parts[1], true));
    EXPECT_EQ(events[2].data1, 60) << "a note on no key-switch key passes unchanged";
    s.rig->rig.context.EndBlock(64);
}

TEST(DimensionKeySwitch, KeySwitchesWithinTwentyMillisecondsAddUpLaterOnesReplace)
{
    const std::int64_t rate = static_cast<std::int64_t>(synth::SynthRig::kSampleRate);
    // The gaps are 10 ms and 40 ms, on either side of the 20 ms window. At 48000 Hz, for example,
    // they would be 480 and 1920 samples.
    for (const auto& [gap, bothPlay] : {std::pair{rate / 100, true}, std::pair{rate / 25, false}})
    {
        KeySwitchSynthRig s;
        s.AddRule({{24, s.Name(0)}, {25, s.Name(1)}});
        s.rig->Block();
        std::vector<Event> block{KeySwitchNoteAt(true, 25, 0)};
        std::int64_t time = gap;
        // The gap may pass the block's end: the second key switch then comes in a later block.
        while (time >= 256)
        {
            // The first pass sends key 25, and the cleared list makes later passes empty blocks. A
            // gap of 480 takes one pass and leaves 224; a gap of 1920 takes seven and leaves 128.
            s.rig->Block(block, 256);
            block.clear();
            time -= 256;
        }
        block.push_back(KeySwitchNoteAt(true, 24, time));
        block.push_back(KeySwitchNoteAt(true, 60, time + 1));
        s.rig->Block(block, 256);
        // Key 24 comes last, so part A plays in both cases; part B shows whether key 25's
        // selection was kept or replaced.
        EXPECT_EQ(s.layerA->NoteKeys(), std::vector<int>{60}) << "gap " << gap;
        EXPECT_EQ(s.layerB->NoteKeys(), bothPlay ? std::vector<int>{60} : std::vector<int>{}) << "gap " << gap;
    }
}

TEST(DimensionKeySwitch, RemovingTheChildThatSilencedAPartGivesItBackFromTheNextBlock)
{
    KeySwitchSynthRig s;
    Dimension* rule = s.AddRule({{24, s.Name(0)}, {25, s.Name(1)}});
    s.rig->Block();
    ASSERT_FALSE(s.parts[1]->IsActivated());
    {
        ScopedRecursiveLock guard(s.synth->GetLock());
        rule->GetRoot().RemoveChild(FindKeySwitchNode(rule, s.parts[1]));
    }
    EXPECT_EQ(rule->GetRoot().GetChildCount(), 1u);
    // No key switch comes with this note. Part A is still selected and part B is no longer
    // governed by a child, so both play it.
    s.rig->Block({Note(true, 60)});
    EXPECT_EQ(s.layerB->NoteKeys(), std::vector<int>{60});
    EXPECT_EQ(s.layerA->NoteKeys(), std::vector<int>{60});

    // A rule that goes altogether leaves no part silenced either.
    s.rig->Block({KeySwitchNoteAt(false, 60, 0)});
    Dimension* second = s.AddRule({{30, s.Name(0)}, {31, s.Name(1)}});
    s.rig->Block();
    ASSERT_FALSE(s.parts[1]->IsActivated());
    s.synth->RemoveEventProcessor(second);
    s.rig->Block();
    EXPECT_TRUE(s.parts[1]->IsActivated());
}

TEST(DimensionKeySwitch, ATargetThatGoesIsForgottenButSavedByName)
{
    KeySwitchSynthRig s;
    Dimension* rule = s.AddRule({{24, s.Name(0)}, {25, s.Name(1)}, {26, String("No Such Part")}});
    EXPECT_EQ(rule->GetRoot().GetChild(2)->GetTargets().size(), 0u) << "a name no element answers to is dropped";
    DimensionNode* nodeB = rule->GetRoot().GetChild(1);
    // Resolving again keeps one subscription per element.
    rule->GetRoot().ResolveTargets(*s.synth);
    EXPECT_EQ(nodeB->GetConnectionCount(), 1u);

    Part* partB = s.parts[1];
    // Copied before the removal, after which the part may no longer be there to ask.
    const std::string nameB = s.Name(1).ToStdString();
    ASSERT_TRUE(nodeB->HasTarget(partB));
    s.synth->RemovePart(partB);
    EXPECT_FALSE(nodeB->HasTarget(partB));
    ElementIOContext context;
    const std::string text = SaveToText(*rule, context);
    // The node kept the name although the live target is gone. This differs from a name that found
    // no element at load: that one leaves no target.
    EXPECT_NE(text.find("<Target Name=\"" + nameB + "\"/>"), std::string::npos) << text;
}

TEST(DimensionXml, TheTreeComesBackAndDefaultsFillMissingAttributes)
{
    KeySwitchSynthRig s;
    Dimension* rule = s.AddRule({{24, s.Name(0)}, {78, s.Name(1)}});
    ElementIOContext context;
    const std::string text = SaveToText(*rule, context);
    EXPECT_NE(text.find("<DimensionNode Name=\"unnamed\" Type=\"2\"><Children><DimensionNode Name=\"unnamed\" "
                        "Key=\"24\"><Targets>"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Type=\"0\""), std::string::npos) << "type 0 is not written";

    auto made = ElementFactory::Instance().Create(String("Dimension"));
    auto* loaded = dynamic_cast<Dimension*>(made.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDescription(), "Layer Rules");
    const auto document = ParseText(text);
    // PostLoad is not called on the loaded rule, so its targets stay bare names, and saving must
    // still give the same text.
    ASSERT_TRUE(loaded->LoadState(document->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(SaveToText(*loaded, context), text);
    ASSERT_EQ(loaded->GetRoot().GetChildCount(), 2u);
    EXPECT_EQ(static_cast<KeySwitchDimensionProperties*>(loaded->GetRoot().GetChild(1)->GetProperties())->key, 78);

    const auto missing = ParseText(R"(<Dimension><DimensionNode Type="2"><Children><DimensionNode Key="x"/>)"
                                   R"(<DimensionNode/></Children></DimensionNode></Dimension>)");
    // A key that is no number and a key that is absent both end as 60, and neither makes the load
    // fail.
    Dimension fallback;
    ASSERT_TRUE(fallback.LoadState(missing->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    ASSERT_EQ(fallback.GetRoot().GetChildCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<KeySwitchDimensionProperties*>(fallback.GetRoot().GetChild(i)->GetProperties())->key,
                  60);
    EXPECT_EQ(fallback.GetRoot().GetChild(0)->GetName(), "unnamed");
    EXPECT_EQ(SaveToText(fallback, context).find("<Children><DimensionNode Name=\"unnamed\" Key=\"60\"/>") !=
                  std::string::npos,
              true)
        << "a node without children or targets writes neither";

    // The legacy form nests Dimension elements for the nodes, with the type in DimController, the
    // key in DimKey0 and targets in NodeRef. Other is skipped, leaving two children, and "hi"
    // without a key gets 60.
    const auto legacy = ParseText(R"(<Dimension Name="Rules" DimController="2"><Dimension Name="lo" DimKey0="30">)"
                                  R"(<NodeRef Name="Part 0"/></Dimension><Dimension Name="hi"/><Other/></Dimension>)");
    Dimension older;
    ASSERT_TRUE(older.LoadState(legacy->FirstChildElement(), ElementLoadContext(), DocumentFormat::legacy));
    EXPECT_EQ(older.GetRoot().GetType(), DimensionNode::kKeySwitch);
    ASSERT_EQ(older.GetRoot().GetChildCount(), 2u);
    EXPECT_EQ(static_cast<KeySwitchDimensionProperties*>(older.GetRoot().GetChild(0)->GetProperties())->key, 30);
    EXPECT_EQ(static_cast<KeySwitchDimensionProperties*>(older.GetRoot().GetChild(1)->GetProperties())->key, 60);
    ASSERT_EQ(older.GetRoot().GetChild(0)->GetTargets().size(), 1u);
    EXPECT_EQ(older.GetRoot().GetChild(0)->GetTargets()[0]->name, "Part 0");
}

TEST(DimensionKeySwitch, AKeySwitchOnTheAudioThreadAllocatesNothing)
{
    KeySwitchSynthRig s;
    s.AddRule({{24, s.Name(0)}, {25, s.Name(1)}});
    // Each list lets go of the key switch at sample 5 while the note sounds until 40, so the
    // selection has to outlast the key.
    const std::vector<Event> toB{KeySwitchNoteAt(true, 25, 0), KeySwitchNoteAt(true, 60, 3),
                                 KeySwitchNoteAt(false, 25, 5), KeySwitchNoteAt(false, 60, 40)};
    const std::vector<Event> toA{KeySwitchNoteAt(true, 24, 0), KeySwitchNoteAt(true, 62, 3),
                                 KeySwitchNoteAt(false, 24, 5), KeySwitchNoteAt(false, 62, 40)};
    // Key switches further apart than the chord window, so each replaces the selection.
    const auto playApart = [&s](const std::vector<Event>& events)
    {
        s.rig->Block(events, 256);
        for (int block = 0; block < 4; ++block)
            s.rig->Block({}, 256);
    };
    // Warm rounds let storage that grows on first use reach its size before allocations are
    // counted.
    for (int warm = 0; warm < 4; ++warm)
    {
        playApart(toB);
        playApart(toA);
    }
    s.ClearHeard();
    {
        // The check covers just these braces. The event lists are built before it and the expected
        // lists after it, since those vectors allocate.
        ScopedAllocationCheck check;
        playApart(toB);
        playApart(toA);
    }
    EXPECT_EQ(s.layerB->NoteKeys(), (std::vector<int>{60, -61}));
    EXPECT_EQ(s.layerA->NoteKeys(), (std::vector<int>{62, -63}));
}
} // namespace
} // namespace vyr::test::parts
