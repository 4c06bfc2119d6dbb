/*
 * Exercises the ownership tree of elements: sorted insertion, removal, renaming, modified marks,
 * lock lookup, parameter bindings with their modulation holders, and state preparation. The tree
 * tests build a root on the stack, hang children from it and compare the child list, or the
 * entries a TreeLog gathers from the signals of the elements it watches. The binding and state
 * tests use a ProbeElement, whose bound parameters and recorded Prepare and Reset calls can be
 * read back. Log entries are compared in exact order, so the moment at which Watch is called
 * decides what a test expects.
 */
#include "Vyr/Engine/Elements/ElementTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::LockOwner;
using vyr::test::MakePlain;
using vyr::test::ProbeElement;
using vyr::test::ProbeIds;

// Gives the names in stored order, so a comparison checks sort position and duplicates as well as
// membership.
std::vector<std::string> ChildNames(const Element& element)
{
    std::vector<std::string> names;
    for (const ElementPtr& child : element.GetOwnedChildren())
        names.push_back(child->GetName().Get().ToStdString());
    return names;
}

/** Records the tree signals of one element, in order. */
struct TreeLog : Trackable
{
    // Entries of all watched elements go into one list. Call it after the setup whose signals
    // should stay out of the log.
    void Watch(Element& element)
    {
        ElementSignals& block = element.GetSignals();
        block.ChildAdded.Connect(this, &TreeLog::OnAdded);
        block.ChildRemoved.Connect(this, &TreeLog::OnRemoved);
        block.ModifiedChanged.Connect(this, &TreeLog::OnModified);
        block.Destroyed.Connect(this, &TreeLog::OnDestroyed);
    }
    void OnAdded(Element*, Element* child)
    {
        entries.push_back("added " + child->GetName().Get().ToStdString());
        // Taken while the signal is being delivered: a parent set only after the signal would show
        // here as null.
        parentSeenOnAdd = child->GetParent();
    }
    void OnRemoved(Element*, Element* child)
    {
        entries.push_back("removed " + child->GetName().Get().ToStdString());
    }
    // Logs a change of the flag in either direction: ClearModified on a marked element adds a
    // "modified" entry too.
    void OnModified(Element* element)
    {
        entries.push_back("modified " + element->GetName().Get().ToStdString());
    }
    void OnDestroyed(Element* element)
    {
        // The name is copied into the log while the element is being destroyed, so tests can read
        // the entry after the element is gone.
        entries.push_back("destroyed " + element->GetName().Get().ToStdString());
        parentSeenOnDestroy = element->GetParent();
    }

    std::vector<std::string> entries;
    Element* parentSeenOnAdd = nullptr;
    // Null before any Destroyed signal as well, so a test that expects null must also check the
    // log entry to know that the handler ran.
    Element* parentSeenOnDestroy = nullptr;
};

class ElementTree : public ::testing::Test
{
  protected:
    // The first getInstance call creates JUCE's message manager with the calling thread as message
    // thread; later calls return the same object.
    void SetUp() override { juce::MessageManager::getInstance(); }
};

// Names sort by byte value: the empty name, then "B" before "a b" because upper case precedes
// lower case, then the two called "b".
TEST_F(ElementTree, KeepsChildrenSortedByNameWithANewNamesakeFirst)
{
    test::PlainElement root("Root", "root");
    Element* b = AddPlain(root, "T", "b");
    AddPlain(root, "T", "B");
    AddPlain(root, "T", "a b");
    AddPlain(root, "T", String());
    Element* newerB = AddPlain(root, "T", "b");

    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"", "B", "a b", "b", "b"}));
    EXPECT_EQ(root.GetOwnedChildren()[3].get(), newerB);
    EXPECT_EQ(root.GetOwnedChildren()[4].get(), b);
    // The lookup goes by name and stops at the first match: asked for b, it answers with newerB.
    // The result can therefore be another element than the one passed in.
    EXPECT_EQ(root.FindOwnedChild(b).get(), newerB);
    EXPECT_EQ(root.FindElement("b"), newerB);
    EXPECT_EQ(b->GetParent(), &root);
}

