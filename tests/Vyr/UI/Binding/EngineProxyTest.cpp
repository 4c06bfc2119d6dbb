// The engine proxy: path resolution (plain paths to elements, wildcard paths to one shared element proxy per
// path string), root switches, error delivery on the message thread, and the edit-gesture signals.
#include "BindingTestSupport.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/Widgets/SimpleApplicationCommandTarget.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::AddPlain;
using vyr::test::DeathWatch;
using vyr::test::PumpMessagesFor;
using vyr::test::PumpMessagesUntil;
using vyr::test::RecordingView;

// These tests run an EngineProxy over a small engine tree: getElement turns paths into elements or
// shared element proxies, and SetRootElement moves bound views and error delivery to another
// engine. Errors of the engine are queued and reach listeners when the message loop is pumped or
// the root is switched, while errors reported on the proxy itself arrive within the call. The
// recorders keep what they were told, so whole sequences can be compared. They live on the stack,
// so each one is taken off the proxy before its test ends.
class RecordingErrorListener : public ErrorListener
{
  public:
    void ErrorReported(Error* error) override
    {
        contexts.push_back(error->GetContext());
        details.push_back(error->GetDetail());
        sources.push_back(error->GetSource());
        // None of these vectors is locked. That holds only because delivery stays on one thread,
        // and the recorded ids let a test check it.
        threads.push_back(std::this_thread::get_id());
        // Runs after the error is recorded, so a callback that changes the listener set does not
        // lose the entry.
        if (onError)
            onError();
    }

    std::vector<String> contexts;
    std::vector<String> details;
    std::vector<String> sources;
    std::vector<std::thread::id> threads;
    std::function<void()> onError;
};

// The tree is a synth at /vyr with Part 0 and Part 1, plus the alias Selected Part that leads to
// Part 0.
class EngineProxyTest : public vyr::test::BindingTest
{
  protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        synth = AddPlain(*engine, "Synth", "vyr");
        part0 = AddPlain(*synth, "Part", "Part 0");
        part1 = AddPlain(*synth, "Part", "Part 1");
        synth->AddChildAlias("Selected Part", "Part 0");
    }

    Element* synth = nullptr;
    Element* part0 = nullptr;
    Element* part1 = nullptr;
};

TEST_F(EngineProxyTest, APlainPathGivesTheElementAndForceGivesASharedProxy)
{
    // The alias is followed to the element itself; a path that matches nothing gives null.
    EXPECT_EQ(proxy->getElement("/vyr/Selected Part", false), part0);
    EXPECT_EQ(proxy->getElement("/vyr/Part 9", false), nullptr);
    EXPECT_EQ(proxy->GetSharedProxyCount(), 0u) << "plain paths make no proxy";

    auto* forced = dynamic_cast<ElementProxy*>(proxy->getElement("/vyr/Selected Part", true));
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->GetTargets(), std::set<Element*>{part0});
    // The forced proxy is named after the last piece of the path, not after its target, whose own
    // name is Part 0.
    EXPECT_EQ(forced->GetName().Get(), "Selected Part");
    EXPECT_EQ(proxy->GetSharedProxyCount(), 1u);
}

TEST_F(EngineProxyTest, AWildcardPathSharesOneProxyPerPathStringAndRefreshesItsTargets)
{
    // A wildcard without a match gives null, the same answer as a plain path that leads nowhere.
    EXPECT_EQ(proxy->getElement("/vyr/Layer*", false), nullptr);
    EXPECT_EQ(proxy->GetSharedProxyCount(), 0u) << "no match, nothing made";

    auto* parts = dynamic_cast<ElementProxy*>(proxy->getElement("/vyr/Part*", false));
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->GetTargets(), (std::set<Element*>{part0, part1}));
    EXPECT_EQ(parts->GetPath(), "/vyr/Part*");

    Element* part2 = AddPlain(*synth, "Part", "Part 2");
    // Asking again with the same string both finds the existing proxy and brings Part 2 into it,
    // so holders of the old pointer see the new target too.
    EXPECT_EQ(proxy->getElement("/vyr/Part*", false), parts) << "the same proxy, refreshed";
    EXPECT_EQ(parts->GetTargets(), (std::set<Element*>{part0, part1, part2}));

    // Both patterns match the same three parts; sharing goes by the text of the path and not by
    // what it matches.
    Element* byName = proxy->getElement("/vyr/Part ?", false);
    EXPECT_NE(byName, parts) << "another path string, another proxy";
    EXPECT_EQ(proxy->GetSharedProxyCount(), 2u);
}

