// The buses of a synth element and the routing of its children, aux effects and sends, including routes by
// name to buses that go away (removed aux effects) and the older documents' names of host outputs.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace vyr::test::synth
{
namespace
{
/** An engine with a main output and the extra outputs "Out 2" and "Out 3", and a synth below it. */
struct EngineTree
{
    // The engine gets its three external buses at indices 0 to 2, and the synth, below it, two
    // unnamed aux effects. With no children there yet, they become Aux0 and Aux1, the names the
    // routes in the tests rely on.
    EngineTree()
    {
        engine.SetOutputBus(0, main.bus.get());
        engine.SetOutputBus(1, out2.bus.get());
        engine.SetOutputBus(2, out3.bus.get());
        engine.AddProcessingChild(synth.get());
        synth->AddAuxEffect(new AuxEffect());
        synth->AddAuxEffect(new AuxEffect());
    }

    // Call this once the tree is complete. The synth is prepared directly and handed the main bus
    // by hand; setting output bus 0 is what builds its inner, aux and send buses.
    void Prepare()
    {
        synth->Prepare(SynthRig::kBlockSize, SynthRig::kSampleRate);
        synth->SetOutputBus(0, main.bus.get());
    }

    // Runs the synth itself, not the engine. All three external buses are begun anew, because a
    // child may write straight into "Out 2" or "Out 3" and would otherwise add to the samples of
    // the block before.
    void Render(std::uint32_t frames = 64)
    {
        context.BeginBlock();
        for (TestBus* bus : {&main, &out2, &out3})
            bus->Begin(static_cast<int>(frames));
        synth->Process(context, frames);
        context.EndBlock(frames);
    }

    /** A part with a send to the synth's aux effect `aux`, and a source of `dc` below it. */
    std::shared_ptr<TestSynthElement> AddSendingPart(const char* name, int aux, float dc)
    {
        // The destination is a path seen from the router: the first ".." is the part, the second
        // the synth. With aux = 1 it reads "../../Aux1".
        auto part = Make<TestSynthElement>(name);
        auto* router = new BusRouter();
        router->SetDestination(String("../../Aux%1").Arg(aux));
        router->SetParameter(BusRouter::GetGainId(), 1.0f);
        part->AddBusRouter(router);
        part->AddChild(Make<DcSource>(dc));
        synth->AddChild(part);
        return part;
    }

    // Before the engine is built: its bindings need the registered parameters.
    const bool registered = (RegisterSynthElementUnits(), RegisterEngineTestParameters() != 0);
    RenderContext context;
    // The buses are declared above the engine and the synth and so are destroyed after both, which
    // keep plain pointers to them in their output slots.
    TestBus main;
    TestBus out2{ChannelLayout::Stereo, "Out 2"};
    TestBus out3{ChannelLayout::Stereo, "Out 3"};
    Engine engine;
    std::shared_ptr<TestSynthElement> synth = Make<TestSynthElement>("vyr");
};

// The cast is unchecked and so is the index: the caller must know that an aux effect stands there.
AuxEffect* AuxAt(BasicSynthElement& element, std::size_t index)
{
    return static_cast<AuxEffect*>(element.GetAuxEffects()[index]);
}
} // namespace

TEST(SynthElementRouting, OutputBusesListAuxThenSendBuses)
{
    auto element = Make<TestSynthElement>("Part");
    element->AddAuxEffect(new AuxEffect());
    element->AddAuxEffect(new AuxEffect());
    element->AddBusRouter(new BusRouter());
    SynthRig rig(element);

    // One external bus, two aux buses and one send bus make four. Bus 0 belongs to the rig, so the
    // element's own names start at index 1: bus 3 is compared with names[2], "AuxSend0".
    ASSERT_EQ(element->GetNumOutputBuses(), 4u);
    EXPECT_EQ(element->GetOutputBus(0), rig.main.bus.get());
    const std::vector<const char*> names{"Aux0", "Aux1", "AuxSend0"};
    for (unsigned i = 1; i < 4; ++i)
        EXPECT_EQ(element->GetOutputBus(i)->GetName(), String(names[i - 1]));
    AuxEffect* aux = AuxAt(*element, 0);
    // Output 0 of an aux effect is the aux bus that sends write into; output 1 leads back into the
    // element's inner mix.
    EXPECT_EQ(aux->GetOutputBus(0), element->GetAuxBus(0));
    EXPECT_EQ(aux->GetOutputBus(1), element->GetInnerMixBus());
    EXPECT_EQ(element->GetBusRouters()[0]->GetOutputBus(0), element->GetSendBus(0));
    EXPECT_EQ(element->GetInnerMixBus()->GetLayout(), ChannelLayout::Stereo);

    // A router added to the prepared element takes the next index, and keeps it after a rebuild.
    auto single = Make<TestSynthElement>("Layer");
    single->AddAuxEffect(new AuxEffect());
    SynthRig other(single);
    single->AddBusRouter(new BusRouter());
    EXPECT_EQ(single->GetOutputBus(2), single->GetSendBus(0));
    single->SetOutputBus(0, other.main.bus.get());
    // The send bus is asked for again, so this checks the index after the rebuild, not that the
    // same Bus object survived it.
    EXPECT_EQ(single->GetOutputBus(2), single->GetSendBus(0));
}

TEST(SynthElementRouting, WithoutOutputNothingGetsABusButRoutesElsewhere)
{
    EngineTree tree;
    auto plain = Make<TestSynthElement>("Plain");
    auto external = Make<TestSynthElement>("External");
    external->SetParameter(BasicSynthElement::GetOutputNameId(), "$Engine/Out 2");
    tree.synth->AddChild(plain);
    tree.synth->AddChild(external);
    tree.synth->AddInsertEffect(new ScaleInsert());
    tree.Prepare();
    // Prepare gave the synth a real bus first, so this also checks that buses already built and
    // handed to children and effects are taken back.
    tree.synth->SetOutputBus(0, nullptr);

    EXPECT_EQ(tree.synth->GetInnerMixBus(), nullptr);
    EXPECT_EQ(tree.synth->GetAuxBus(0), nullptr);
    EXPECT_EQ(AuxAt(*tree.synth, 0)->GetOutputBus(0), nullptr);
    EXPECT_EQ(tree.synth->GetInsertEffects()[0]->GetOutputBus(0), nullptr);
    EXPECT_EQ(plain->GetOutputBus(0), nullptr);
    // A route to an engine output does not pass through the synth's buses, so it survives the loss
    // of the synth's own output.
    EXPECT_EQ(external->GetOutputBus(0), tree.out2.bus.get());
    // Nothing is compared here: the block has to get through an aux effect, an insert and a child
    // that have no bus.
    tree.Render();
}

TEST(SynthElementRouting, ChildrenFollowTheirOutputNames)
{
    struct Case
    {
        const char* outputName;
        const char* expectedBus; // null: no bus
        const char* storedName;
    };
    // An empty name means the parent's inner mix, a bare name or "../" a bus of the parent,
    // "$Engine/" an output of the engine. A name that leads nowhere gives no bus instead of
    // falling back to the inner mix, and is stored unchanged. Older host names are rewritten in
    // the stored name too, even where no bus is found, as in the case that ends up as "Out".
    const std::vector<Case> cases{
        {"", "inner", ""},
        {"Aux1", "Aux1", "Aux1"},
        {"../Aux0", "Aux0", "../Aux0"},
        {"../Nowhere", nullptr, "../Nowhere"},
        {"$Engine/Out 3", "Out 3", "$Engine/Out 3"},
        {"$Engine/Tessorin 2", "Out 2", "$Engine/Out 2"},
        {"$Engine/Tessorin 3-4", "Out 3", "$Engine/Out 3"},
        {"$Engine/Stereo Tessorin 1-2", "Out 2", "$Engine/Out 2"},
        {"Tessorin", nullptr, "Out"},
        {"NoSuchElement/Aux0", nullptr, "NoSuchElement/Aux0"},
    };
    for (const Case& c : cases)
    {
        EngineTree tree;
        auto part = Make<TestSynthElement>("Part");
        part->SetParameter(BasicSynthElement::GetOutputNameId(), c.outputName);
        tree.synth->AddChild(part);
        tree.Prepare();
        Bus* expected = nullptr;
        if (c.expectedBus != nullptr)
        {
            const String name(c.expectedBus);
            // "inner" is a mark of this table, not a bus name. Other names are looked up on the
            // synth first and then on the engine, so "Aux1" comes from the former and "Out 3" from
            // the latter.
            expected = name == "inner" ? tree.synth->GetInnerMixBus() : tree.synth->FindOutputBusByName(name);
            if (expected == nullptr)
                expected = tree.engine.FindOutputBusByName(name);
        }
        EXPECT_EQ(part->GetOutputBus(0), expected) << c.outputName;
        EXPECT_EQ(part->GetOutputName(), String(c.storedName)) << c.outputName;
    }
}

TEST(SynthElementRouting, UnnamedEffectsTakeTheFirstFreeNumber)
{
    auto element = Make<TestSynthElement>("Part");
    // An ordinary child takes the name "Aux0", so the aux effect has to move on to number 1. The
    // router has a prefix of its own and still starts at 0.
    element->AddChild(Make<TestSynthElement>("Aux0"));
    auto* aux = new AuxEffect();
    element->AddAuxEffect(aux);
    EXPECT_EQ(aux->GetName().Get(), String("Aux1"));
    auto* router = new BusRouter();
    element->AddBusRouter(router);
    EXPECT_EQ(router->GetName().Get(), String("AuxSend0"));
    auto* named = new AuxEffect("Reverb");
    element->AddAuxEffect(named);
    EXPECT_EQ(named->GetName().Get(), String("Reverb"));
    // Not an aux effect: ignored, and still the caller's.
    auto stranger = Make<TestSynthElement>("Stranger");
    element->AddAuxEffect(stranger.get());
    EXPECT_EQ(element->GetAuxEffects().size(), 2u);
    EXPECT_EQ(stranger->GetParent(), nullptr);
}

TEST(SynthElementRouting, SendsAndRoutesFindAuxEffectsAddedLater)
{
    auto synth = Make<TestSynthElement>("vyr");
    auto part = Make<TestSynthElement>("Part");
    auto* router = new BusRouter();
    router->SetDestination("../../Aux0");
    part->AddBusRouter(router);
    auto direct = Make<DcSource>(0.5f, "Direct");
    direct->SetParameter(BasicSynthElement::GetOutputNameId(), "../../Aux0");
    part->AddChild(direct);
    synth->AddChild(part);
    // The rig builds the buses while no Aux0 exists, so both routes start out unresolved.
    SynthRig rig(synth);
    EXPECT_EQ(router->GetDestinationBus(), nullptr);
    EXPECT_EQ(direct->GetOutputBus(0), nullptr);

    // Adding the effect must resolve the waiting names by itself; neither Prepare nor SetOutputBus
    // is called again.
    synth->AddAuxEffect(new AuxEffect());
    EXPECT_EQ(router->GetDestinationBus(), synth->GetAuxBus(0));
    EXPECT_EQ(direct->GetOutputBus(0), synth->GetAuxBus(0));
}

TEST(SynthElementRouting, RemovingAnAuxEffectWhilePartsSendToItIsClean)
{
    EngineTree tree;
    std::vector<std::shared_ptr<TestSynthElement>> parts;
    // Parts 0 and 2 send to Aux0, parts 1 and 3 to Aux1, so removing Aux0 cuts off half of them
    // and must leave the others connected.
    for (int i = 0; i < 4; ++i)
        parts.push_back(tree.AddSendingPart(String("Part %1").Arg(i).CStr(), i % 2, 0.25f));
    auto direct = Make<DcSource>(0.5f, "Direct");
    direct->SetParameter(BasicSynthElement::GetOutputNameId(), "../../Aux0");
    parts[0]->AddChild(direct);
    // A factor of 1 leaves the samples alone but still counts calls, which shows that Aux0 was
    // really rendered before it is removed.
    auto* insert = new ScaleInsert(1.0f);
    AuxAt(*tree.synth, 0)->AddInsertEffect(insert);
    tree.Prepare();
    for (int block = 0; block < 3; ++block)
        tree.Render();
    EXPECT_EQ(direct->GetOutputBus(0), tree.synth->GetAuxBus(0));
    EXPECT_GT(insert->calls, 0);

    // The remaining effect moves to index 0 but keeps its name, which is why its bus is looked up
    // as "Aux1" below. The main bus and that one aux bus make two.
    tree.synth->RemoveAuxEffect(tree.synth->GetAuxEffects()[0]);
    ASSERT_EQ(tree.synth->GetAuxEffects().size(), 1u);
    EXPECT_EQ(tree.synth->GetNumOutputBuses(), 2u);
    EXPECT_EQ(direct->GetOutputBus(0), nullptr);
    EXPECT_EQ(parts[0]->GetBusRouters()[0]->GetDestinationBus(), nullptr);
    EXPECT_EQ(parts[1]->GetBusRouters()[0]->GetDestinationBus(), tree.synth->FindOutputBusByName("Aux1"));
    for (int block = 0; block < 3; ++block)
        tree.Render();

    tree.synth->RemoveAllAuxEffects();
    EXPECT_EQ(parts[1]->GetBusRouters()[0]->GetDestinationBus(), nullptr);
    tree.Render();
    // A router that somebody else holds outlives its part without pointing into the tree.
    std::shared_ptr<Element> kept = parts[1]->GetBusRouters()[0]->GetSharedPointer();
    // Both the synth and the vector hold the parts, so both must let go before a part can be
    // destroyed while its router lives on.
    tree.synth->RemoveAllChildren();
    parts.clear();
    EXPECT_EQ(static_cast<BusRouter*>(kept.get())->GetOutputBus(0), nullptr);
}

TEST(SynthElementRouting, RebuildingBusesKeepsRoutesByNameValid)
{
    EngineTree tree;
    auto part = tree.AddSendingPart("Part", 1, 0.25f);
    auto direct = Make<DcSource>(0.5f, "Direct");
    direct->SetParameter(BasicSynthElement::GetOutputNameId(), "../../Aux1");
    part->AddChild(direct);
    tree.Prepare();
    tree.Render();
    for (int i = 0; i < 3; ++i)
    {
        // Setting the same bus again still rebuilds the synth's buses. The aux bus is fetched
        // afresh in each round, so a route that kept a pointer from the round before would not
        // match, and rendering would write through it.
        tree.synth->SetOutputBus(0, tree.main.bus.get());
        EXPECT_EQ(direct->GetOutputBus(0), tree.synth->GetAuxBus(1));
        EXPECT_EQ(part->GetBusRouters()[0]->GetDestinationBus(), tree.synth->GetAuxBus(1));
        tree.Render();
    }
}
} // namespace vyr::test::synth
