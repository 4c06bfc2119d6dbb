/*
 * Checks how a product's four creators are laid over the factory's built-in records: Program,
 * Layer and Keygroup are replaced, ScriptProcessor is added. Every creator here is tagged, so
 * making an element by type name tells whose creator the factory holds at that moment. Two tests
 * work on a local factory and try both orders of engine and product registration. The last one
 * races threads for the process-wide factory inside a child process and reports what it found
 * through the exit code.
 */
#include "Vyr/Engine/Elements/ElementFactoryProductTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"

#include "Vyr/Engine/Elements/ElementFactoryTestElement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using namespace vyr::test;
using enum ElementKind;

// The prefix marks whose set a creator came from: "3:" gives the tags "3:Program", "3:Layer",
// "3:Keygroup" and "3:Script".
ProductElementCreators ProductCreators(const std::string& prefix)
{
    // Positional initialisation, so the order must match the fields of ProductElementCreators; a
    // swap would compile and install the wrong creator.
    return {MakeTaggedCreator(String(prefix + "Program")), MakeTaggedCreator(String(prefix + "Layer")),
            MakeTaggedCreator(String(prefix + "Keygroup")), MakeTaggedCreator(String(prefix + "Script"))};
}

// Gives an empty text when nothing was made, so a comparison with an expected tag fails cleanly
// instead of dereferencing null.
std::string CreatorTag(const ElementFactory& factory, const char* typeName)
{
    const auto element = AsTestElement(factory.Create(String(typeName)));
    return element ? element->GetCreatorTag() : std::string();
}

// Keeps the order GetTypes produced, so comparing the result with a list checks the sorting as
// well as the content.
std::vector<std::string> MenuOf(const ElementFactory& factory, ElementKind kind)
{
    std::vector<ElementTypeInfo> types;
    factory.GetTypes(types, kind);
    std::vector<std::string> names;
    for (const ElementTypeInfo& info : types)
        names.push_back(info.GetDisplayName().ToStdString());
    return names;
}

TEST(ElementFactoryProductTypesTest, ReplacesTheTreeTypesAndAddsTheScriptProcessor)
{
    ElementFactory factory;
    // The engine's own classes may have registered first; the product still wins.
    factory.SetCreator(String("Program"), MakeTaggedCreator(String("engine Program")));
    EXPECT_EQ(factory.Create(String("ScriptProcessor")), nullptr);
    EXPECT_EQ(MenuOf(factory, EventProcessor).size(), 4u);

    InstallProductElementTypes(factory, ProductCreators("product "));

    // The Program slot was filled above and SetCreator never overwrites, so a product tag here
    // shows that the installation replaces whole records.
    for (const char* name : {"Program", "Layer", "Keygroup"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreatorTag(factory, name), std::string("product ") + name);
        const auto info = factory.FindType(String(name));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->GetDisplayName(), String(name));
        EXPECT_EQ(info->GetKind(), Structural);
        EXPECT_EQ(info->GetCategory(), kUncategorised);
        EXPECT_FALSE(info->IsHidden());
    }
    const auto script = factory.FindType(String("ScriptProcessor"));
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->GetDisplayName(), String("Script Processor"));
    EXPECT_EQ(script->GetKind(), EventProcessor);
    EXPECT_EQ(script->GetCategory(), kUncategorised);
    EXPECT_FALSE(script->IsHidden());
    // The tag ends in "Script" because ProductCreators names it so; the type itself is registered
    // as ScriptProcessor.
    EXPECT_EQ(CreatorTag(factory, "ScriptProcessor"), "product Script");
    EXPECT_EQ(MenuOf(factory, EventProcessor),
              (std::vector<std::string>{"Arpeggiator", "MIDI Out", "MIDI Player", "Micro Tuner",
                                        "Script Processor"}));
    EXPECT_EQ(MenuOf(factory, Structural).size(), 9u);

    // An engine registration arriving afterwards cannot undo the product's choice.
    EXPECT_FALSE(factory.SetCreator(String("Layer"), MakeTaggedCreator(String("engine Layer"))));
    EXPECT_EQ(CreatorTag(factory, "Layer"), "product Layer");

    // Installing again changes nothing visible.
    InstallProductElementTypes(factory, ProductCreators("product "));
    EXPECT_EQ(CreatorTag(factory, "Keygroup"), "product Keygroup");
    EXPECT_EQ(CreatorTag(factory, "ScriptProcessor"), "product Script");
    EXPECT_EQ(MenuOf(factory, EventProcessor).size(), 5u);
}

