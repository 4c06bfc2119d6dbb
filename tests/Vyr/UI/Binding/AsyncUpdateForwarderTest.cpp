// The forwarder: triggers from any thread become one emission on the message thread (the test thread, whose
// message loop the test pumps).
#include "BindingTestSupport.h"

#include "Vyr/UI/Binding/AsyncUpdateForwarder.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using vyr::test::PumpMessagesFor;
using vyr::test::PumpMessagesUntil;

// The number of entries counts the emissions, and each entry tells which thread ran the slot.
struct Handler : Trackable
{
    void OnUpdate() { threads.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

class AsyncUpdateForwarderTest : public ::testing::Test
{
  protected:
    // Creating the message manager here makes the test thread the message thread, on which the
    // emissions are expected.
    void SetUp() override { juce::MessageManager::getInstance(); }
};

TEST_F(AsyncUpdateForwarderTest, TriggersFromAWorkerBeforeDeliveryGiveOneEmissionOnTheMessageThread)
{
    AsyncUpdateForwarder forwarder;
    Handler handler;
    forwarder.Connect(&handler, &Handler::OnUpdate);
    std::thread worker(
        [&forwarder]
        {
            for (int index = 0; index < 100; ++index)
                forwarder.triggerAsyncUpdate();
        });
    worker.join();
    // The join has put all 100 triggers in before the loop is pumped, so they can merge, and
    // nothing may have been delivered yet.
    EXPECT_TRUE(handler.threads.empty());

    ASSERT_TRUE(PumpMessagesUntil([&] { return !handler.threads.empty(); }));
    // Pumping on after the first emission gives a surplus one time to show; without it the count
    // of 1 could pass too early.
    PumpMessagesFor(std::chrono::milliseconds(50));
    ASSERT_EQ(handler.threads.size(), 1u);
    EXPECT_EQ(handler.threads[0], std::this_thread::get_id());

    // Connected as the slot of another signal, as the browsers do.
    SignalN<dummy_mutex> source;
    // The slot is the trigger of the JUCE base class, so the two emits below only request an
    // update and merge into one, taking the count from 1 to 2.
    source.Connect(&forwarder, &juce::AsyncUpdater::triggerAsyncUpdate);
    source.Emit();
    source.Emit();
    EXPECT_EQ(handler.threads.size(), 1u) << "never at once";
    ASSERT_TRUE(PumpMessagesUntil([&] { return handler.threads.size() == 2; }));
    PumpMessagesFor(std::chrono::milliseconds(50));
    EXPECT_EQ(handler.threads.size(), 2u);
    source.Disconnect(&forwarder, &juce::AsyncUpdater::triggerAsyncUpdate);
}

TEST_F(AsyncUpdateForwarderTest, NothingIsDeliveredWithoutHandlersOrAfterDestruction)
{
    {
        AsyncUpdateForwarder lonely;
        lonely.triggerAsyncUpdate();
        PumpMessagesFor(std::chrono::milliseconds(50));
        EXPECT_FALSE(lonely.isUpdatePending());
    }

    Handler handler;
    auto forwarder = std::make_unique<AsyncUpdateForwarder>();
    forwarder->Connect(&handler, &Handler::OnUpdate);
    forwarder->triggerAsyncUpdate();
    // Destroyed with an update still pending; the pumping that follows would expose a late call
    // into the handler.
    forwarder.reset();
    PumpMessagesFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(handler.threads.empty());
}

TEST_F(AsyncUpdateForwarderTest, AHandlerMayDestroyTheForwarder)
{
    auto forwarder = std::make_unique<AsyncUpdateForwarder>();
    struct Closer : Trackable
    {
        std::unique_ptr<AsyncUpdateForwarder>* owner = nullptr;
        int calls = 0;
        void OnUpdate()
        {
            ++calls;
            // This destroys the forwarder while its own emission is still on the stack, so the
            // emission must not touch it once this slot returns.
            owner->reset();
        }
    } closer;
    Handler after;
    closer.owner = &forwarder;
    forwarder->Connect(&after, &Handler::OnUpdate);
    forwarder->Connect(&closer, &Closer::OnUpdate); // newest first: called before `after`
    forwarder->triggerAsyncUpdate();
    ASSERT_TRUE(PumpMessagesUntil([&] { return closer.calls == 1; }));
    EXPECT_EQ(forwarder, nullptr);
    EXPECT_TRUE(after.threads.empty()) << "the slots went with the forwarder";
}
} // namespace
