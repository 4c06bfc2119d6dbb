// The element proxy: one element standing for all matches of a wildcard path. Writes fan out to the holders
// of the parameter, reads aggregate over them (cached until a target reports a change), connection edits
// and names span every target, and the targets' notifications come out of the proxy's own signals.
#include "BindingTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/UI/Binding/ElementProxy.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::DeathWatch;
using vyr::test::ProbeElement;
using vyr::test::ProbeIds;

// Each test builds probe elements under a synth in the engine, puts an ElementProxy over some of
// them and compares what the proxy answers with the state of the probes. A write through the proxy
// lands in the probes at once, while a read comes from an aggregate that the proxy keeps until a
// change report arrives, so tests call AsyncParameterChannel::DeliverPending where they need a new
// value. The synth owns the probes, and no test deletes a proxy, because a proxy goes with its
// last target.
class ElementProxyTest : public vyr::test::BindingTest
{
  protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        synth = vyr::test::AddPlain(*engine, "Synth", "vyr");
    }

    /** Probes named "Probe 0", "Probe 1", ... under the synth; bare ones lack gain, mode and on. */
    std::vector<ProbeElement*> AddProbes(std::size_t count, bool bare = false)
    {
        // The number runs on across calls, so that names stay distinct when one test calls this
        // more than once: AddProbes(3) gives Probe 0 to Probe 2, and AddProbes(2) after it gives
        // Probe 3 and Probe 4.
        std::vector<ProbeElement*> probes;
        for (std::size_t index = 0; index < count; ++index)
        {
            auto* probe = new ProbeElement(
                String("Probe ") + String::FromUInt(static_cast<std::uint32_t>(nextProbe++)), !bare);
            // From here on the synth decides how long the probe lives; the returned pointers are
            // plain and end with RemoveOwnedChild.
            synth->AdoptChild(probe);
            probes.push_back(probe);
        }
        return probes;
    }

    /** Made as the engine proxy makes it; it deletes itself with its last target. */
    static ElementProxy* MakeProxy(const std::vector<ProbeElement*>& targets)
    {
        // A vector of ProbeElement* does not convert to a vector of Element*, so it is copied
        // through its iterators. The targets are handed over as a list and the path is not
        // resolved here, which lets a test cover just some of the probes.
        return new ElementProxy(std::vector<Element*>(targets.begin(), targets.end()), "/vyr/Probe *",
                                "Probe *");
    }

    Element* synth = nullptr;
    // The fixture is built anew for each test, so numbering starts at 0 in every one.
    int nextProbe = 0;
};

// Each case makes its own probes and its own proxy, so no value cached for one case can answer the
// next.
TEST_F(ElementProxyTest, ReadsAggregateEachTypeAndFlagWhetherTheTargetsDisagree)
{
    const ProbeIds& ids = ProbeIds::Get();
    struct FloatCase
    {
        std::vector<float> values;
        float expected;
        int differs;
    };
    // The values are exact in binary, so the means can be compared with EXPECT_EQ: 0.25 + 0.5 +
    // 0.75 is 1.5, and a third of that is 0.5.
    for (const FloatCase& c :
         std::vector<FloatCase>{{{0.25f, 0.5f, 0.75f}, 0.5f, 1}, {{0.5f, 0.5f, 0.5f}, 0.5f, 0}})
    {
        const std::vector<ProbeElement*> probes = AddProbes(c.values.size());
        for (std::size_t i = 0; i < probes.size(); ++i)
            probes[i]->SetParameter(ids.gain, c.values[i]);
        // Starts at -1, a value the proxy does not report, so that 0 or 1 afterwards proves the
        // flag was written.
        int differs = -1;
        EXPECT_EQ(MakeProxy(probes)->GetParameter<float>(ids.gain, &differs), c.expected);
        EXPECT_EQ(differs, c.differs);
    }

    // {1, 2} sums to 3 and gives 1, which rules out rounding to nearest; {-1, -2} sums to -3 and
    // gives -1, which rules out rounding down to -2.
    struct IntCase
    {
        std::vector<std::int32_t> values;
        std::int32_t expected;
        int differs;
    };
    // The mean truncates toward zero.
    for (const IntCase& c : std::vector<IntCase>{{{1, 2}, 1, 1}, {{-1, -2}, -1, 1}, {{3, 3}, 3, 0}})
    {
        const std::vector<ProbeElement*> probes = AddProbes(c.values.size());
        for (std::size_t i = 0; i < probes.size(); ++i)
            probes[i]->SetParameter(ids.mode, c.values[i]);
        int differs = -1;
        EXPECT_EQ(MakeProxy(probes)->GetParameter<std::int32_t>(ids.mode, &differs), c.expected);
        EXPECT_EQ(differs, c.differs);
    }

    struct BoolCase
    {
        std::vector<bool> values;
        bool expected;
        int differs;
    };
    // The flag parameter combines like a logical and: in the mixed case the answer is false, with
    // differs at 1.
    for (const BoolCase& c : std::vector<BoolCase>{{{true, true}, true, 0}, {{true, false}, false, 1}})
    {
        const std::vector<ProbeElement*> probes = AddProbes(c.values.size());
        // The cast makes sure SetParameter is given a plain bool and not whatever type
        // vector<bool> hands out.
        for (std::size_t i = 0; i < probes.size(); ++i)
            probes[i]->SetParameter(ids.on, static_cast<bool>(c.values[i]));
        int differs = -1;
        EXPECT_EQ(MakeProxy(probes)->GetParameter<bool>(ids.on, &differs), c.expected);
        EXPECT_EQ(differs, c.differs);
    }

    // Text: the value of the last target in the proxy's order.
    for (const std::vector<std::string>& values : {std::vector<std::string>{"A", "A"}, {"A", "B"}})
    {
        const std::vector<ProbeElement*> probes = AddProbes(values.size());
        for (std::size_t i = 0; i < probes.size(); ++i)
            probes[i]->SetParameter(ids.label, String(values[i]));
        ElementProxy* proxy = MakeProxy(probes);
        // The targets are a std::set of pointers, ordered by address, so either probe may be the
        // last one. The expected text is therefore read from that target and not taken from the
        // end of the values.
        const Element* last = *proxy->GetTargets().rbegin();
        int differs = -1;
        EXPECT_EQ(proxy->GetParameter<String>(ids.label, &differs), last->GetParameter<String>(ids.label));
        EXPECT_EQ(differs, values[0] == values[1] ? 0 : 1);
    }
}