TEST_F(EngineProxyTest, AProxyWhoseTargetsAllDiedIsForgottenAndMadeAfreshOnTheNextRequest)
{
    Element* layer = AddPlain(*part0, "Layer", "Layer 1");
    Element* first = proxy->getElement("/vyr/Part 0/Layer*", false);
    ASSERT_NE(first, nullptr);
    DeathWatch watch;
    watch.Watch(*first);

    // The layer is the only target, so the proxy dies with it, and the engine proxy must drop its
    // entry or it would hand out a dead pointer later.
    part0->RemoveOwnedChild(layer);
    EXPECT_EQ(watch.dead, std::vector<Element*>{first});
    EXPECT_EQ(proxy->GetSharedProxyCount(), 0u);

    AddPlain(*part0, "Layer", "Layer 2");
    auto* second = dynamic_cast<ElementProxy*>(proxy->getElement("/vyr/Part 0/Layer*", false));
    ASSERT_NE(second, nullptr);
    // The check is on the target and not on the pointer being new, since a fresh proxy may get the
    // address of the dead one.
    EXPECT_EQ(second->GetTargets().size(), 1u);
    EXPECT_EQ(proxy->GetSharedProxyCount(), 1u);
}

TEST_F(EngineProxyTest, SwitchingTheRootRebindsEveryViewAndTheCurrentRootChangesNothing)
{
    RecordingView view;
    Bind(view, "/vyr/Part 1");
    ASSERT_EQ(view.Elements(), std::vector<Element*>{part1});

    proxy->SetRootElement(engine.get());
    EXPECT_EQ(view.bound.size(), 1u) << "the current root: no rebinding";

    auto other = std::make_shared<Engine>();
    // The second engine has the same path as the first, so the view can be bound to the
    // counterpart of its old element.
    Element* otherPart = AddPlain(*AddPlain(*other, "Synth", "vyr"), "Part", "Part 1");
    proxy->SetRootElement(other.get());
    EXPECT_EQ(view.Last(), otherPart);
    EXPECT_EQ(proxy->getElement("/vyr/Part 1"), otherPart);

    auto empty = std::make_shared<Engine>();
    proxy->SetRootElement(empty.get());
    // Three bindings so far: Part 1, its counterpart, and null for the engine without such a path.
    // The view is told null rather than being left with an element of the previous root.
    EXPECT_EQ(view.bound.size(), 3u);
    EXPECT_EQ(view.Last(), nullptr);

    // Goes back to the fixture's engine before the two local engines are destroyed, so the proxy
    // is not left with a dead root.
    proxy->SetRootElement(engine.get());
    EXPECT_EQ(view.Last(), part1);
    Unbind(view, "/vyr/Part 1");
}

