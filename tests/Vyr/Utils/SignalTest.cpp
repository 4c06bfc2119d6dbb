/*
 * Checks the order in which a signal calls its slots, and what becomes of the slot list when a
 * slot connects, disconnects, destroys a receiver or the signal, emits again or throws while an
 * emission is running. These emission tests build a ThreeSlots, put a lambda into one receiver's
 * action and compare the log that Emit returns with the expected calls. Many emit a second time to
 * see what list was left behind. The other tests use a local signal to check how slots are
 * matched, which callables can connect and how arguments are passed.
 */
#include "Vyr/Utils/Signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using IntSignal = vyr::SignalN<vyr::dummy_mutex, int>;
using Log = std::vector<std::string>;

// Logs its name when called, then runs whatever the test wants done from inside the slot.
class Receiver : public vyr::Trackable
{
public:
    // The log is kept by reference, so it has to be declared before the receiver and outlive it.
    Receiver(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    void OnEvent(int) { Called(name_); }
    // The added apostrophe shows in the log which of the two member functions ran: A' is OnOther,
    // A is OnEvent.
    void OnOther(int) { Called(name_ + "'"); }

    std::function<void()> action;

private:
    void Called(const std::string& entry)
    {
        // The entry is written before the action runs, so the call is on record even when the
        // action throws or destroys the signal.
        log_.push_back(entry);
        if (action)
            action();
    }

    std::string name_;
    Log& log_;
};

// Receivers A, B and C connected in that order, so C is called first.
struct ThreeSlots
{
    Log log;
    // Members die in reverse order, so the receivers go first, then the signal, and the log last.
    // Signal and receivers are held by pointer so that an action can destroy one of them in the
    // middle of an emission.
    std::unique_ptr<IntSignal> signal = std::make_unique<IntSignal>();
    std::unique_ptr<Receiver> a = std::make_unique<Receiver>("A", log);
    std::unique_ptr<Receiver> b = std::make_unique<Receiver>("B", log);
    std::unique_ptr<Receiver> c = std::make_unique<Receiver>("C", log);

    ThreeSlots()
    {
        for (Receiver* r : {a.get(), b.get(), c.get()})
            signal->Connect(r, &Receiver::OnEvent);
    }

    Log Emit()
    {
        // Clearing first makes the result hold the calls of this emission alone. The log belongs
        // to ThreeSlots and not to the signal, so it can still be returned after a slot has reset
        // the signal.
        log.clear();
        signal->Emit(0);
        return log;
    }

