#include "Vyr/Utils/SharedName.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Made during static initialisation: the registry must exist whatever the order of files.
const vyr::SharedName staticName("MadeBeforeMain");

TEST(SharedName, NameMadeByStaticInitialiserIsUsable)
{
    EXPECT_STREQ(staticName.CStr(), "MadeBeforeMain");
    EXPECT_EQ(staticName, vyr::SharedName("MadeBeforeMain"));
}

TEST(SharedName, EqualTextsShareOneEntryThatGoesWithTheLastHandle)
{
    const std::size_t before = vyr::SharedName::GetRegistrySize();
    {
        auto a = std::make_unique<vyr::SharedName>(vyr::String("Layer 1"));
        vyr::SharedName b{vyr::String(std::string("Layer ") + "1")};
        vyr::SharedName other("Layer 2");
        EXPECT_EQ(vyr::SharedName::GetRegistrySize(), before + 2);

        EXPECT_EQ(*a, b);
        EXPECT_EQ(&a->Get(), &b.Get());
        EXPECT_TRUE(a->Get().SharesBufferWith(b.Get()));
        EXPECT_FALSE(*a == other);

        a.reset();
        EXPECT_EQ(vyr::SharedName::GetRegistrySize(), before + 2) << "b still holds the entry";
        EXPECT_STREQ(b.CStr(), "Layer 1");
    }
    EXPECT_EQ(vyr::SharedName::GetRegistrySize(), before);
}

TEST(SharedName, CopiesShareTheEntryWithoutNewOnes)
{
    const std::size_t before = vyr::SharedName::GetRegistrySize();
    vyr::SharedName a("Keygroup");
    vyr::SharedName copy = a;
    vyr::SharedName assigned;
    assigned = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(assigned, a);
    EXPECT_EQ(vyr::SharedName::GetRegistrySize(), before + 1);
}

// Null and empty are one key: the first of them interned is the text read back by both, and a fresh entry
// after the last handle has gone shows which one comes first again.
TEST(SharedName, NullAndEmptyAreOneEntryHoldingTheFirstInterned)
{
    struct Case
    {
        bool nullFirst;
    };
    for (const Case c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.nullFirst ? "null first" : "empty first");
        const vyr::String first = c.nullFirst ? vyr::String() : vyr::String("");
        const vyr::String second = c.nullFirst ? vyr::String("") : vyr::String();
        ASSERT_EQ(first.IsNull(), c.nullFirst);

        // A default name is the empty text too; none may be alive for the entry to be fresh.
        vyr::SharedName a(first);
        vyr::SharedName b(second);
        EXPECT_EQ(a, b);
        EXPECT_EQ(b.Get().IsNull(), c.nullFirst);
        EXPECT_TRUE(b.Get().IsEmpty());
    }
}

TEST(SharedName, OrdersByText)
{
    vyr::SharedName a("Alpha");
    vyr::SharedName b("Beta");
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < vyr::SharedName("Alpha"));
}

// Threads keep dropping their last handle of a few names and interning them again, so the release of an
// entry's last handle races with the interning of its text. Every handle of a text must stay the one
// entry: run this under ThreadSanitizer and AddressSanitizer as well.
TEST(SharedName, OneEntryPerTextUnderConcurrentInternAndRelease)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    const std::array<vyr::String, 3> texts = {vyr::String("Osc"), vyr::String("Filter"), vyr::String("Amp")};
    const std::size_t before = vyr::SharedName::GetRegistrySize();

    std::vector<std::array<vyr::SharedName, 3>> held(kThreads);
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int round = 0; round < kRounds; ++round)
                {
                    const std::size_t i = static_cast<std::size_t>(round + t) % texts.size();
                    held[t][i] = vyr::SharedName();
                    vyr::SharedName fresh(texts[i]);
                    if (!(fresh.Get() == texts[i]))
                        mismatches.fetch_add(1);
                    held[t][i] = fresh;
                }
            });
    }
    go.store(true);
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(mismatches.load(), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(held[t][i], held[0][i]) << "two entries for " << texts[i].CStr();
    }
    // Every slot ends holding its text: the empty names held in between are gone too.
    EXPECT_EQ(vyr::SharedName::GetRegistrySize(), before + texts.size());
    held.clear();
    EXPECT_EQ(vyr::SharedName::GetRegistrySize(), before);
}
} // namespace