TEST_F(EngineProxyTest, EngineErrorsFromWorkerThreadsReachTheListenersOnTheMessageThreadOnly)
{
    RecordingErrorListener listener;
    proxy->AddErrorListener(&listener);
    constexpr int kReports = 200;
    // Written by the worker and read by this thread, hence atomic. The worker clears it after its
    // last report.
    std::atomic<bool> reporting{true};
    std::thread worker(
        [this, &reporting]
        {
            for (int index = 0; index < kReports; ++index)
                part0->ReportError("Sample Not Found", "a.wav");
            reporting = false;
        });
    // The message thread edits the listener set meanwhile, as the error panel opening and closing would.
    RecordingErrorListener transient;
    while (reporting)
    {
        proxy->AddErrorListener(&transient);
        // Pumping while the transient listener is registered gives the timer a chance to deliver
        // to it. How many errors it gets depends on timing, so only their threads are checked
        // below.
        PumpMessagesFor(std::chrono::milliseconds(1));
        proxy->RemoveErrorListener(&transient);
    }
    worker.join();

    ASSERT_TRUE(PumpMessagesUntil([&] { return listener.details.size() >= std::size_t{kReports}; }))
        << "the proxy's timer hands the queued errors over";
    // The wait ends at 200 or more; this line makes it exactly 200, so that no error is lost or
    // delivered twice.
    EXPECT_EQ(listener.details.size(), std::size_t{kReports});
    for (std::thread::id thread : listener.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    for (std::thread::id thread : transient.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(listener.contexts.front(), "Sample Not Found");
    // The source is the path of the element without a leading slash and with a trailing one.
    EXPECT_EQ(listener.sources.front(), "vyr/Part 0/");
    proxy->RemoveErrorListener(&listener);
}

TEST_F(EngineProxyTest, ErrorsQueuedWhileNobodyListensWaitForTheNextListener)
{
    part0->ReportError("Loading", "early");
    // Gives the proxy's timer time to run with no listener present; a timer that emptied the queue
    // regardless would lose the error here.
    PumpMessagesFor(std::chrono::milliseconds(250));

    RecordingErrorListener listener;
    proxy->AddErrorListener(&listener);
    EXPECT_TRUE(listener.details.empty()) << "registering delivers nothing by itself";
    ASSERT_TRUE(PumpMessagesUntil([&] { return !listener.details.empty(); }));
    EXPECT_EQ(listener.details, std::vector<String>{"early"});

    // A new engine's queued errors arrive with the switch.
    auto other = std::make_shared<Engine>();
    other->ReportError("Loading", "from the new engine");
    proxy->SetRootElement(other.get());
    // Nothing is pumped between the switch and this check, so the new root's queue is handed over
    // inside SetRootElement.
    EXPECT_EQ(listener.details, (std::vector<String>{"early", "from the new engine"}));
    proxy->RemoveErrorListener(&listener);
    // The local engine ends with this test, so the root goes back first.
    proxy->SetRootElement(engine.get());
}

TEST_F(EngineProxyTest, WithoutForwardingOnlyTheInterfacesOwnErrorsAreReported)
{
    // A second proxy on the same engine, with forwarding switched off by the last argument.
    EngineProxy quiet(nullptr, engine.get(), false);
    RecordingErrorListener listener;
    quiet.AddErrorListener(&listener);
    part0->ReportError("Loading", "engine error");
    quiet.ReportError("Loading", "Cannot mount the volume");
    EXPECT_EQ(listener.details, std::vector<String>{"Cannot mount the volume"});
    EXPECT_EQ(listener.contexts, std::vector<String>{"Loading"});
    // The interface's own errors come from no element, so they have no source.
    EXPECT_TRUE(listener.sources.front().IsEmpty());
    // That nothing arrives can only be shown by waiting; without the pump the count would be 1 in
    // any case.
    PumpMessagesFor(std::chrono::milliseconds(250));
    EXPECT_EQ(listener.details.size(), 1u) << "the engine's error stays with the engine";
    quiet.RemoveErrorListener(&listener);
}

TEST_F(EngineProxyTest, ListenersAddedTwiceAndListenersRemovedDuringADeliveryAreHandled)
{
    RecordingErrorListener first;
    RecordingErrorListener second;
    proxy->AddErrorListener(&first);
    proxy->AddErrorListener(&first);
    proxy->AddErrorListener(&second);
    // The first listener told removes the other, and itself.
    first.onError = [&]
    {
        // Both removals happen while the proxy is still going through its listeners, so the
        // delivery has to cope with a set that shrinks under it.
        proxy->RemoveErrorListener(&second);
        proxy->RemoveErrorListener(&first);
    };
    proxy->ReportError("Loading", "one");
    EXPECT_EQ(first.details.size(), 1u) << "once, though added twice";
    EXPECT_TRUE(second.details.empty()) << "removed before its turn";

    first.onError = nullptr;
    proxy->ReportError("Loading", "two");
    // The count would be 2 if adding twice had needed two removals.
    EXPECT_EQ(first.details.size(), 1u) << "one removal unregistered it";
}

TEST_F(EngineProxyTest, GestureSignalsCarryTheBoundElementAndTheParameter)
{
    struct HostParameter : Trackable
    {
        void Begin(const Element& element, unsigned int id) { log.push_back({"begin", &element, id}); }
        void End(Element& element, unsigned int id) { log.push_back({"end", &element, id}); }
        struct Entry
        {
            std::string what;
            const Element* element;
            unsigned int id;
            // Compares all three members, which lets the whole log be checked against a list of
            // entries.
            bool operator==(const Entry&) const = default;
        };
        std::vector<Entry> log;
    } host;
    proxy->ParameterGestureBegin.Connect(&host, &HostParameter::Begin);
    proxy->ParameterGestureEnd.Connect(&host, &HostParameter::End);

    const unsigned int gain = vyr::test::ProbeIds::Get().gain;
    Element* plain = proxy->getElement("/vyr/Part 0");
    Element* shared = proxy->getElement("/vyr/Part*");
    // What a widget does around one drag, on a plain and on a wildcard binding.
    for (Element* element : {plain, shared})
    {
        // The signals pass on the element they are given: for the wildcard binding that is the
        // shared proxy, once, and not each part behind it.
        proxy->ParameterGestureBegin.Emit(*element, gain);
        proxy->ParameterGestureEnd.Emit(*element, gain);
    }
    using Entry = HostParameter::Entry;
    EXPECT_EQ(
        host.log,
        (std::vector<Entry>{
            {"begin", plain, gain}, {"end", plain, gain}, {"begin", shared, gain}, {"end", shared, gain}}));
}
} // namespace

TEST_F(EngineProxyTest, OneCommandManagerPerProxyRunsTheCommandsOfItsTargets)
{
    juce::ApplicationCommandManager& manager = proxy->GetCommandManager();
    EXPECT_EQ(&manager, &proxy->GetCommandManager());
    vyr::SimpleApplicationCommandTarget target;
    int ran = 0;
    target.AddCommand(0x5001, "Show in File Manager", [&ran] { ++ran; }, "", "Sample", 0, {});
    // Registering makes the command known to the manager by id and name; setting the first target
    // tells it where to look for someone to run it. Both are needed before the command can be
    // invoked.
    manager.registerAllCommandsForTarget(&target);
    manager.setFirstCommandTarget(&target);
    ASSERT_NE(manager.getCommandForID(0x5001), nullptr);
    EXPECT_EQ(manager.getNameOfCommand(0x5001), "Show in File Manager");
    // The false asks for a direct call and not a posted message, so the counter can be checked on
    // the next line.
    EXPECT_TRUE(manager.invokeDirectly(0x5001, false));
    EXPECT_EQ(ran, 1);
    // The target is local and the manager belongs to the proxy, so the pointer is cleared before
    // the target goes.
    manager.setFirstCommandTarget(nullptr);
}
