#include "Vyr/Engine/Elements/ElementFactory.h"

#include "Vyr/Engine/Elements/ElementFactoryTestElement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using namespace vyr::test;
using enum ElementKind;

constexpr int kThreads = 8;

// Runs in a fresh process (a death test re-executes the binary), so the threads below really are the first
// users of the process-wide factory: all must get the one fully built table.
TEST(ElementFactoryConcurrencyDeathTest, ConcurrentFirstUsersShareOneCompleteFactory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = []
    {
        std::latch start(kThreads);
        std::vector<ElementFactory*> seen(kThreads, nullptr);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    start.arrive_and_wait();
                    ElementFactory& factory = ElementFactory::Instance();
                    seen[static_cast<size_t>(i)] = &factory;
                    std::vector<ElementTypeInfo> effects;
                    factory.GetTypes(effects, Effect);
                    if (effects.size() != 82 ||
                        factory.ResolveLegacyName(String("Leslie")) != String("Rotary"))
                        failures.fetch_add(1);
                    // One thread fills a creator while the others create through it or find it empty.
                    if (i == 0 && !factory.SetCreator(String("Tuner"), MakeTaggedCreator(String("Tuner"))))
                        failures.fetch_add(1);
                    const auto made = factory.Create(String("Tuner"));
                    if (made != nullptr && AsTestElement(made)->GetCreatorTag() != "Tuner")
                        failures.fetch_add(1);
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (ElementFactory* factory : seen)
            if (factory != seen.front())
                std::_Exit(2);
        std::_Exit(failures.load() == 0 ? 0 : 3);
    };
    // The child leaves by _Exit, which skips the sanitizers' exit-time verdict; their reports still show.
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

// Loader threads create and list while a late registration writes; run under the thread sanitizer this
// shows the factory's reads and writes do not race.
TEST(ElementFactoryConcurrencyTest, CreatingAndListingWhileTypesAreRegistered)
{
    ElementFactory factory;
    factory.SetCreator(String("LFO"), MakeTaggedCreator(String("LFO")));
    std::latch start(kThreads + 1);
    std::atomic<int> made{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kThreads; ++i)
    {
        readers.emplace_back(
            [&]
            {
                start.arrive_and_wait();
                for (int round = 0; round < 200; ++round)
                {
                    if (AsTestElement(factory.Create(String("LfoEnvelope"))) != nullptr)
                        made.fetch_add(1);
                    factory.Create(String("Extra7"));
                    std::vector<ElementTypeInfo> sources;
                    factory.GetTypes(sources, ModulationSource);
                }
            });
    }
    start.arrive_and_wait();
    for (int i = 0; i < 50; ++i)
    {
        const String name = String("Extra%1").Arg(i);
        factory.Register(
            ElementTypeInfo(name, name, MakeTaggedCreator(name), ModulationSource, kUncategorised, false));
        factory.Replace(ElementTypeInfo(String("DAHDSR"), MakeTaggedCreator(name), ModulationSource));
    }
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(made.load(), kThreads * 200);
    std::vector<ElementTypeInfo> sources;
    factory.GetTypes(sources, ModulationSource);
    EXPECT_EQ(sources.size(), 15u + 50u);
    EXPECT_EQ(AsTestElement(factory.Create(String("AHDSR")))->GetCreatorTag(), "Extra49");
}
} // namespace
