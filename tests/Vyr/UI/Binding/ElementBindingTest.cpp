// Binding views to paths: the node tree that mirrors the registered paths, binding at registration, rebinding
// when the element at a path is replaced, goes or moves behind an alias, wildcard paths through element
// proxies, parameter callbacks on the message thread, and callbacks that edit registrations or the tree
// while the nodes are telling their listeners.
#include "BindingTestSupport.h"

#include "Vyr/UI/Binding/ElementNode.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::ProbeElement;
using vyr::test::ProbeIds;
using vyr::test::RecordingView;
using Node = EngineProxy::ElementNode;

// Puts one element named "vyr" under the engine, so the absolute paths in these tests start with
// "/vyr" and the elements under test are added below it.
class ElementBindingTest : public vyr::test::BindingTest
{
  protected:
    void SetUp() override
    {
        // The base set-up must come first, since it creates the engine that the next line adds to.
        BindingTest::SetUp();
        synth = AddPlain(*engine, "Synth", "vyr");
    }

    /** The node of an absolute path, walking the tree from the root; null when a component has none. */
    const Node* FindNode(const String& path) const
    {
        // The root is null while no path is registered; the check in the loop then makes the
        // answer null as well.
        const Node* node = proxy->GetRootNode();
        std::vector<String> components;
        // Dropping the leading slash keeps an empty component from coming first: "/vyr/A" is split
        // into "vyr" and "A".
        path.Mid(1).Split('/', components);
        for (const String& component : components)
        {
            if (node == nullptr)
                return nullptr;
            node = node->FindChild(component);
        }
        return node;
    }

    Element* synth = nullptr;
};

TEST_F(ElementBindingTest, NodesMirrorTheRegisteredPathsAndGoWithTheLastRegistration)
{
    Element* part = AddPlain(*synth, "Part", "Part 0");
    Element* program = AddPlain(*part, "Program", "Program");
    // The views bind through the alias, so the node is named "Selected Part" and keeps that
    // spelling in its full path, while its element is the real "Part 0".
    synth->AddChildAlias("Selected Part", "Part 0");
    RecordingView first;
    RecordingView second;
    const String path("/vyr/Selected Part/Program");
    Bind(first, path);
    Bind(second, path);
    Bind(second, path); // the same registration again changes nothing

    struct Expected
    {
        const char* path;
        const char* fullPath;
        Element* element;
    };
    for (const Expected& expected :
         {Expected{"/vyr", "/vyr", synth}, Expected{"/vyr/Selected Part", "/vyr/Selected Part", part},
          Expected{"/vyr/Selected Part/Program", "/vyr/Selected Part/Program", program}})
    {
        const Node* node = FindNode(expected.path);
        ASSERT_NE(node, nullptr) << expected.path;
        // A registration counts as one use on each node along its path, the root included. Two
        // views give 2; the repeated Bind of the second view adds nothing.
        EXPECT_EQ(node->GetUseCount(), 2) << expected.path;
        EXPECT_EQ(node->GetFullPath(), expected.fullPath);
        EXPECT_EQ(node->GetElement(), expected.element) << expected.path;
    }
    EXPECT_EQ(proxy->GetRootNode()->GetUseCount(), 2);
    EXPECT_EQ(proxy->GetRootNode()->GetElement(), engine.get());
    EXPECT_EQ(FindNode("/vyr")->GetAliasCount(), 1) << "one child name is an alias";
    EXPECT_EQ(first.Elements(), std::vector<Element*>{program});
    EXPECT_EQ(second.Elements(), std::vector<Element*>{program});

    Unbind(first, path);
    EXPECT_EQ(FindNode(path)->GetUseCount(), 1);
    Unbind(first, path); // not registered any more: no use taken
    EXPECT_EQ(FindNode(path)->GetUseCount(), 1);
    Unbind(second, path);
    // With the last use gone the whole tree goes, root included, so a node pointer fetched earlier
    // must not be used after this point.
    EXPECT_EQ(proxy->GetRootNode(), nullptr);
    EXPECT_EQ(first.bound.size(), 1u) << "unbinding calls nothing";
}