// The bare probe has no gain, so it must drop out of both the write and the mean instead of
// counting as zero.
TEST_F(ElementProxyTest, AParameterOnlySomeTargetsHoldIsWrittenToAndReadFromThoseOnly)
{
    const ProbeIds& ids = ProbeIds::Get();
    ProbeElement* full = AddProbes(1)[0];
    ProbeElement* bare = AddProbes(1, true)[0];
    ElementProxy* proxy = MakeProxy({full, bare});

    proxy->SetParameterDeferred(ids.gain, 0.75f, false);
    EXPECT_EQ(full->GetParameter<float>(ids.gain), 0.75f);
    int differs = -1;
    // Were the bare probe counted with 0, the mean would be 0.375 and differs would be 1.
    EXPECT_EQ(proxy->GetParameter<float>(ids.gain, &differs), 0.75f) << "the bare probe does not count";
    EXPECT_EQ(differs, 0);

    // Information comes from the first target only, holder or not; reads and writes still reach holders.
    const Element* first = *proxy->GetTargets().begin();
    // Either probe can come first in the address order, so the expectation is whatever that one
    // answers, even if it is the bare probe.
    EXPECT_EQ(proxy->GetFloatParameterInfo(ids.gain), first->GetFloatParameterInfo(ids.gain));
    EXPECT_NE(proxy->GetFloatParameterInfo(ids.trim), nullptr) << "both hold trim";

    // Nobody holds it: a neutral value.
    const ParameterId unknown = 999999;
    // With no holder the mean is 0, the text is null, and the bool is true, which is what a
    // logical and over nothing gives.
    EXPECT_EQ(proxy->GetParameter<float>(unknown), 0.0f);
    EXPECT_TRUE(proxy->GetParameter<bool>(unknown));
    EXPECT_TRUE(proxy->GetParameter<String>(unknown).IsNull());
    proxy->SetParameter(unknown, 1.0f); // nothing to write to
}

