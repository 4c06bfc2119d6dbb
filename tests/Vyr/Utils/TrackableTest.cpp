/*
 * Checks that the connections between signals and a tracked receiver are cut from whichever side
 * goes first. A receiver logs its name when a signal reaches it, so the log after an emission
 * shows who was still connected, while GetConnectionCount shows the receiver's own records.
 * Receivers that must die in mid-test sit in a unique_ptr, so that reset picks the moment. Each
 * log is declared before the receivers that point to it and so outlives them.
 */
#include "Vyr/Utils/Trackable.h"

#include "Vyr/Utils/Signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;
using IntSignal = vyr::SignalN<vyr::dummy_mutex, int>;
using TextSignal = vyr::SignalN<vyr::dummy_mutex, const std::string&>;
using NoArgSignal = vyr::SignalN<vyr::dummy_mutex>;

// One receiver with handlers for three signal signatures, all ending in Called, so that a single
// object can be connected to unrelated signal types.
class MultiSignalReceiver : public vyr::Trackable
{
public:
    MultiSignalReceiver(std::string name, Log& log) : name_(std::move(name)), log_(&log) {}

    void OnInt(int) { Called(name_); }
    void OnIntOther(int) { Called(name_ + "'"); }
    void OnText(const std::string&) { Called(name_); }
    void OnNothing() { Called(name_); }

    // Runs inside the handler, after the entry is logged, which lets a test change connections in
    // the middle of an emission. An empty function is skipped.
    std::function<void()> action;

private:
    void Called(const std::string& entry)
    {
        log_->push_back(entry);
        if (action)
            action();
    }

    std::string name_;
    // A pointer rather than a reference, because a reference member would remove the implicit copy
    // assignment that CopyStartsWithoutConnections uses.
    Log* log_;
};

TEST(Trackable, DyingReceiverLeavesEverySignalItWasConnectedTo)
{
    Log log;
    IntSignal ints;
    TextSignal texts;
    NoArgSignal plain;
    MultiSignalReceiver other("O", log);
    auto dying = std::make_unique<MultiSignalReceiver>("D", log);

    ints.Connect(&other, &MultiSignalReceiver::OnInt);
    texts.Connect(&other, &MultiSignalReceiver::OnText);
    plain.Connect(&other, &MultiSignalReceiver::OnNothing);
    ints.Connect(dying.get(), &MultiSignalReceiver::OnInt);
    texts.Connect(dying.get(), &MultiSignalReceiver::OnText);
    plain.Connect(dying.get(), &MultiSignalReceiver::OnNothing);
    EXPECT_EQ(dying->GetConnectionCount(), 3u);

    dying.reset();
    ints.Emit(1);
    texts.Emit("t");
    plain.Emit();
    EXPECT_EQ(log, (Log{"O", "O", "O"}));
    // The other receiver still has a slot in each signal, so the bodies must stay. Once Disconnect
    // takes a signal's last slot, its current body is null instead.
    for (const vyr::SignalBase* signal : std::initializer_list<const vyr::SignalBase*>{&ints, &texts, &plain})
        EXPECT_NE(signal->GetCurrentBody(), nullptr);
    EXPECT_EQ(ints.GetBody()->GetSlotCount(), 1u);
}

// Every connection of a receiver to one signal is recorded and cut, not only the first.
TEST(Trackable, ReceiverConnectedSeveralTimesToOneSignalLosesEverySlot)
{
    using Handler = void (MultiSignalReceiver::*)(int);
    struct Case
    {
        const char* name;
        std::vector<Handler> handlers;
    };
    const Case cases[] = {
        {"two member functions", {&MultiSignalReceiver::OnInt, &MultiSignalReceiver::OnIntOther}},
        {"one member function twice", {&MultiSignalReceiver::OnInt, &MultiSignalReceiver::OnInt}},
        {"three connections", {&MultiSignalReceiver::OnIntOther, &MultiSignalReceiver::OnInt, &MultiSignalReceiver::OnIntOther}},
    };
    for (const Case& c : cases)
    {
        for (const bool duringEmission : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (duringEmission ? ", dying during an emission" : ""));
            Log log;
            IntSignal signal;
            MultiSignalReceiver survivor("S", log);
            auto dying = std::make_unique<MultiSignalReceiver>("D", log);
            for (Handler h : c.handlers)
                signal.Connect(dying.get(), h);
            // The killer is connected last and yet expected first in the log, so emission runs
            // from the newest slot to the oldest. Its action therefore destroys the dying receiver
            // before that receiver's older slots are reached, and no "D" may appear.
            MultiSignalReceiver killer("K", log);
            signal.Connect(&survivor, &MultiSignalReceiver::OnInt);
            signal.Connect(&killer, &MultiSignalReceiver::OnInt);
            EXPECT_EQ(dying->GetConnectionCount(), c.handlers.size());

            if (duringEmission)
                killer.action = [&] { dying.reset(); };
            else
                dying.reset();
            signal.Emit(0);
            EXPECT_EQ(log, (Log{"K", "S"}));
            EXPECT_EQ(signal.GetBody()->GetSlotCount(), 2u);
        }
    }
}