TEST_F(ElementBindingTest, TheRootPathAndRelativePaths)
{
    RecordingView view;
    Bind(view, "/");
    const Node* root = proxy->GetRootNode();
    ASSERT_NE(root, nullptr);
    // The path "/" gets two nodes, the root and a child with an empty name. Both give "/" as their
    // full path, and the view is bound to the engine itself.
    const Node* empty = root->FindChild("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(root->GetFullPath(), "/");
    EXPECT_EQ(empty->GetFullPath(), "/");
    EXPECT_EQ(view.Elements(), std::vector<Element*>{engine.get()});

    RecordingView relative;
    Bind(relative, "vyr");
    BindParameter(relative, "$Synth", ProbeIds::Get().gain);
    EXPECT_TRUE(relative.bound.empty());
    // The single use is that of the "/" view. The relative registrations are accepted without a
    // callback and without a use, and removing them below is equally harmless.
    EXPECT_EQ(root->GetUseCount(), 1) << "relative paths get no node";
    Unbind(relative, "vyr");
    UnbindParameter(relative, "$Synth", ProbeIds::Get().gain);
    Unbind(view, "/");
    EXPECT_EQ(proxy->GetRootNode(), nullptr);
}

TEST_F(ElementBindingTest, APathRebindsWhenItsElementIsReplacedAndUnbindsWhenItGoes)
{
    Element* oldChild = AddPlain(*synth, "Part", "A");
    AddPlain(*oldChild, "Program", "B");
    RecordingView view;
    RecordingView below;
    Bind(view, "/vyr/A");
    Bind(below, "/vyr/A/B");
    ASSERT_EQ(view.Elements(), std::vector<Element*>{oldChild});
    ASSERT_EQ(below.bound.size(), 1u);

    // Swapped under the parent: the old child goes, a new one of the same name comes.
    synth->RemoveOwnedChild(oldChild);
    EXPECT_EQ(view.Last(), nullptr);
    EXPECT_EQ(below.Last(), nullptr) << "the subtree is unbound with it";
    EXPECT_EQ(FindNode("/vyr/A/B")->GetElement(), nullptr);

    Element* newChild = AddPlain(*synth, "Part", "A");
    // From the removal on, oldChild serves only as an address to compare and is not dereferenced.
    // The sequence shows that a view gets a null between two elements, never a direct swap.
    EXPECT_EQ(view.Elements(), (std::vector<Element*>{oldChild, nullptr, newChild}));
    // The two calls so far are the old program and the null. A new "A" without a "B" causes no
    // second null, so the view hears again only when "B" is added.
    EXPECT_EQ(below.bound.size(), 2u) << "nothing at A/B yet";
    Element* newProgram = AddPlain(*newChild, "Program", "B");
    EXPECT_EQ(below.Last(), newProgram);

    // A sibling of another name changes nothing here.
    AddPlain(*synth, "Part", "C");
    EXPECT_EQ(view.bound.size(), 3u);

    // Taken out while somebody else keeps it alive.
    const ElementPtr kept = newChild->GetSharedPointer();
    synth->RemoveOwnedChild(newChild);
    EXPECT_EQ(view.Last(), nullptr);
    Unbind(view, "/vyr/A");
    Unbind(below, "/vyr/A/B");
}

TEST_F(ElementBindingTest, APathThatResolvesToNothingIsToldOnceAnElementComes)
{
    RecordingView view;
    Bind(view, "/vyr/Part 3");
    // Binding to an empty path makes no call, not even one with null. A view therefore has to
    // start out in its unbound state by itself.
    EXPECT_TRUE(view.bound.empty());
    Element* part = AddPlain(*synth, "Part", "Part 3");
    EXPECT_EQ(view.Elements(), std::vector<Element*>{part});
    Unbind(view, "/vyr/Part 3");
}

TEST_F(ElementBindingTest, ViewsBelowARepointedAliasSeeNullThenTheElementInTheNewTarget)
{
    Element* program0 = AddPlain(*AddPlain(*synth, "Part", "Part 0"), "Program", "Program");
    Element* program1 = AddPlain(*AddPlain(*synth, "Part", "Part 1"), "Program", "Program");
    synth->AddChildAlias("Selected Part", "Part 0");
    RecordingView view;
    Bind(view, "/vyr/Selected Part/Program");
    ASSERT_EQ(view.Elements(), std::vector<Element*>{program0});

    // Defining an alias name again repoints it. The view below is first told null and then given
    // the program of "Part 1", although neither part was added or removed.
    synth->AddChildAlias("Selected Part", "Part 1");
    EXPECT_EQ(view.Elements(), (std::vector<Element*>{program0, nullptr, program1}));

    // An alias defined after the binding is followed too.
    RecordingView later;
    Bind(later, "/vyr/Current/Program");
    EXPECT_TRUE(later.bound.empty());
    // The nodes for "/vyr/Current/Program" already exist without elements, so defining the alias
    // resolves them and the view hears of program0 at once.
    synth->AddChildAlias("Current", "Part 0");
    EXPECT_EQ(later.Last(), program0);
    Unbind(view, "/vyr/Selected Part/Program");
    Unbind(later, "/vyr/Current/Program");
}

TEST_F(ElementBindingTest, WildcardPathsBindToProxiesAndTheirChildPathsToProxiesToo)
{
    Element* layer1 = AddPlain(*synth, "Layer", "Layer 1");
    Element* env1 = AddPlain(*layer1, "Envelope", "Amp. Env");
    RecordingView layers;
    RecordingView envelopes;
    Bind(layers, "/vyr/Layer*");
    Bind(envelopes, "/vyr/Layer*/Amp. Env");
    auto* layerProxy = dynamic_cast<ElementProxy*>(layers.Last());
    auto* envelopeProxy = dynamic_cast<ElementProxy*>(envelopes.Last());
    ASSERT_NE(layerProxy, nullptr);
    ASSERT_NE(envelopeProxy, nullptr) << "below a proxy, a plain name also stands for several elements";
    EXPECT_EQ(envelopeProxy->GetTargets(), std::set<Element*>{env1});

    Element* layer2 = AddPlain(*synth, "Layer", "Layer 2");
    Element* env2 = AddPlain(*layer2, "Envelope", "Amp. Env");
    // The proxies fetched before "Layer 2" existed now list its elements as well: a new match
    // widens the target set of the same proxy, and pointers held by views stay good.
    EXPECT_EQ(layerProxy->GetTargets(), (std::set<Element*>{layer1, layer2}));
    EXPECT_EQ(envelopeProxy->GetTargets(), (std::set<Element*>{env1, env2}));
    EXPECT_EQ(envelopes.Last(), envelopeProxy);

    // Aliases of patterns resolve to proxies as well.
    synth->AddChildAlias("Selected Layers", "Layer*");
    RecordingView selected;
    Bind(selected, "/vyr/Selected Layers/Amp. Env");
    auto* selectedProxy = dynamic_cast<ElementProxy*>(selected.Last());
    ASSERT_NE(selectedProxy, nullptr);
    EXPECT_EQ(selectedProxy->GetTargets(), (std::set<Element*>{env1, env2}));

    // Every layer removed: the views are told the path is empty.
    synth->RemoveOwnedChild(layer1);
    // Null comes when no match is left. All three paths depend on the two layers, including the
    // one through the alias "Selected Layers".
    synth->RemoveOwnedChild(layer2);
    EXPECT_EQ(layers.Last(), nullptr);
    EXPECT_EQ(envelopes.Last(), nullptr);
    EXPECT_EQ(selected.Last(), nullptr);
    Unbind(layers, "/vyr/Layer*");
    Unbind(envelopes, "/vyr/Layer*/Amp. Env");
    Unbind(selected, "/vyr/Selected Layers/Amp. Env");
}

TEST_F(ElementBindingTest, ParameterChangesOnTheAudioThreadReachTheViewOnTheMessageThread)
{
    auto* probe = new ProbeElement("Probe");
    synth->AdoptChild(probe);
    const unsigned int gain = ProbeIds::Get().gain;
    RecordingView view;
    BindParameter(view, "/vyr/Probe", gain);
    ASSERT_EQ(view.Elements(), std::vector<Element*>{probe}) << "the element first, at registration";
    EXPECT_TRUE(view.changed.empty()) << "binding reports no change";

    OnOtherThread([&] { probe->SetParameterDeferred(gain, 0.25f, true); });
    // This change has an id nobody bound, so it must be filtered out of the delivery below, which
    // leaves exactly one report.
    OnOtherThread([&] { probe->SetParameterDeferred(ProbeIds::Get().mode, std::int32_t{3}, true); });
    EXPECT_TRUE(view.changed.empty()) << "nothing runs on the changing thread";

    // Delivery runs the callbacks on the calling thread, here the test thread, which is why the
    // recorded thread id is compared with this one and not with the worker's.
    AsyncParameterChannel::DeliverPending();
    ASSERT_EQ(view.changed.size(), 1u) << "only the bound parameter";
    EXPECT_EQ(view.changed[0].path, "/vyr/Probe");
    EXPECT_EQ(view.changed[0].element, probe);
    EXPECT_EQ(view.changed[0].id, gain);
    EXPECT_EQ(view.changed[0].thread, std::this_thread::get_id());

    UnbindParameter(view, "/vyr/Probe", gain);
    probe->SetParameter(gain, 0.5f);
    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(view.changed.size(), 1u) << "unbound: not told any more";
}

TEST_F(ElementBindingTest, AParameterListenerFollowsTheElementAtItsPathAndItsOwnIds)
{
    auto* oldProbe = new ProbeElement("Probe");
    synth->AdoptChild(oldProbe);
    const ProbeIds& ids = ProbeIds::Get();
    // The view registers a generic id, which stands for whatever parameter the element at the path
    // maps it to, so the meaning can change when the element is replaced.
    const ParameterId generic0 = Element::GetGenericIds().GetId(0);
    RecordingView view;
    BindParameter(view, "/vyr/Probe", generic0);
    // The old probe must outlive its removal because its gain is changed further down, to prove
    // that the view no longer listens to it.
    const ElementPtr kept = oldProbe->GetSharedPointer();
    synth->RemoveOwnedChild(oldProbe);

    // The new element maps its first generic id onto "Gain".
    auto* newProbe = new ProbeElement("Probe");
    // Filled in before adoption, because adopting is what binds the view to this element, and the
    // mapping should be in place by then.
    newProbe->SetGenericIdTable({ids.gain});
    synth->AdoptChild(newProbe);
    EXPECT_EQ(view.Elements(), (std::vector<Element*>{oldProbe, nullptr, newProbe}));

    // Of these three changes only the last may be reported: the first is on the replaced element,
    // and the second is on a parameter that the generic id does not map to.
    oldProbe->SetParameter(ids.gain, 0.5f);
    newProbe->SetParameter(ids.trim, 0.5f);
    newProbe->SetParameter(ids.gain, 0.5f);
    AsyncParameterChannel::DeliverPending();
    ASSERT_EQ(view.changed.size(), 1u);
    EXPECT_EQ(view.changed[0].element, newProbe);
    EXPECT_EQ(view.changed[0].id, ids.gain) << "the id as the element knows it";
    UnbindParameter(view, "/vyr/Probe", generic0);
}

TEST_F(ElementBindingTest, AWildcardParameterBindingHearsEveryMatchThroughItsProxy)
{
    const unsigned int gain = ProbeIds::Get().gain;
    auto* a = new ProbeElement("Probe A");
    auto* b = new ProbeElement("Probe B");
    synth->AdoptChild(a);
    synth->AdoptChild(b);
    RecordingView view;
    // The pattern matches both "Probe A" and "Probe B", so the view is handed one proxy that
    // stands for the pair.
    BindParameter(view, "/vyr/Probe ?", gain);
    Element* shared = view.Last();
    ASSERT_NE(dynamic_cast<ElementProxy*>(shared), nullptr);

    OnOtherThread([&] { b->SetParameterDeferred(gain, 0.5f, true); });
    AsyncParameterChannel::DeliverPending();
    ASSERT_EQ(view.changed.size(), 1u);
    // The change was made on b, but the view is told of the proxy it was bound to; it never sees
    // the single element.
    EXPECT_EQ(view.changed[0].element, shared);
    // Starting from -1 proves that the 1 checked below was written by the call. Probe a still
    // holds 1 and b holds 0.5, so the proxy reads (1 + 0.5) / 2 = 0.75 and flags a difference.
    int differs = -1;
    EXPECT_EQ(shared->GetParameter<float>(gain, &differs), 0.75f) << "the mean of 1 and 0.5";
    EXPECT_EQ(differs, 1);

    // A write through the proxy reaches every match.
    shared->SetParameterDeferred(gain, 0.25f, false);
    EXPECT_EQ(a->GetParameter<float>(gain), 0.25f);
    EXPECT_EQ(b->GetParameter<float>(gain), 0.25f);
    UnbindParameter(view, "/vyr/Probe ?", gain);
}

// ---- Callbacks that change registrations or the tree while a node tells its listeners
// -------------------------

TEST_F(ElementBindingTest, AListenerRemovedDuringAPassIsNotCalledAndTheOthersAre)
{
    Element* target = AddPlain(*synth, "Part", "A");
    RecordingView first;
    RecordingView second;
    RecordingView third;
    Bind(first, "/vyr/A");
    Bind(second, "/vyr/A");
    Bind(third, "/vyr/A");
    // The first unregisters itself and the second, destroying both records while the pass runs.
    first.onElement = [&](Element*)
    {
        Unbind(first, "/vyr/A");
        Unbind(second, "/vyr/A");
    };
    synth->RemoveOwnedChild(target);
    EXPECT_EQ(first.bound.size(), 2u);
    EXPECT_EQ(second.bound.size(), 1u) << "removed before its turn";
    // The third view still gets its null although the two records ahead of it vanished during the
    // pass, so the pass must not lose its place when records are removed.
    EXPECT_EQ(third.Elements(), (std::vector<Element*>{target, nullptr}));
    Unbind(third, "/vyr/A");
    EXPECT_EQ(proxy->GetRootNode(), nullptr);
}

TEST_F(ElementBindingTest, ACallbackThatDropsTheLastRegistrationOfItsNodeEndsThePassSafely)
{
    Element* target = AddPlain(*synth, "Part", "A");
    RecordingView only;
    RecordingView parameters;
    Bind(only, "/vyr/A");
    // This takes the last use away, so the nodes are destroyed while one of them is still telling
    // its listeners. After the callback returns, the pass may not touch the node again.
    only.onElement = [&](Element*) { Unbind(only, "/vyr/A"); };
    synth->RemoveOwnedChild(target);
    EXPECT_EQ(only.bound.size(), 2u);
    EXPECT_EQ(proxy->GetRootNode(), nullptr) << "the node tree went inside the callback";

    // The same from a parameter callback.
    auto* probe = new ProbeElement("Probe");
    synth->AdoptChild(probe);
    const unsigned int gain = ProbeIds::Get().gain;
    BindParameter(parameters, "/vyr/Probe", gain);
    parameters.onParameter = [&] { UnbindParameter(parameters, "/vyr/Probe", gain); };
    probe->SetParameter(gain, 0.5f);
    // Both changes are made before anything is delivered. The callback for the first unregisters
    // the view, so nothing may reach it for the second.
    probe->SetParameter(gain, 0.25f);
    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(parameters.changed.size(), 1u);
    EXPECT_EQ(proxy->GetRootNode(), nullptr);

    // A parameter view that leaves when its element goes: its record outlives its own call.
    RecordingView leaving;
    BindParameter(leaving, "/vyr/Probe", gain);
    leaving.onElement = [&](Element* element)
    {
        // Leaving only on null keeps the registration until the probe is removed. The
        // unregistering then happens inside the call being made through that very record.
        if (element == nullptr)
            UnbindParameter(leaving, "/vyr/Probe", gain);
    };
    synth->RemoveOwnedChild(probe);
    EXPECT_EQ(leaving.Elements(), (std::vector<Element*>{probe, nullptr}));
    EXPECT_EQ(proxy->GetRootNode(), nullptr);
}

TEST_F(ElementBindingTest, AListenerAddedDuringAPassIsCalledAtRegistrationAndAgainInThatPass)
{
    Element* first = AddPlain(*synth, "Part", "A");
    RecordingView existing;
    RecordingView added;
    Bind(existing, "/vyr/A");
    // Emptying the path first means that adding the next "A" starts the pass in which the callback
    // registers a further view.
    synth->RemoveOwnedChild(first);
    bool armed = true;
    existing.onElement = [&](Element*)
    {
        if (!armed)
            return;
        // Cleared before the Bind so that the extra registration is made once only, however often
        // this view is called.
        armed = false;
        Bind(added, "/vyr/A");
    };
    Element* second = AddPlain(*synth, "Part", "A");
    EXPECT_EQ(existing.Elements(), (std::vector<Element*>{first, nullptr, second}));
    // The first entry comes from Bind, which finds the node already holding the new element; the
    // second comes when the running pass reaches the added record. Views must therefore accept the
    // same element twice in a row.
    EXPECT_EQ(added.Elements(), (std::vector<Element*>{second, second}));
    Unbind(existing, "/vyr/A");
    Unbind(added, "/vyr/A");
}

TEST_F(ElementBindingTest, AListenerThatBindsItsNodeAgainLeavesNobodyWithAStaleElement)
{
    Element* original = AddPlain(*synth, "Part", "A");
    RecordingView restorer;
    RecordingView other;
    Bind(restorer, "/vyr/A");
    Bind(other, "/vyr/A");
    Element* replacement = nullptr;
    // Told that the element went, the first view puts a new one in its place at once.
    restorer.onElement = [&](Element* element)
    {
        // AddPlain starts a nested pass that calls this view again before replacement is assigned.
        // The test for a null element is what stops a second replacement then, as the nested call
        // carries the new element.
        if (element == nullptr && replacement == nullptr)
            replacement = AddPlain(*synth, "Part", "A");
    };
    // The order is: the outer pass tells the first view null, the nested pass tells both views the
    // replacement, then the outer pass resumes. It has to stop there, or the second view would end
    // on null.
    synth->RemoveOwnedChild(original);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(restorer.Last(), replacement);
    EXPECT_EQ(other.Last(), replacement) << "the outer pass must not tell the stale null afterwards";
    EXPECT_EQ(FindNode("/vyr/A")->GetElement(), replacement);
    Unbind(restorer, "/vyr/A");
    Unbind(other, "/vyr/A");
}
TEST_F(ElementBindingTest, ACallbackMayDestroyTheChildWhoseArrivalItIsBeingToldOf)
{
    AddPlain(*synth, "Layer", "Layer 1");
    RecordingView layers;
    RecordingView ninth;
    Bind(layers, "/vyr/Layer*");
    Bind(ninth, "/vyr/LayerX");
    // "Layer*" sorts before "LayerX": its view removes the newcomer before that node is looked at.
    layers.onElement = [&](Element* element)
    {
        // The cast gives null for a null element too, so the check below covers both an emptied
        // path and an element that is no proxy.
        auto* shared = dynamic_cast<ElementProxy*>(element);
        if (shared == nullptr)
            return;
        for (Element* target : shared->GetTargets())
        {
            if (target->GetName().Get() == "LayerX")
            {
                synth->RemoveOwnedChild(target);
                // Leaves the loop straight after the removal, since the removal changes the
                // proxy's targets and the walk should not go on.
                return;
            }
        }
    };
    // The returned pointer is deliberately not kept: the callback has removed the element by the
    // time this call returns.
    AddPlain(*synth, "Layer", "LayerX");
    // The exact-name view hears nothing at all, neither the newcomer nor a null, because the
    // element was gone before its node was reached. The wildcard proxy is left with "Layer 1"
    // alone.
    EXPECT_TRUE(ninth.bound.empty());
    auto* shared = dynamic_cast<ElementProxy*>(layers.Last());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetTargets().size(), 1u);
    Unbind(layers, "/vyr/Layer*");
    Unbind(ninth, "/vyr/LayerX");
}
} // namespace
