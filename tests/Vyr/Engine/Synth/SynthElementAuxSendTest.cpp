// Aux effects and bus routers on their own: positional parameter ids, the lookup of a send's destination
// (paths, and older documents' bare bus names), and sends rendered from inside a host block.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace vyr::test::synth
{
namespace
{
// Gives the id for a position in a parameter list; which parameter it stands for depends on the
// element that resolves it.
ParameterId Generic(std::uint32_t index)
{
    return Element::GetGenericIds().GetId(index);
}

/** Loads the router's attributes from a node with the given destination, as a document of that version. */
void LoadRouterAttributes(BusRouter& router, const char* destination, int version)
{
    // The document owns the node, so the node is gone once this function returns.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("BusRouter");
    document.InsertEndChild(node);
    node->SetAttribute("Destination", destination);
    // The version decides how Destination is read: the tests pass 0 for a bare bus name and 1 for
    // a path.
    router.LoadAttributes(node, version);
}
} // namespace

TEST(SynthElementAuxSend, PositionalParameterIds)
{
    RegisterSynthElementUnits();
    AuxEffect aux("Aux0");
    EXPECT_EQ(aux.ResolveParameterId(Generic(0)), Element::GetBypassId());
    EXPECT_EQ(aux.ResolveParameterId(Generic(1)), AuxEffect::GetGainId());
    EXPECT_EQ(aux.ResolveParameterId(Generic(3)), AuxEffect::GetPreInsertId());
    // A position without a parameter of its own comes back unchanged.
    EXPECT_EQ(aux.ResolveParameterId(Generic(4)), Generic(4));
    // Chain mode changes the order: the display name takes position 0, bypass moves from 0 to 1,
    // and position 3 turns from pre-insert into pan. The same positional id therefore resolves
    // differently before and after this call.
    aux.SetChainMode(true);
    EXPECT_EQ(aux.ResolveParameterId(Generic(0)), AuxEffect::GetDisplayNameId());
    EXPECT_EQ(aux.ResolveParameterId(Generic(1)), Element::GetBypassId());
    EXPECT_EQ(aux.ResolveParameterId(Generic(3)), AuxEffect::GetPanId());

    BusRouter router;
    EXPECT_EQ(router.ResolveParameterId(Generic(0)), Element::GetBypassId());
    EXPECT_EQ(router.ResolveParameterId(Generic(1)), BusRouter::GetPreFaderId());
    EXPECT_EQ(router.ResolveParameterId(Generic(2)), BusRouter::GetGainId());
    EXPECT_EQ(router.ResolveParameterId(Generic(3)), Generic(3));
    // A new router has gain 0 and counts as silent, which is why the send test below sets the gain
    // before it processes.
    EXPECT_FLOAT_EQ(router.GetParameter<float>(BusRouter::GetGainId()), 0.0f);
    EXPECT_TRUE(router.IsSilent());
}

TEST(SynthElementAuxSend, LegacyDestinationsAreFoundUpTheTreeAndRewritten)
{
    struct Case
    {
        const char* bus;
        bool onSynth; // the aux effect is the synth's, two levels up; else the part's
        const char* text;
        // When false, the bare name is kept, the legacy flag stays set and the router has no
        // destination bus.
        bool found;
    };
    // Paths start at the router, so ".." is the part and "../.." the synth. The owner gets two aux
    // effects, Aux0 and Aux1, so Aux7 matches nothing.
    for (const Case c : {Case{"Aux1", false, "../Aux1", true}, Case{"Aux1", true, "../../Aux1", true},
                         Case{"Aux7", true, "Aux7", false}})
    {
        auto synth = Make<TestSynthElement>("vyr");
        auto part = Make<TestSynthElement>("Part");
        synth->AddChild(part);
        BasicSynthElement& owner = c.onSynth ? static_cast<BasicSynthElement&>(*synth) : *part;
        owner.AddAuxEffect(new AuxEffect());
        owner.AddAuxEffect(new AuxEffect());
        auto* router = new BusRouter();
        part->AddBusRouter(router);
        LoadRouterAttributes(*router, c.bus, 0);
        EXPECT_TRUE(router->HasLegacyDestination());
        SynthRig rig(synth);
        // The tree has to be complete by now, since the bus may sit two levels above the router. A
        // name that is found has been replaced by its relative path when this returns.
        router->PostLoad();
        EXPECT_EQ(router->GetDestination(), String(c.text)) << c.bus;
        EXPECT_EQ(router->HasLegacyDestination(), !c.found) << c.bus;
        EXPECT_EQ(router->GetDestinationBus(), c.found ? owner.FindOutputBusByName(c.bus) : nullptr) << c.bus;
    }

    // A version 1 destination is a path from the router; one naming a missing element finds nothing, even
    // after an earlier lookup found a bus.
    auto synth = Make<TestSynthElement>("vyr");
    auto part = Make<TestSynthElement>("Part");
    synth->AddChild(part);
    synth->AddAuxEffect(new AuxEffect());
    auto* router = new BusRouter();
    part->AddBusRouter(router);
    LoadRouterAttributes(*router, "../../Aux0", 1);
    SynthRig rig(synth);
    EXPECT_FALSE(router->HasLegacyDestination());
    // The path was resolved without a call to PostLoad, unlike the bare names above.
    EXPECT_EQ(router->GetDestinationBus(), synth->GetAuxBus(0));
    router->SetDestination("../../Nobody/Aux0");
    EXPECT_EQ(router->GetDestinationBus(), synth->GetAuxBus(0)) << "moves only at the next lookup";
    // Hands the part the bus it already has, just to trigger a new lookup. The path now leads
    // nowhere, so the old bus is dropped instead of kept.
    part->SetOutputBus(0, part->GetOutputBus(0));
    EXPECT_EQ(router->GetDestinationBus(), nullptr);
}

TEST(SynthElementAuxSend, SendFromInsideTheHostBlockWritesItsPartOfTheDestination)
{
    TestBus destination(ChannelLayout::Stereo, "Dest");
    TestBus source(ChannelLayout::Stereo, "Send", 32);
    auto owner = Make<TestSynthElement>("Owner");
    // Makes the bus an output of the owner, which is what lets the router find it as "../Dest".
    owner->SetOutputBus(1, destination.bus.get());
    auto* router = new BusRouter();
    owner->AddBusRouter(router);
    router->SetDestination("../Dest");
    router->SetParameter(BusRouter::GetGainId(), 1.0f);
    router->Prepare(SynthRig::kBlockSize, SynthRig::kSampleRate);
    // The router's own bus 0 is the signal it sends; the result lands in the destination bus.
    router->SetOutputBus(0, source.bus.get());
    ASSERT_EQ(router->GetDestinationBus(), destination.bus.get());

    RenderContext context;
    context.BeginBlock();
    // Moves the position to sample 64 of the host block, so a send of 32 samples covers
    // destination samples 64 to 95.
    context.AdvanceSubBlock(64);
    // Both silent: the destination stays marked silent.
    destination.Begin(128);
    source.Begin(32);
    router->Process(context, 32);
    EXPECT_TRUE(destination.bus->IsSilent());

    for (auto& channel : source.storage)
        std::fill(channel.begin(), channel.end(), 1.0f);
    // Filling the storage directly does not touch the bus's silent flag, so it is cleared by hand.
    source.bus->SetSilent(false);
    // The context has not advanced since the silent pass, so this writes to the same range.
    router->Process(context, 32);
    EXPECT_FALSE(destination.bus->IsSilent());
    // Samples 63 and 96 lie just outside the range and stay 0, while 64 and 95 are its first and
    // last and get 1.0 * gain 1.0 = 1.0.
    EXPECT_FLOAT_EQ(destination.At(0, 63), 0.0f);
    EXPECT_FLOAT_EQ(destination.At(0, 64), 1.0f);
    EXPECT_FLOAT_EQ(destination.At(1, 95), 1.0f);
    EXPECT_FLOAT_EQ(destination.At(1, 96), 0.0f);
}
} // namespace vyr::test::synth