TEST(Trackable, SignalDyingFirstLeavesNothingForTheReceiver)
{
    Log log;
    MultiSignalReceiver r("R", log);
    auto first = std::make_unique<IntSignal>();
    IntSignal second;
    first->Connect(&r, &MultiSignalReceiver::OnInt);
    second.Connect(&r, &MultiSignalReceiver::OnInt);
    EXPECT_EQ(r.GetConnectionCount(), 2u);

    // The dying signal takes its record out of the receiver, so the count drops from 2 to 1 and
    // DisconnectAll has only the live signal left to leave.
    first.reset();
    EXPECT_EQ(r.GetConnectionCount(), 1u);
    r.DisconnectAll();
    EXPECT_EQ(r.GetConnectionCount(), 0u);
    second.Emit(0);
    EXPECT_TRUE(log.empty());
}

// A slot list freed without a signal's goodbye (one used directly) leaves an expired record behind.
TEST(Trackable, ExpiredRecordIsSkipped)
{
    Log log;
    auto r = std::make_unique<MultiSignalReceiver>("R", log);
    IntSignal signal;
    signal.Connect(r.get(), &MultiSignalReceiver::OnInt);
    {
        // This body is connected directly and freed at the end of the block with no signal to tell
        // the receiver, so the count below still includes its record. The receiver's destruction
        // must pass over that record and still cut the live slot in the signal.
        auto body = std::make_shared<IntSignal::Body>();
        const auto delegate = vyr::adaptors::MakeDelegate(r.get(), &MultiSignalReceiver::OnIntOther);
        body->Connect(body, delegate.GetKey(), delegate, r.get());
    }
    EXPECT_EQ(r->GetConnectionCount(), 2u);
    r.reset();
    EXPECT_FALSE(signal.GetBody()->HasLiveSlots());
}

TEST(Trackable, DisconnectingThroughTheSignalForgetsOneRecord)
{
    Log log;
    IntSignal signal;
    auto r = std::make_unique<MultiSignalReceiver>("R", log);
    signal.Connect(r.get(), &MultiSignalReceiver::OnInt);
    // Connecting the same handler again adds a second slot instead of being ignored, and each
    // Disconnect removes one: the count goes 2, 1, 0.
    signal.Connect(r.get(), &MultiSignalReceiver::OnInt);

    signal.Disconnect(r.get(), &MultiSignalReceiver::OnInt);
    EXPECT_EQ(r->GetConnectionCount(), 1u);
    signal.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));

    signal.Disconnect(r.get(), &MultiSignalReceiver::OnInt);
    EXPECT_EQ(r->GetConnectionCount(), 0u);
    EXPECT_EQ(signal.GetCurrentBody(), nullptr);
    r.reset();
}

TEST(Trackable, LiveReceiverCanDisconnectAllAndConnectAgain)
{
    Log log;
    IntSignal ints;
    NoArgSignal plain;
    MultiSignalReceiver r("R", log);
    ints.Connect(&r, &MultiSignalReceiver::OnInt);
    plain.Connect(&r, &MultiSignalReceiver::OnNothing);

    r.DisconnectAll();
    EXPECT_EQ(r.GetConnectionCount(), 0u);
    ints.Emit(0);
    plain.Emit();
    EXPECT_TRUE(log.empty());

    ints.Connect(&r, &MultiSignalReceiver::OnInt);
    ints.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));
}

TEST(Trackable, CopyStartsWithoutConnections)
{
    Log log;
    IntSignal signal;
    MultiSignalReceiver original("R", log);
    signal.Connect(&original, &MultiSignalReceiver::OnInt);
    {
        MultiSignalReceiver copy(original);
        EXPECT_EQ(copy.GetConnectionCount(), 0u);
        MultiSignalReceiver assigned("X", log);
        signal.Connect(&assigned, &MultiSignalReceiver::OnIntOther);
        // Assignment copies the name and the log pointer but no connections: assigned keeps its
        // slot for OnIntOther and gains none from original. That slot goes when the block ends;
        // otherwise the emission below would also log "R'".
        assigned = original;
        EXPECT_EQ(assigned.GetConnectionCount(), 1u) << "keeps its own connection";
    }
    EXPECT_EQ(original.GetConnectionCount(), 1u);
    signal.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));
}
} // namespace