TEST_F(ElementProxyTest, ReadsAreCachedUntilATargetReportsAChange)
{
    const ProbeIds& ids = ProbeIds::Get();
    const std::vector<ProbeElement*> probes = AddProbes(2);
    probes[0]->SetParameter(ids.gain, 0.5f);
    probes[1]->SetParameter(ids.gain, 0.5f);
    ElementProxy* proxy = MakeProxy(probes);
    // The reports of the writes above are delivered now, so that they cannot drop the cache in the
    // middle of the steps below.
    AsyncParameterChannel::DeliverPending();
    // This read also fills the cache that the stale read further down depends on.
    ASSERT_EQ(proxy->GetParameter<float>(ids.gain), 0.5f);

    proxy->SetParameter(ids.gain, 1.0f);
    EXPECT_EQ(probes[0]->GetParameter<float>(ids.gain), 1.0f) << "written to every target at once";
    // Code that writes through the proxy and reads back at once gets the old value; it has to wait
    // for the delivery.
    EXPECT_EQ(proxy->GetParameter<float>(ids.gain), 0.5f) << "the cached aggregate, until notified";

    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(proxy->GetParameter<float>(ids.gain), 1.0f);

    // Any change invalidates every cached id.
    ASSERT_EQ(proxy->GetParameter<std::int32_t>(ids.mode), 0);
    probes[1]->SetParameter(ids.gain, 0.0f);
    probes[1]->SetParameter(ids.mode, std::int32_t{4});
    EXPECT_EQ(proxy->GetParameter<std::int32_t>(ids.mode), 0);
    AsyncParameterChannel::DeliverPending();
    // Mode is now 0 and 4, mean 2; gain is 1.0 and 0.0, mean 0.5.
    EXPECT_EQ(proxy->GetParameter<std::int32_t>(ids.mode), 2);
    EXPECT_EQ(proxy->GetParameter<float>(ids.gain), 0.5f);
}

TEST_F(ElementProxyTest, NamesAreFreeInEveryTargetAndConnectionEditsReachEveryTarget)
{
    const ProbeIds& ids = ProbeIds::Get();
    const std::vector<ProbeElement*> probes = AddProbes(2);
    vyr::test::AddPlain(*probes[0], "Oscillator", "Osc 0");
    vyr::test::AddPlain(*probes[1], "Oscillator", "Osc 1");
    ElementProxy* proxy = MakeProxy(probes);
    // Osc 0 is taken in the first probe only and Osc 1 in the second only, yet both are skipped,
    // since the name must be free in all targets.
    EXPECT_EQ(proxy->MakeUniqueName("Osc ", 0), "Osc 2");
    // The second argument is the number to start from; 5 is free everywhere, so it is used as it
    // is.
    EXPECT_EQ(proxy->MakeUniqueName("Osc ", 5), "Osc 5");

    EXPECT_EQ(proxy->MakeConnectionName(ids.gain), "SignalConnection 0");
    ModulationRequest request;
    request.parameterId = ids.gain;
    request.source = "LFO";
    // The request carries no name, and each target ends up with the same one, so that one name can
    // later remove the connection from all of them.
    proxy->AddConnection(request, false);
    for (ProbeElement* probe : probes)
    {
        std::vector<String> names;
        probe->GetParameterConnections(ids.gain, names, 0);
        EXPECT_EQ(names, std::vector<String>{"SignalConnection 0"});
    }
    request.name = "SignalConnection 1";
    // Added to one probe directly, behind the proxy's back: number 0 is now used in both probes
    // and number 1 in one, which leaves 2.
    probes[1]->AddConnection(request, false);
    EXPECT_EQ(proxy->MakeConnectionName(ids.gain), "SignalConnection 2") << "the lowest number free in all";
    EXPECT_EQ(proxy->MakeConnectionName(ids.trim), "SignalConnection 0") << "trim has no modulation holder";

    proxy->RemoveConnection(ids.gain, "SignalConnection 0", false);
    std::vector<String> names;
    probes[1]->GetParameterConnections(ids.gain, names, 0);
    EXPECT_EQ(names, std::vector<String>{"SignalConnection 1"});
    // Number 0 is free again in both probes, so the gap is filled although the second probe still
    // uses 1.
    EXPECT_EQ(proxy->MakeConnectionName(ids.gain), "SignalConnection 0");
}

TEST_F(ElementProxyTest, TheTargetsNotificationsComeOutOfTheProxysOwnSignals)
{
    // The child and alias handlers write to one log, so the order across the four signals is
    // checked as well.
    struct Heard : Trackable
    {
        // Keeps the name and not the child pointer, which could no longer be read once the child
        // has been removed.
        void Child(Element* element, Element* child) { log.push_back({element, child->GetName().Get()}); }
        void Alias(Element* element, const String& alias) { log.push_back({element, alias}); }
        void Parameter(const Element& element, unsigned int) { parameters.push_back(&element); }
        std::vector<std::pair<Element*, String>> log;
        std::vector<const Element*> parameters;
    } heard;

    const std::vector<ProbeElement*> probes = AddProbes(2);
    ElementProxy* proxy = MakeProxy(probes);
    ElementSignals& signals = proxy->GetSignals();
    signals.ChildAdded.Connect(&heard, &Heard::Child);
    signals.ChildRemoved.Connect(&heard, &Heard::Child);
    signals.AliasAdded.Connect(&heard, &Heard::Alias);
    signals.AliasChanged.Connect(&heard, &Heard::Alias);
    signals.ParameterChangedAsync.Connect(&heard, &Heard::Parameter);

    Element* child = vyr::test::AddPlain(*probes[0], "Plain", "Extra");
    probes[0]->RemoveOwnedChild(child);
    // The second probe has no child called Extra, but the alias is announced all the same. This
    // one call accounts for the last two entries, which carry the alias and not the name it points
    // to.
    probes[1]->AddChildAlias("Selected", "Extra");
    using Entry = std::pair<Element*, String>;
    // The element in every entry is the proxy, so a listener never learns from it which target
    // changed.
    EXPECT_EQ(heard.log, (std::vector<Entry>{
                             {proxy, "Extra"}, {proxy, "Extra"}, {proxy, "Selected"}, {proxy, "Selected"}}));

    // Unlike the child and alias signals, this one arrives only with the delivery below.
    probes[1]->SetParameter(ProbeIds::Get().gain, 0.25f);
    AsyncParameterChannel::DeliverPending();
    EXPECT_EQ(heard.parameters, std::vector<const Element*>{proxy});
}

