// A keygroup's list of oscillators: the names it gives those that arrive unnamed, the "Oscillators" alias
// that follows the list, the one "Portamento" connection each oscillator gets from its layer's glide, and
// SetOscillator, which leaves exactly one oscillator (or none), and the inner mix bus as wide as the widest
// oscillator.
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Utils/Bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::Keygroup;
using vyr::Oscillator;
using vyr::String;

std::string Alias(vyr::Element& element, const char* name)
{
    String text(name);
    element.ResolveChildAlias(text);
    return text.ToStdString();
}

std::vector<const vyr::SignalConnection*> PortamentoConnections(Oscillator& oscillator)
{
    std::vector<const vyr::SignalConnection*> found;
    if (const vyr::ElementParamEnvelope* pitch = oscillator.GetParameterModulation(Oscillator::GetPitchId()))
        for (std::uint32_t mode : {0u, 1u})
            for (const vyr::SignalConnection* connection : pitch->GetConnectionList(mode))
                if (connection->GetName().Get() == "Portamento")
                    found.push_back(connection);
    return found;
}

TEST(KeygroupOscillatorListTest, UnnamedOscillatorsAreNumberedAndTheAliasNamesThemAll)
{
    Instrument rig;
    EXPECT_EQ(Alias(*rig.keygroup, "Oscillators"), "");

    SineOscillator& first = rig.AddSine();
    EXPECT_EQ(first.GetName().Get(), String("Oscillator"));
    EXPECT_EQ(first.GetDisplayName(), String("Oscillator 1"));
    SineOscillator& second = rig.AddSine();
    EXPECT_EQ(second.GetName().Get(), String("Oscillator 2"));
    EXPECT_EQ(second.GetDisplayName(), String("Oscillator 2"));
    EXPECT_EQ(Alias(*rig.keygroup, "Oscillators"), "{Oscillator,Oscillator 2,}");

    // A named one keeps its names; the next unnamed one takes the first free number.
    auto named = std::make_shared<SineOscillator>();
    named->SetName(String("Oscillator 3"));
    named->SetDisplayName(String("Bright"));
    rig.keygroup->AddOscillator(named);
    EXPECT_EQ(named->GetDisplayName(), String("Bright"));
    SineOscillator& fourth = rig.AddSine();
    EXPECT_EQ(fourth.GetName().Get(), String("Oscillator 4"));
    EXPECT_EQ(Alias(*rig.keygroup, "Oscillators"), "{Oscillator,Oscillator 2,Oscillator 3,Oscillator 4,}");

    // The alias reaches every oscillator, and the selection alias the same set.
    for (const char* alias : {"Oscillators", "Selected Oscillators"})
    {
        std::vector<vyr::Element*> matches;
        rig.keygroup->CollectMatches(String(alias), matches);
        EXPECT_EQ(matches.size(), 4u) << alias;
    }
}

TEST(KeygroupOscillatorListTest, EveryOscillatorGetsOneGlideConnectionBoundToItsLayer)
{
    Instrument rig;
    SineOscillator& inLayer = rig.AddSine();
    inLayer.SetNoteTracking(0.5f);
    SineOscillator& tracked = rig.AddSine();

    // Made before its keygroup joins a layer: bound once it does.
    vyr::Layer* layer = nullptr;
    Keygroup* keygroup = nullptr;
    const auto other = Instrument::MakeProgram(&layer, &keygroup);
    auto* loose = new Keygroup(String());
    auto early = std::make_shared<SineOscillator>();
    early->SetNoteTracking(0.25f);
    loose->AddOscillator(early);
    layer->AddKeygroup(loose);

    struct Case
    {
        Oscillator* oscillator;
        vyr::Layer* layer;
        float ratio;
    };
    // The ratio is the oscillator's note tracking, also when that changed after it was added.
    for (const Case& c :
         {Case{&inLayer, rig.layer, 0.5f}, Case{&tracked, rig.layer, 1.0f}, Case{early.get(), layer, 0.25f}})
    {
        const auto connections = PortamentoConnections(*c.oscillator);
        ASSERT_EQ(connections.size(), 1u) << c.oscillator->GetName().Get().ToStdString();
        const vyr::SignalConnection& glide = *connections.front();
        EXPECT_EQ(glide.GetSourcePath(), String("$Layer/Portamento"));
        EXPECT_EQ(glide.GetSource(), c.layer->GetPortamento());
        EXPECT_FLOAT_EQ(glide.GetRatio(), c.ratio);
        EXPECT_FALSE(glide.IsSaved()) << "made again whenever the oscillator joins a keygroup";
    }
}

TEST(KeygroupOscillatorListTest, SetOscillatorLeavesOneOscillatorOrNone)
{
    Instrument rig;
    rig.AddSine();
    rig.AddSine();
    struct Removals : vyr::Trackable
    {
        void Heard(Keygroup*, Oscillator* gone) { log.push_back(gone); }
        std::vector<Oscillator*> log;
    } heard;
    rig.keygroup->OscillatorRemoved.Connect(&heard, &Removals::Heard);
    std::vector<Oscillator*>& removed = heard.log;

    auto only = std::make_shared<SineOscillator>();
    rig.keygroup->SetOscillator(only);
    EXPECT_EQ(removed.size(), 2u);
    ASSERT_EQ(rig.keygroup->GetOscillators(), std::vector<Oscillator*>{only.get()});
    EXPECT_EQ(only->GetName().Get(), String("Oscillator")) << "the first again";
    EXPECT_EQ(Alias(*rig.keygroup, "Oscillators"), "{Oscillator,}");
    EXPECT_EQ(PortamentoConnections(*only).size(), 1u);

    removed.clear();
    rig.keygroup->SetOscillator(nullptr);
    EXPECT_EQ(removed, std::vector<Oscillator*>{only.get()});
    EXPECT_TRUE(rig.keygroup->GetOscillators().empty());
    EXPECT_EQ(Alias(*rig.keygroup, "Oscillators"), "");
}

TEST(KeygroupOscillatorListTest, TheInnerMixBusIsAsWideAsTheWidestOscillator)
{
    Instrument rig;
    const auto innerLayout = [&] { return rig.keygroup->GetInnerMixBus()->GetLayout(); };
    EXPECT_EQ(innerLayout(), vyr::ChannelLayout::Stereo) << "no oscillator: the output's layout";

    // One mono oscillator renders one channel, which the centred keygroup pans into both sides alike.
    rig.keygroup->SetParameter(Keygroup::GetPanId(), 0.0f);
    rig.AddSine();
    EXPECT_EQ(innerLayout(), vyr::ChannelLayout::Mono);
    rig.Block({KeyDown(69)});
    rig.Block();
    float peak = 0.0f;
    for (std::uint32_t n = 0; n < kBlockSize; ++n)
    {
        ASSERT_EQ(rig.LastBlock(0, n), rig.LastBlock(1, n)) << n;
        peak = std::max(peak, std::abs(rig.LastBlock(0, n)));
    }
    EXPECT_GT(peak, 0.1f);

    // A stereo oscillator beside it widens the bus; the bus follows when the oscillator turns mono again.
    auto noise = std::make_shared<vyr::NoiseOscillator>(String("Noise"));
    noise->SetStereo(true);
    rig.keygroup->AddOscillator(noise);
    EXPECT_EQ(innerLayout(), vyr::ChannelLayout::Stereo);
    noise->SetStereo(false);
    EXPECT_EQ(innerLayout(), vyr::ChannelLayout::Mono);
}
} // namespace