    // Names other than A and B fall through to C.
    Receiver& ByName(char name) { return name == 'A' ? *a : name == 'B' ? *b : *c; }
};

TEST(Signal, CallsTheMostRecentlyConnectedSlotFirst)
{
    ThreeSlots s;
    EXPECT_EQ(s.Emit(), (Log{"C", "B", "A"}));
}

TEST(Signal, ConnectingOneMemberFunctionTwiceGivesTwoSlots)
{
    Log log;
    IntSignal signal;
    Receiver r("R", log);
    signal.Connect(&r, &Receiver::OnEvent);
    signal.Connect(&r, &Receiver::OnEvent);
    signal.Emit(1);
    EXPECT_EQ(log, (Log{"R", "R"}));
    // Two live connections with the same receiver and function are not merged, so both count and
    // both run.
    EXPECT_EQ(signal.GetBody()->GetSlotCount(), 2u);
}

TEST(Signal, SlotConnectedDuringEmissionIsFirstCalledByTheNextOne)
{
    ThreeSlots s;
    Receiver late("Late", s.log);
    // B is in the middle of the walk when it connects Late. The new slot goes to the front, behind
    // the walk, so this emission stays C, B, A and the next one starts with Late.
    s.b->action = [&]
    {
        s.signal->Connect(&late, &Receiver::OnEvent);
        // Without the reset the second emission would connect Late again. It comes last because it
        // destroys the running lambda together with its captures.
        s.b->action = nullptr;
    };
    EXPECT_EQ(s.Emit(), (Log{"C", "B", "A"}));
    EXPECT_EQ(s.Emit(), (Log{"Late", "C", "B", "A"}));
}

TEST(Signal, SlotDisconnectedDuringEmissionIsNotCalledAndIsPurgedAfterIt)
{
    struct Case
    {
        char actor;
        char disconnected;
        Log first;
        Log second;
    };
    // The second log shows the list after the purge. In the last case C has already run when A
    // removes it, so the first log is complete and C is missing from the second.
    const Case cases[] = {
        {'C', 'C', {"C", "B", "A"}, {"B", "A"}}, // itself
        {'C', 'A', {"C", "B"}, {"C", "B"}},      // a slot the walk has not reached yet
        {'A', 'C', {"C", "B", "A"}, {"B", "A"}}, // a slot already called
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(1, c.actor) + " disconnects " + c.disconnected);
        ThreeSlots s;
        Receiver& target = s.ByName(c.disconnected);
        Receiver& actor = s.ByName(c.actor);
        actor.action = [&]
        {
            s.signal->Disconnect(&target, &Receiver::OnEvent);
            // During the walk the slot is marked but stays linked, so the count is still 3. It
            // falls to 2 when the emission ends.
            EXPECT_EQ(s.signal->GetBody()->GetSlotCount(), 3u) << "unlinked during the emission";
            actor.action = nullptr;
        };
        EXPECT_EQ(s.Emit(), c.first);
        EXPECT_EQ(s.signal->GetBody()->GetSlotCount(), 2u);
        EXPECT_EQ(s.signal->GetBody()->GetRemovedCount(), 0u);
        // The receiver keeps its own count of connections, and this must drop along with the slot.
        EXPECT_EQ(target.GetConnectionCount(), 0u);
        EXPECT_EQ(s.Emit(), c.second);
    }
}

TEST(Signal, ReconnectingDuringEmissionRevivesTheMarkedSlot)
{
    struct Case
    {
        char actor;
        char reconnected;
        Log first;
    };
    const Case cases[] = {
        {'C', 'C', {"C", "B", "A"}}, // itself: already called, not called again
        {'C', 'A', {"C", "B", "A"}}, // not reached yet: the revived slot is called in its place
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(1, c.actor) + " reconnects " + c.reconnected);
        ThreeSlots s;
        Receiver& target = s.ByName(c.reconnected);
        Receiver& actor = s.ByName(c.actor);
        actor.action = [&]
        {
            // Disconnect marks the slot and Connect with the same receiver and function finds it
            // again in its old place. A new slot for A would go to the front and make the second
            // emission A, C, B.
            s.signal->Disconnect(&target, &Receiver::OnEvent);
            s.signal->Connect(&target, &Receiver::OnEvent);
            actor.action = nullptr;
        };
        EXPECT_EQ(s.Emit(), c.first);
        EXPECT_EQ(s.signal->GetBody()->GetSlotCount(), 3u) << "one slot, not a second one";
        EXPECT_EQ(target.GetConnectionCount(), 1u);
        EXPECT_EQ(s.Emit(), (Log{"C", "B", "A"}));
    }
}

TEST(Signal, ReceiverDestroyedDuringEmissionIsNotCalled)
{
    ThreeSlots s;
    s.c->action = [&]
    {
        // Destroying the receiver has to take its slot out of the running walk, or the signal
        // would call into a dead object after B.
        s.a.reset();
        s.c->action = nullptr;
    };
    EXPECT_EQ(s.Emit(), (Log{"C", "B"}));
    EXPECT_EQ(s.signal->GetBody()->GetSlotCount(), 2u);
    EXPECT_EQ(s.Emit(), (Log{"C", "B"}));
}