// Finding a child by name is not enough here: newer was inserted last and so sits in front of
// older under the same name. Removal has to go by identity.
TEST_F(ElementTree, RemovesExactlyTheGivenChildEvenWhenANamesakeSortsFirst)
{
    test::PlainElement root("Root", "root");
    ElementPtr older = MakePlain("T", "same");
    ElementPtr newer = MakePlain("T", "same");
    // The test keeps its own references in older and newer, so both can still be read after the
    // removal.
    root.InsertOwnedChild(older);
    root.InsertOwnedChild(newer);
    AddPlain(root, "T", "other");
    TreeLog log;
    log.Watch(root);

    root.RemoveOwnedChild(older.get());

    ASSERT_EQ(root.GetOwnedChildren().size(), 2u);
    EXPECT_EQ(root.FindOwnedChildByName("same"), newer);
    EXPECT_EQ(older->GetParent(), nullptr) << "held elsewhere: it lives on without a parent";
    EXPECT_EQ(newer->GetParent(), &root);
    // No "modified root" entry: the insertions had marked root before the log was attached, and
    // marking an element that is already marked is silent.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"removed same"}));

    // An element that is no child, even one named like a child, changes nothing and says nothing.
    log.entries.clear();
    ElementPtr stranger = MakePlain("T", "same");
    root.RemoveOwnedChild(stranger.get());
    // older was a child once. Removing it a second time must be as quiet as removing a stranger
    // and must not take newer, which bears its name.
    root.RemoveOwnedChild(older.get());
    EXPECT_EQ(root.GetOwnedChildren().size(), 2u);
    EXPECT_TRUE(log.entries.empty());
}

// root holds the only reference, so the child is destroyed inside RemoveOwnedChild and its pointer
// dangles afterwards. The test then reads nothing but what the log has copied.
TEST_F(ElementTree, ARemovedChildThatNobodyElseHoldsDiesWithoutItsParent)
{
    test::PlainElement root("Root", "root");
    Element* child = AddPlain(root, "T", "child");
    TreeLog log;
    log.Watch(*child);

    root.RemoveOwnedChild(child);

    EXPECT_EQ(log.entries, (std::vector<std::string>{"destroyed child"}));
    // It forgets the parent before the removal lets go: had another thread taken it up meanwhile, it would
    // end there, after a parent that may be gone.
    EXPECT_EQ(log.parentSeenOnDestroy, nullptr);
    EXPECT_TRUE(root.GetOwnedChildren().empty());
}

// Renaming has to re-sort the parent's list. Had "a" kept its slot, the order would read f, c, e,
// g.
TEST_F(ElementTree, RenamingAChildMovesItToItsPlaceAmongItsSiblings)
{
    test::PlainElement root("Root", "root");
    for (const char* childName : {"a", "c", "e", "g"})
        AddPlain(root, "T", childName);
    Element* moving = root.FindElement("a");

    // "f" belongs between "e" and "g", so the element moves from the first place to the third. The
    // object stays the same, which the pointer comparison below checks.
    moving->SetName("f");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "e", "f", "g"}));
    EXPECT_EQ(root.FindElement("f"), moving);
    EXPECT_EQ(root.FindElement("a"), nullptr);

    // Into a taken name: in front of the namesake, as an insertion would put it.
    Element* namesake = root.FindElement("c");
    moving->SetName("c");
    EXPECT_EQ(root.GetOwnedChildren()[0].get(), moving);
    EXPECT_EQ(root.GetOwnedChildren()[1].get(), namesake);
    // With the namesake gone, the name must lead to the renamed element, so neither the list nor
    // the lookup may hold on to the old one.
    root.RemoveOwnedChild(namesake);
    EXPECT_EQ(root.FindElement("c"), moving);
}

// A handler of ChildAdded may already ask the child for its parent, and at that moment the
// parent's own modified signal has not yet gone out.
TEST_F(ElementTree, SignalsAChildAfterItsParentIsSetAndBeforeTheParentIsMarked)
{
    test::PlainElement root("Root", "root");
    TreeLog log;
    log.Watch(root);

    Element* child = AddPlain(root, "T", "kid");

    EXPECT_EQ(log.entries, (std::vector<std::string>{"added kid", "modified root"}));
    EXPECT_EQ(log.parentSeenOnAdd, &root);
    (void)child;
}