TEST_F(ElementProxyTest, DeletesItselfWhenItsLastTargetDies)
{
    const std::vector<ProbeElement*> probes = AddProbes(3);
    ElementProxy* proxy = MakeProxy(probes);
    DeathWatch watch;
    watch.Watch(*proxy);

    // The middle and then the first probe go before the last, so the proxy must drop single
    // targets and live on in between.
    synth->RemoveOwnedChild(probes[1]);
    EXPECT_EQ(proxy->GetTargets().size(), 2u);
    synth->RemoveOwnedChild(probes[0]);
    EXPECT_EQ(proxy->GetTargets(), (std::set<Element*>{probes[2]}));
    EXPECT_TRUE(watch.dead.empty());

    synth->RemoveOwnedChild(probes[2]);
    // The proxy is gone here; its pointer is only compared as an address.
    EXPECT_EQ(watch.dead, std::vector<Element*>{proxy});
}

TEST_F(ElementProxyTest, TakesPathTypePreparationAndRelativeMatchesFromItsTargets)
{
    const std::vector<ProbeElement*> probes = AddProbes(2);
    // Only this probe is prepared. It heads the list given to the proxy but may come second in the
    // address order, so the expectations below show that the list decides.
    probes[0]->Prepare(64, 48000.0f);
    Element* shared = vyr::test::AddPlain(*probes[0], "Env", "Env");
    vyr::test::AddPlain(*probes[1], "Env", "Env");
    ElementProxy* proxy = new ElementProxy({probes[0], probes[1], probes[0]}, "/vyr/Probe *", "Probe *");

    EXPECT_EQ(proxy->GetTargets().size(), 2u) << "a target listed twice counts once";
    EXPECT_EQ(proxy->GetPath(), "/vyr/Probe *");
    EXPECT_EQ(proxy->GetName().Get(), "Probe *");
    EXPECT_EQ(proxy->GetTypeName().Get(), "Probe");
    EXPECT_TRUE(proxy->IsPrepared()) << "like the first element of the list";
    EXPECT_EQ(proxy->GetMaxBlockSize(), 64);

    // The list already holds the match under the first probe. Collecting finds that one again plus
    // the one under the second probe, and two remain instead of three.
    std::vector<Element*> matches{shared};
    proxy->CollectMatches("Env", matches);
    ASSERT_EQ(matches.size(), 2u) << "merged without duplicates";
    // The merged result is sorted by address, not by target or by order of discovery.
    EXPECT_LT(matches[0], matches[1]);
}

TEST_F(ElementProxyTest, TakesTheTypeOfItsFirstTargetEachTimeItsTargetsAreSet)
{
    const std::vector<ProbeElement*> probes = AddProbes(1);
    Element* env = vyr::test::AddPlain(*synth, "Env", "Env");
    Element* lfo = vyr::test::AddPlain(*synth, "LFO", "Lfo");
    // An empty proxy stays alive: it is the death of its last target that deletes it, not the lack
    // of targets.
    ElementProxy* proxy = new ElementProxy({}, "/vyr/*", "*");
    EXPECT_EQ(proxy->GetTypeName().Get(), "ElementProxy") << "until it has a target";

    // The type comes from the head of the list as passed, whatever the address order in the set.
    // The types LFO and names such as Lfo differ in case, so the checks below cannot pass on the
    // name.
    proxy->SetTargets({env, probes[0]});
    EXPECT_EQ(proxy->GetTypeName().Get(), "Env");
    proxy->SetTargets({lfo});
    EXPECT_EQ(proxy->GetTypeName().Get(), "LFO");
    proxy->SetTargets({probes[0], lfo});
    EXPECT_EQ(proxy->GetTypeName().Get(), "Probe");
}
} // namespace