TEST(Signal, SignalDestroyedDuringEmissionCallsNoFurtherSlot)
{
    ThreeSlots s;
    // The signal goes away while its own Emit is still on the stack. The action needs no reset,
    // since there is no signal left to emit again.
    s.c->action = [&] { s.signal.reset(); };
    EXPECT_EQ(s.Emit(), (Log{"C"}));
    // A and B were not called, yet they too must lose their connection to the dead signal.
    for (Receiver* r : {s.a.get(), s.b.get(), s.c.get()})
        EXPECT_EQ(r->GetConnectionCount(), 0u);
}

// The dead receiver's slot is only marked when the signal dies: the signal must not tell that receiver.
TEST(Signal, SignalDestroyedAfterAReceiverDiedInTheSameEmission)
{
    ThreeSlots s;
    s.c->action = [&]
    {
        s.a.reset();
        s.signal.reset();
    };
    EXPECT_EQ(s.Emit(), (Log{"C"}));
    EXPECT_EQ(s.b->GetConnectionCount(), 0u);
}

// An emission from inside a slot must not purge the list under the outer walk: C disconnects itself and
// emits again; its list node must survive until the outer emission has moved past it.
TEST(Signal, NestedEmissionPurgesOnlyWhenTheOutermostEnds)
{
    ThreeSlots s;
    bool nested = false;
    s.c->action = [&]
    {
        // Stops endless recursion should the nested emission call C in spite of its mark.
        if (nested)
            return;
        nested = true;
        s.signal->Disconnect(s.c.get(), &Receiver::OnEvent);
        // Emits on the signal itself, because ThreeSlots::Emit would clear the log of the outer
        // emission.
        s.signal->Emit(1);
        EXPECT_EQ(s.signal->GetBody()->GetSlotCount(), 3u);
        EXPECT_EQ(s.signal->GetBody()->GetRemovedCount(), 1u);
        EXPECT_TRUE(s.signal->GetBody()->IsEmitting());
    };
    // C is from the outer walk, the first B and A from the nested one, the last B and A from the
    // outer walk going on.
    EXPECT_EQ(s.Emit(), (Log{"C", "B", "A", "B", "A"}));
    EXPECT_FALSE(s.signal->GetBody()->IsEmitting());
    EXPECT_EQ(s.signal->GetBody()->GetSlotCount(), 2u);
    EXPECT_EQ(s.Emit(), (Log{"B", "A"}));
}

TEST(Signal, DisconnectingTheLastSlotDropsTheSlotList)
{
    Log log;
    IntSignal signal;
    Receiver r("R", log);
    signal.Emit(0); // no list: nothing happens
    // The list exists only while there are slots: it is absent before the first Connect and again
    // after the last Disconnect, and a later Connect brings it back.
    EXPECT_EQ(signal.GetCurrentBody(), nullptr);

    signal.Connect(&r, &Receiver::OnEvent);
    EXPECT_NE(signal.GetCurrentBody(), nullptr);
    EXPECT_TRUE(signal.HasSlots());
    signal.Disconnect(&r, &Receiver::OnEvent);
    EXPECT_EQ(signal.GetCurrentBody(), nullptr);
    EXPECT_FALSE(signal.HasSlots());
    signal.Emit(0);
    EXPECT_TRUE(log.empty());

    signal.Connect(&r, &Receiver::OnEvent);
    signal.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));
}

TEST(Signal, DisconnectMatchesObjectAndMemberFunction)
{
    Log log;
    IntSignal signal;
    Receiver a("A", log);
    Receiver b("B", log);
    signal.Connect(&a, &Receiver::OnEvent);
    signal.Connect(&b, &Receiver::OnEvent);
    signal.Connect(vyr::adaptors::MakeDelegate(&a, &Receiver::OnOther));

    signal.Disconnect(&a, &Receiver::OnOther);
    signal.Emit(0);
    // The full order would be A', B, A. Removing OnOther leaves A's OnEvent slot alone, so the
    // receiver by itself does not decide the match.
    EXPECT_EQ(log, (Log{"B", "A"}));

    log.clear();
    // This slot was connected as object and member function and is removed through a delegate, so
    // both forms must give equal keys.
    signal.Disconnect(vyr::adaptors::MakeDelegate(&b, &Receiver::OnEvent));
    signal.Disconnect(&b, &Receiver::OnEvent); // no longer connected: nothing
    signal.Emit(0);
    EXPECT_EQ(log, (Log{"A"}));
}