// A product without classes of its own for these types gives empty creators: the engine's stay, whichever of
// the two registered first.
TEST(ElementFactoryProductTypesTest, EmptyProductCreatorsNeverWipeTheEnginesInEitherOrder)
{
    for (const bool productFirst : {true, false})
    {
        SCOPED_TRACE(productFirst ? "product first" : "engine first");
        ElementFactory factory;
        const auto registerEngine = [&factory]
        {
            for (const char* name : {"Program", "Layer", "Keygroup"})
                factory.SetCreator(String(name), MakeTaggedCreator(String(std::string("engine ") + name)));
        };
        if (!productFirst)
            registerEngine();
        // Value-initialised, so all four creators are empty.
        InstallProductElementTypes(factory, ProductElementCreators{});
        if (productFirst)
            registerEngine();
        for (const char* name : {"Program", "Layer", "Keygroup"})
        {
            EXPECT_EQ(CreatorTag(factory, name), std::string("engine ") + name);
            const auto info = factory.FindType(String(name));
            ASSERT_TRUE(info.has_value());
            EXPECT_TRUE(info->HasCreator());
            EXPECT_FALSE(info->IsHidden());
        }
        // The engine registration above covers the three tree types alone, so with an empty script
        // creator nothing can make this one.
        EXPECT_EQ(factory.Create(String("ScriptProcessor")), nullptr);
    }
}

// Runs in a fresh process (a death test re-executes the binary), where the process-wide factory and the
// once-only flag are still untouched. Several plug-in instances construct at once with different creators:
// exactly one installs, every other call returns only after it finished and leaves its creators in place.
TEST(ElementFactoryProductTypesDeathTest, OnlyTheFirstInstanceOfTheProcessInstalls)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = []
    {
        constexpr int kInstances = 8;
        // Holds each thread until all eight have arrived, so that the calls really compete for the
        // installation.
        std::latch start(kInstances);
        // Ints rather than bools: a vector of bool packs neighbouring flags into one word, and
        // threads writing different indices would then race.
        std::vector<int> installed(kInstances, 0);
        std::vector<std::string> seenProgram(kInstances);
        std::vector<std::thread> threads;
        for (int i = 0; i < kInstances; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    start.arrive_and_wait();
                    installed[static_cast<size_t>(i)] =
                        InstallProductElementTypesOnce(ProductCreators(std::to_string(i) + ":")) ? 1 : 0;
                    // Returning means the installation is complete, whichever call made it.
                    seenProgram[static_cast<size_t>(i)] = CreatorTag(ElementFactory::Instance(), "Program");
                });
        }
        // After the joins the plain vectors can be read without locks, as each thread wrote just
        // its own index.
        for (std::thread& thread : threads)
            thread.join();

        int winner = -1;
        for (int i = 0; i < kInstances; ++i)
        {
            if (installed[static_cast<size_t>(i)] != 0)
            {
                // A second non-zero flag means that two calls both claim the installation.
                if (winner >= 0)
                    std::_Exit(2); // installed twice
                winner = i;
            }
        }
        if (winner < 0)
            std::_Exit(3);
        // If thread 3 won, every thread must have seen "3:Program", the losers included, although
        // they passed prefixes of their own.
        const std::string prefix = std::to_string(winner) + ":";
        for (const std::string& seen : seenProgram)
            if (seen != prefix + "Program")
                std::_Exit(4);
        // The other three types must carry the same prefix, or the installation mixed the sets of
        // two callers.
        const ElementFactory& factory = ElementFactory::Instance();
        if (CreatorTag(factory, "Layer") != prefix + "Layer" ||
            CreatorTag(factory, "Keygroup") != prefix + "Keygroup" ||
            CreatorTag(factory, "ScriptProcessor") != prefix + "Script")
            std::_Exit(5);
        // A call long after the race must also report false and leave the winner's creator in
        // place.
        if (InstallProductElementTypesOnce(ProductCreators("late:")) ||
            CreatorTag(factory, "Program") != prefix + "Program")
            std::_Exit(6);
        // Codes 2 to 6 each name one failed check, so the exit status of the child tells which
        // rule broke. The body has to end the process itself, because a death test whose statement
        // returns counts as failed.
        std::_Exit(0);
    };
    // The child leaves by _Exit, which skips the sanitizers' exit-time verdict; their reports still show.
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}
} // namespace