TEST_F(ElementTree, DestroyingAParentLeavesAChildHeldElsewhereAliveWithoutParent)
{
    // Both are declared outside the inner block so that they are still there when root is
    // destroyed at its end.
    ElementPtr kept;
    TreeLog log;
    {
        test::PlainElement root("Root", "root");
        kept = MakePlain("T", "kept");
        root.InsertOwnedChild(kept);
        // Held by root alone, so it ends with root, while kept survives through the reference
        // above.
        Element* dropped = AddPlain(root, "T", "dropped");
        log.Watch(*dropped);
    }
    // Had the parent pointer not been cleared, it would now point at the destroyed root.
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"destroyed dropped"}));
}

// A mark climbs from the element to the top. An ancestor that is already marked does not stop the
// climb, it just sends no signal.
TEST_F(ElementTree, MarksEveryAncestorModifiedAndSignalsOnlyThoseThatWereClear)
{
    test::PlainElement engine("Engine", "");
    Element* synth = AddPlain(engine, "Synth", "vyr");
    Element* part = AddPlain(*synth, "Part", "Part 0");
    Element* program = AddPlain(*part, "Program", "Program");
    Element* layer = AddPlain(*program, "Layer", "Layer 0");
    Element* keygroup = AddPlain(*layer, "Keygroup", "Keygroup 0");
    // Adding a child marks the parent, so the whole chain starts out marked and must be cleared
    // first.
    for (Element* element : std::vector<Element*>{&engine, synth, part, program, layer, keygroup})
        element->ClearModified();
    // Marks part, synth and engine before the logs are attached. The later mark on keygroup then
    // finds three clear elements, keygroup, layer and program, and three that are already set.
    part->MarkModified();
    TreeLog log;
    for (Element* element : std::vector<Element*>{&engine, synth, part, program, layer, keygroup})
        log.Watch(*element);

    keygroup->MarkModified();

    // The signals run from the bottom up, starting with the element that was marked.
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"modified Keygroup 0", "modified Layer 0", "modified Program"}));
    for (Element* element : std::vector<Element*>{&engine, synth, part, program, layer, keygroup})
        EXPECT_TRUE(element->IsModified()) << element->GetName().CStr();

    log.entries.clear();
    engine.ClearModified();
    // The engine's name is empty, hence the entry that ends in a blank.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"modified "}));
    EXPECT_FALSE(engine.IsModified());
    // Clearing does not reach down the tree: the child keeps its mark while the engine's is gone.
    EXPECT_TRUE(synth->IsModified());
    engine.ClearModified();
    EXPECT_EQ(log.entries.size(), 1u) << "clearing a clear flag says nothing";
}

TEST_F(ElementTree, AnElementUsesTheLockOfItsNearestOwningAncestor)
{
    test::PlainElement first("T", "first");
    test::PlainElement second("T", "second");
    EXPECT_EQ(&first.GetLock(), &second.GetLock()) << "parentless elements share one lock";

    LockOwner program("Program", "Program");
    Element* layer = AddPlain(program, "Layer", "Layer 0");
    Element* keygroup = AddPlain(*layer, "Keygroup", "Keygroup 0");
    // The search passes over layer, which has no lock of its own, and stops at program two levels
    // up.
    EXPECT_EQ(&keygroup->GetLock(), &program.lock);
    EXPECT_NE(&first.GetLock(), &program.lock);
}

TEST_F(ElementTree, EstimatesMemoryFromTheNumberOfBindings)
{
    test::PlainElement bare("T", "bare");
    // The expected figures are whole multiples of 2 to the power of -20 (264 here, 1144 below),
    // which a float holds exactly, so they can be compared with EXPECT_EQ.
    EXPECT_EQ(bare.GetMemorySize(), 0.00025177001953125f);

    ProbeElement probe;
    // Two more bindings on top of the probe's eight make the ten checked below.
    probe.AddParameterInfo(std::make_unique<ParameterInfo<bool>>(Element::GetBypassId(), &probe,
                                                                 &ProbeElement::GetOn, &ProbeElement::SetOn));
    probe.AddParameterInfo(std::make_unique<ParameterInfo<String>>(
        Element::GetDisplayTypeId(), &probe, &ProbeElement::GetLabel, &ProbeElement::SetLabel));
    ASSERT_EQ(probe.GetNumParameters(), 10u);
    EXPECT_EQ(probe.GetMemorySize(), 0.00109100341796875f);

    Element* child = AddPlain(bare, "T", "child");
    AddPlain(*child, "T", "grandchild");
    // The element itself counts: bare, child and grandchild give three times the single figure.
    EXPECT_EQ(bare.GetSubtreeMemorySize(), 3 * 0.00025177001953125f);
}