int freeCalls = 0;
void FreeSlot(int value)
{
    // Adds up the arguments instead of counting calls, so a value of 3 also shows that the
    // argument arrived.
    freeCalls += value;
}

struct PlainReceiver // not Trackable: it must disconnect itself
{
    int sum = 0;
    void Add(int value) { sum += value; }
    int Value() const { return sum; }
};

TEST(Signal, ConnectsFreeFunctionsAndReceiversThatAreNotTrackable)
{
    IntSignal signal;
    PlainReceiver plain;
    // The counter is global and would carry its value into a repeated run of the test.
    freeCalls = 0;
    signal.Connect(&FreeSlot);
    signal.Connect(&plain, &PlainReceiver::Add);
    signal.Emit(3);
    EXPECT_EQ(freeCalls, 3);
    EXPECT_EQ(plain.sum, 3);

    signal.Disconnect(&FreeSlot);
    signal.Emit(2);
    EXPECT_EQ(freeCalls, 3);
    EXPECT_EQ(plain.sum, 5);
    signal.Disconnect(&plain, &PlainReceiver::Add);
    EXPECT_FALSE(signal.HasSlots());

    vyr::SignalN<vyr::dummy_mutex> constSignal;
    // Value is const and returns an int, and still fits a signal without arguments.
    constSignal.Connect(&plain, &PlainReceiver::Value);
    constSignal.Emit();
    constSignal.Disconnect(&plain, &PlainReceiver::Value);
    EXPECT_FALSE(constSignal.HasSlots());
}

TEST(Signal, EverySlotGetsTheSameArguments)
{
    vyr::SignalN<vyr::dummy_mutex, std::string, const int&, int*> signal;
    std::vector<std::string> seen;
    struct Mutator : vyr::Trackable
    {
        std::vector<std::string>* seen;
        void On(std::string text, const int& ref, int* ptr)
        {
            seen->push_back(text + std::to_string(ref) + std::to_string(*ptr));
            // Changes the slot's own copy. If the slots shared one string, the one called next
            // would log "changed79" instead of "x79".
            text = "changed";
        }
    } first, second;
    first.seen = &seen;
    second.seen = &seen;
    signal.Connect(&first, &Mutator::On);
    signal.Connect(&second, &Mutator::On);
    int value = 7;
    int pointee = 9;
    signal.Emit("x", value, &pointee);
    EXPECT_EQ(seen, (std::vector<std::string>{"x79", "x79"}));
}

TEST(Signal, AThrowingSlotLeavesTheListConsistent)
{
    ThreeSlots s;
    s.c->action = [&]
    {
        // A is marked before the throw, so unwinding has to end the emission and purge the list
        // just as a normal return does.
        s.signal->Disconnect(s.a.get(), &Receiver::OnEvent);
        throw std::runtime_error("slot failed");
    };
    EXPECT_THROW(s.Emit(), std::runtime_error);
    auto body = s.signal->GetBody();
    EXPECT_FALSE(body->IsEmitting());
    EXPECT_EQ(body->GetSlotCount(), 2u) << "the slot marked before the throw is purged";
    s.c->action = nullptr;
    EXPECT_EQ(s.Emit(), (Log{"C", "B"}));

    // An empty function object throws the standard error.
    body->Connect(body, vyr::SlotKey{}, IntSignal::Function(), nullptr);
    // The empty slot was connected last and is called first, so the exception comes before C runs.
    // Removing it by the same default key makes the list usable again.
    EXPECT_THROW(s.Emit(), std::bad_function_call);
    body->RemoveSlot(vyr::SlotKey{});
    EXPECT_EQ(s.Emit(), (Log{"C", "B"}));
}
} // namespace
