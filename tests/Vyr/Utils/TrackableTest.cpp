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

class Receiver : public vyr::Trackable
{
public:
    Receiver(std::string name, Log& log) : name_(std::move(name)), log_(&log) {}

    void OnInt(int) { Called(name_); }
    void OnIntOther(int) { Called(name_ + "'"); }
    void OnText(const std::string&) { Called(name_); }
    void OnNothing() { Called(name_); }

    std::function<void()> action;

private:
    void Called(const std::string& entry)
    {
        log_->push_back(entry);
        if (action)
            action();
    }

    std::string name_;
    Log* log_;
};

TEST(Trackable, DyingReceiverLeavesEverySignalItWasConnectedTo)
{
    Log log;
    IntSignal ints;
    TextSignal texts;
    NoArgSignal plain;
    Receiver other("O", log);
    auto dying = std::make_unique<Receiver>("D", log);

    ints.Connect(&other, &Receiver::OnInt);
    texts.Connect(&other, &Receiver::OnText);
    plain.Connect(&other, &Receiver::OnNothing);
    ints.Connect(dying.get(), &Receiver::OnInt);
    texts.Connect(dying.get(), &Receiver::OnText);
    plain.Connect(dying.get(), &Receiver::OnNothing);
    EXPECT_EQ(dying->GetConnectionCount(), 3u);

    dying.reset();
    ints.Emit(1);
    texts.Emit("t");
    plain.Emit();
    EXPECT_EQ(log, (Log{"O", "O", "O"}));
    for (const vyr::SignalBase* signal : std::initializer_list<const vyr::SignalBase*>{&ints, &texts, &plain})
        EXPECT_NE(signal->GetCurrentBody(), nullptr);
    EXPECT_EQ(ints.GetBody()->GetSlotCount(), 1u);
}

// Every connection of a receiver to one signal is recorded and cut, not only the first.
TEST(Trackable, ReceiverConnectedSeveralTimesToOneSignalLosesEverySlot)
{
    using Handler = void (Receiver::*)(int);
    struct Case
    {
        const char* name;
        std::vector<Handler> handlers;
    };
    const Case cases[] = {
        {"two member functions", {&Receiver::OnInt, &Receiver::OnIntOther}},
        {"one member function twice", {&Receiver::OnInt, &Receiver::OnInt}},
        {"three connections", {&Receiver::OnIntOther, &Receiver::OnInt, &Receiver::OnIntOther}},
    };
    for (const Case& c : cases)
    {
        for (const bool duringEmission : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (duringEmission ? ", dying during an emission" : ""));
            Log log;
            IntSignal signal;
            Receiver survivor("S", log);
            auto dying = std::make_unique<Receiver>("D", log);
            for (Handler h : c.handlers)
                signal.Connect(dying.get(), h);
            Receiver killer("K", log);
            signal.Connect(&survivor, &Receiver::OnInt);
            signal.Connect(&killer, &Receiver::OnInt);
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
    Receiver r("R", log);
    auto first = std::make_unique<IntSignal>();
    IntSignal second;
    first->Connect(&r, &Receiver::OnInt);
    second.Connect(&r, &Receiver::OnInt);
    EXPECT_EQ(r.GetConnectionCount(), 2u);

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
    auto r = std::make_unique<Receiver>("R", log);
    IntSignal signal;
    signal.Connect(r.get(), &Receiver::OnInt);
    {
        auto body = std::make_shared<IntSignal::Body>();
        const auto delegate = vyr::adaptors::MakeDelegate(r.get(), &Receiver::OnIntOther);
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
    auto r = std::make_unique<Receiver>("R", log);
    signal.Connect(r.get(), &Receiver::OnInt);
    signal.Connect(r.get(), &Receiver::OnInt);

    signal.Disconnect(r.get(), &Receiver::OnInt);
    EXPECT_EQ(r->GetConnectionCount(), 1u);
    signal.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));

    signal.Disconnect(r.get(), &Receiver::OnInt);
    EXPECT_EQ(r->GetConnectionCount(), 0u);
    EXPECT_EQ(signal.GetCurrentBody(), nullptr);
    r.reset();
}

TEST(Trackable, LiveReceiverCanDisconnectAllAndConnectAgain)
{
    Log log;
    IntSignal ints;
    NoArgSignal plain;
    Receiver r("R", log);
    ints.Connect(&r, &Receiver::OnInt);
    plain.Connect(&r, &Receiver::OnNothing);

    r.DisconnectAll();
    EXPECT_EQ(r.GetConnectionCount(), 0u);
    ints.Emit(0);
    plain.Emit();
    EXPECT_TRUE(log.empty());

    ints.Connect(&r, &Receiver::OnInt);
    ints.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));
}

TEST(Trackable, CopyStartsWithoutConnections)
{
    Log log;
    IntSignal signal;
    Receiver original("R", log);
    signal.Connect(&original, &Receiver::OnInt);
    {
        Receiver copy(original);
        EXPECT_EQ(copy.GetConnectionCount(), 0u);
        Receiver assigned("X", log);
        signal.Connect(&assigned, &Receiver::OnIntOther);
        assigned = original;
        EXPECT_EQ(assigned.GetConnectionCount(), 1u) << "keeps its own connection";
    }
    EXPECT_EQ(original.GetConnectionCount(), 1u);
    signal.Emit(0);
    EXPECT_EQ(log, (Log{"R"}));
}
} // namespace