TEST_F(ElementTree, SortsBindingsByIdAndGivesHoldersOnlyToModulatableWritableNumbers)
{
    const ProbeIds& ids = ProbeIds::Get();
    ProbeElement probe;

    ASSERT_EQ(probe.GetNumParameters(), 8u);
    // Strictly less, so the check rules out a repeated id as well as a wrong order.
    for (std::size_t index = 1; index < probe.GetNumParameters(); ++index)
        EXPECT_LT(probe.GetParameterDefinition(index - 1).id, probe.GetParameterDefinition(index).id);

    // Bool first, then floats, then ints, each in the order bound.
    std::vector<ParameterId> holderTargets;
    for (ElementParamEnvelope* holder : probe.GetModulationHolders())
        holderTargets.push_back(holder->GetTargetParameterId());
    EXPECT_EQ(holderTargets, (std::vector<ParameterId>{ids.on, ids.twin, ids.gain, ids.mode}));

    // The remaining four of the eight bindings have no holder, and asking for one gives null.
    for (ParameterId id : {ids.level, ids.label, ids.trim, ids.held})
        EXPECT_EQ(probe.GetParameterModulation(id), nullptr) << id;

    ElementParamEnvelope* gainHolder = probe.GetParameterModulation(ids.gain);
    ASSERT_NE(gainHolder, nullptr);
    EXPECT_EQ(gainHolder->GetParent(), &probe);
    EXPECT_EQ(probe.FindOwnedChild(gainHolder) != nullptr, true);
    // The holder is an ordinary owned child whose name is ">" followed by the parameter's name,
    // which is how it appears in a path.
    EXPECT_EQ(gainHolder->GetPath(), String("Probe/>Gain"));
    EXPECT_TRUE(probe.IsModified()) << "adopting the holders marks a new element modified";
}

// A holder lives among the element's children, so removing the binding must shrink the binding
// list, the holder list (four to three) and the child list together.
TEST_F(ElementTree, RemovingABindingRemovesItsHolder)
{
    const ProbeIds& ids = ProbeIds::Get();
    ProbeElement probe;
    ElementParamEnvelope* holder = probe.GetParameterModulation(ids.mode);
    ASSERT_NE(holder, nullptr);
    const std::size_t children = probe.GetOwnedChildren().size();

    probe.RemoveParameterInfo(ids.mode);

    EXPECT_EQ(probe.FindParameterInfo(ids.mode), nullptr);
    EXPECT_EQ(probe.GetOwnedChildren().size(), children - 1);
    EXPECT_EQ(probe.GetModulationHolders().size(), 3u);
    // The id is no longer bound, so the second call changes nothing: eight bindings less one stay
    // seven.
    probe.RemoveParameterInfo(ids.mode);
    EXPECT_EQ(probe.GetNumParameters(), 7u);
}

TEST_F(ElementTree, RefusesANullBindingAndKeepsTheListAsItWas)
{
    // With false the probe starts with four bindings instead of eight.
    ProbeElement probe("probe", false);
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(nullptr);
    // The throw must come before anything is added, or the count below would no longer be four.
    EXPECT_THROW(probe.AddParameterInfos(std::move(infos)), std::invalid_argument);
    EXPECT_EQ(probe.GetNumParameters(), 4u);
}

TEST_F(ElementTree, MapsGenericIdsThroughTheTableOnly)
{
    const ProbeIds& ids = ProbeIds::Get();
    const GenericParameterIds generics = Element::GetGenericIds();
    ProbeElement probe("probe", false);
    struct Case
    {
        // The position in the table is the number of the generic id: entry 5 answers for
        // generics.GetId(5).
        std::vector<ParameterId> table;
        ParameterId asked;
        ParameterId expected;
    };
    // An id is replaced only if it is generic and the table reaches its index. GetId(5) becomes
    // ids.trim in the table of eight but stays itself in the table of three. An ordinary id, or
    // one just below the generic range, comes back unchanged.
    const std::vector<Case> cases = {
        {{}, generics.GetId(0), generics.GetId(0)},
        {{ids.trim, ids.held, ids.label}, generics.GetId(5), generics.GetId(5)},
        {{1, 2, 3, 4, 5, ids.trim, 7, 8}, generics.GetId(5), ids.trim},
        {{ids.trim}, generics.GetId(0), ids.trim},
        {{ids.trim}, ids.held, ids.held},
        {{ids.trim}, generics.GetFirst() - 1, generics.GetFirst() - 1},
    };
    for (const Case& c : cases)
    {
        probe.SetGenericIdTable(c.table);
        EXPECT_EQ(probe.ResolveParameterId(c.asked), c.expected) << c.asked;
    }
    probe.SetGenericIdTable({ids.trim});
    // FindParameterInfo resolves as well, so a generic id and the parameter behind it give the
    // same binding.
    EXPECT_EQ(probe.FindParameterInfo(generics.GetId(0)), probe.FindParameterInfo(ids.trim));
}

TEST_F(ElementTree, PreparesHoldersAndTheLiveStateAndResetsOnlyWhenPrepared)
{
    const ProbeIds& ids = ProbeIds::Get();
    ProbeElement probe;
    // Before Prepare the reset must not reach the live state, so its counter stays at 0; the same
    // call after Prepare counts to 1.
    probe.ResetState();
    EXPECT_EQ(probe.Live().resets, 0);

    // One call has to reach the live state, the prototype and the holders, each of which is asked
    // below for the block size or rate it received.
    probe.Prepare(256, 48000.0f);

    EXPECT_TRUE(probe.IsPrepared());
    EXPECT_EQ(probe.Live().preparedBlockSize, 256u);
    EXPECT_EQ(probe.Live().preparedRate, 48000.0f);
    EXPECT_EQ(probe.Prototype().GetSampleRate(), 48000.0f);
    EXPECT_EQ(probe.Prototype().GetMaxBlockSize(), 256u);
    EXPECT_EQ(probe.GetParameterModulation(ids.gain)->GetMaxBlockSize(), 256u);
    probe.ResetState();
    EXPECT_EQ(probe.Live().resets, 1);

    // A binding added later has its holder prepared at once.
    probe.RemoveParameterInfo(ids.gain);
    // The binding is new and so is its holder, created after Prepare. It must take over the 48000
    // already in force without another Prepare call.
    probe.AddParameterInfo(std::make_unique<ParameterInfo<float>>(ids.gain, &probe, &ProbeElement::GetGain,
                                                                  &ProbeElement::SetGain));
    ASSERT_NE(probe.GetParameterModulation(ids.gain), nullptr);
    EXPECT_EQ(probe.GetParameterModulation(ids.gain)->GetSampleRate(), 48000.0f);
}

TEST_F(ElementTree, SnapshotsAreClonesOfThePrototypePreparedForTheBlock)
{
    ProbeElement probe("probe", false);
    probe.Prepare(64, 44100.0f);
    // Changed after Prepare, so finding 0.75 in the snapshot shows that the prototype is copied
    // when the snapshot is made.
    probe.Prototype().trim = 0.75f;
    // The snapshot is made through this pool and the test does not delete it, so the pool stays in
    // scope for as long as the snapshot is read.
    MemoryPool pool(4096);

    auto* snapshot = static_cast<test::ProbeState*>(probe.MakeStateSnapshot(pool));

    ASSERT_NE(snapshot, nullptr);
    EXPECT_NE(snapshot, &probe.Prototype());
    EXPECT_EQ(snapshot->trim, 0.75f);
    EXPECT_EQ(snapshot->GetOwner(), &probe);
    EXPECT_EQ(snapshot->preparedBlockSize, 64u);
    EXPECT_EQ(snapshot->preparedRate, 44100.0f);
}
} // namespace
