/*
 * Checks how the registry hands out parameter ids, stores descriptions and answers lookups, first
 * on one thread and then under concurrent use. An id returned on adding is the key for later
 * calls, and removing a parameter makes its id unknown without freeing it for reuse.
 * GenericParameterIds reserves a run of consecutive ids and converts between id and index. Tests
 * that add parameters build a local registry, so they can expect exact ids whatever ran before;
 * only the last one touches the shared instance.
 */
#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace vyr;
using Unit = ParameterUnit;

// Builds a new description with the same name on each call, which works because the registry
// accepts duplicate names.
ParameterDescription<float> Gain()
{
    return ParameterDescription<float>("Gain", ParameterRange{0, 2}, Unit::LinearGain, nullptr, 1.0f);
}

TEST(ParameterRegistryTest, IdsStartAtOneAndAreNeverReused)
{
    ParameterRegistry registry;
    ParameterDescription<float> gain = Gain();
    ParameterDescription<int32_t> voices("Voices", 8, IntParameterRange{1, 64});
    ParameterDescription<bool> bypass("Bypass", false);
    const ParameterDescription<String> type("DisplayType", String("Element"));

    // Add, Register and AddGeneric draw from one counter, whatever the parameter's type, so the
    // ids run on without gaps.
    EXPECT_EQ(registry.Add(gain), 1u);
    EXPECT_EQ(registry.Register(voices), 2u);
    EXPECT_EQ(registry.AddGeneric(String("Param0")), 3u);
    EXPECT_EQ(registry.Register(bypass), 4u);
    EXPECT_EQ(registry.Add(type), 5u);
    EXPECT_EQ(registry.Add(gain), 6u); // the same name again is a new parameter
    EXPECT_EQ(registry.Add(gain), 7u);

    // 7 is the highest id so far. The next Add must still return 8, so the counter cannot be
    // derived from the entries that remain.
    registry.Remove(7);
    EXPECT_EQ(registry.GetType(7), ParameterType::NotRegistered);
    EXPECT_FALSE(registry.Contains(7));
    EXPECT_EQ(registry.FindFloat(7), nullptr);
    EXPECT_EQ(registry.Add(gain), 8u);
    // Removing an unknown id does nothing; in particular it must not disturb the newer entry 8.
    registry.Remove(7);    // already gone
    registry.Remove(1000); // never there
    EXPECT_TRUE(registry.Contains(8));

    // The caller's description keeps id 0; Register marks it and its copy.
    EXPECT_EQ(gain.id, 0u);
    EXPECT_FALSE(gain.HasFlag(ParameterFlag::registered));
    EXPECT_TRUE(voices.HasFlag(ParameterFlag::registered));
    EXPECT_TRUE(registry.FindInt(2)->HasFlag(ParameterFlag::registered));
    EXPECT_FALSE(registry.FindFloat(1)->HasFlag(ParameterFlag::registered));
}

TEST(ParameterRegistryTest, LookupsByTypeAndUnknownIds)
{
    ParameterRegistry registry;
    const ParameterId gain = registry.Add(Gain());
    const ParameterId voices = registry.Add(ParameterDescription<int32_t>("Voices", 8));
    const ParameterId bypass = registry.Add(ParameterDescription<bool>("Bypass", false));
    const ParameterId type = registry.Add(ParameterDescription<String>("DisplayType", String("Element")));
    const ParameterId generic = registry.AddGeneric(String("Param0"));

    EXPECT_EQ(registry.GetType(gain), ParameterType::Float);
    EXPECT_EQ(registry.GetType(voices), ParameterType::Int);
    EXPECT_EQ(registry.GetType(bypass), ParameterType::Bool);
    EXPECT_EQ(registry.GetType(type), ParameterType::String);
    EXPECT_EQ(registry.GetType(generic), ParameterType::Generic);
    // 0 is never handed out, so it can stand for no parameter.
    EXPECT_EQ(registry.GetType(0), ParameterType::NotRegistered);

    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(registry.FindFloat(gain), nullptr);
    EXPECT_EQ(registry.FindFloat(gain)->id, gain);
    EXPECT_EQ(registry.Find<float>(gain), registry.FindFloat(gain));
    // A typed lookup with the wrong type returns null even though the id exists, so callers need a
    // null check for a type mismatch as well as for a missing id.
    EXPECT_EQ(registry.FindInt(gain), nullptr);
    EXPECT_EQ(registry.FindBool(voices), nullptr);
    EXPECT_EQ(registry.FindString(type)->defaultValue, "Element");
    // Generic parameters have a name but no typed description, so FindEntry is the way to reach
    // them.
    EXPECT_EQ(registry.FindFloat(generic), nullptr);

    const auto entry = registry.FindEntry(generic);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type, ParameterType::Generic);
    EXPECT_EQ(entry->name, "Param0");
    EXPECT_FALSE(registry.FindEntry(999).has_value());

    EXPECT_EQ(registry.GetDescription(voices).name, "Voices");
    EXPECT_EQ(registry.GetDescription(voices).id, voices);
    // GetDescription has no null to return. For a generic id it gives a description of type
    // NotRegistered, although GetType reports Generic for the same id.
    EXPECT_EQ(registry.GetDescription(generic).GetType(), ParameterType::NotRegistered);
    // An unknown id also yields a placeholder description. Its flags are written out as raw bits,
    // so a change to the default flags shows up here.
    EXPECT_EQ(registry.GetDescription(999).flags, 5 | 0x40 | 0x80 | 0x100);

    // The display name is kept apart from the name: renaming changes what GetDisplayName returns,
    // while the description still says "Gain".
    registry.SetDisplayName(gain, String("Output Gain"));
    EXPECT_EQ(registry.GetDisplayName(gain), "Output Gain");
    EXPECT_EQ(registry.FindFloat(gain)->name, "Gain");
    EXPECT_TRUE(registry.GetDisplayName(generic).IsNull());
    EXPECT_TRUE(registry.GetDisplayName(999).IsNull());
    // Neither a generic nor an unknown id can take a display name; the call is ignored and the
    // name read back stays null.
    registry.SetDisplayName(generic, String("ignored"));
    registry.SetDisplayName(999, String("ignored"));
    EXPECT_TRUE(registry.GetDisplayName(generic).IsNull());

    registry.Remove(bypass);
    EXPECT_EQ(registry.FindBool(bypass), nullptr);
    EXPECT_FALSE(registry.FindEntry(bypass).has_value());
}

TEST(ParameterRegistryTest, StoredDescriptionsKeepTheirAddresses)
{
    ParameterRegistry registry;
    const ParameterId first = registry.Add(Gain());
    // Callers may hold on to this pointer, so storage must not move its elements as it grows. A
    // plain vector of descriptions would reallocate during the loop and leave it dangling.
    const ParameterDescription<float>* stored = registry.FindFloat(first);
    for (int i = 0; i < 5000; ++i)
    {
        const ParameterId id = registry.Add(Gain());
        // Removing every third parameter mixes erasing with growth, so that neither may shift the
        // first entry.
        if (i % 3 == 0)
            registry.Remove(id);
    }
    EXPECT_EQ(registry.FindFloat(first), stored);
    EXPECT_EQ(stored->id, first);
}

TEST(ParameterRegistryTest, GenericIdsAreConsecutiveAndNamed)
{
    ParameterRegistry registry;
    // Three ordinary parameters take ids 1 to 3, so the generic block starts at 4 and index and id
    // differ. A mix-up of the two would go unnoticed if they were equal.
    registry.Add(ParameterDescription<String>("DisplayType", String("Element")));
    registry.Add(ParameterDescription<float>("MemorySize", ParameterRange{0, 1}, Unit::Megabyte, nullptr, 0.0f));
    registry.Add(ParameterDescription<bool>("Bypass", false));

    const GenericParameterIds generic = GenericParameterIds::Register(registry);
    EXPECT_EQ(generic.GetFirst(), 4u);
    for (uint32_t index = 0; index < GenericParameterIds::kCount; ++index)
    {
        const ParameterId id = generic.GetId(index);
        EXPECT_EQ(id, 4u + index);
        EXPECT_EQ(generic.GetIndex(id), index);
        const auto entry = registry.FindEntry(id);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->type, ParameterType::Generic);
        EXPECT_EQ(entry->name.ToStdString(), "Param" + std::to_string(index));
    }
    // An id outside the block gives an index of at least kCount, so comparing the index with
    // kCount tells whether an id is generic.
    EXPECT_GE(generic.GetIndex(3), GenericParameterIds::kCount);
    // The block covers ids 4 to 131, so the next parameter gets 132.
    EXPECT_EQ(registry.Add(ParameterDescription<bool>("Next", false)), 4u + 128u);
    // With no names there is no first id to return, and 0 is the id no parameter has.
    EXPECT_EQ(registry.AddGenerics({}), 0u);
}

TEST(ParameterRegistryTest, GenericIdsStayConsecutiveWhileOthersRegister)
{
    ParameterRegistry registry;
    std::atomic<bool> stop{false};
    // Competes for ids all the time the blocks are being registered. If Register took its ids one
    // by one, a "Noise" parameter could land inside a block, and GetType would report Bool there.
    std::thread other([&] {
        while (!stop.load())
            registry.Add(ParameterDescription<bool>("Noise", false));
    });
    GenericParameterIds generic;
    for (int round = 0; round < 20; ++round)
    {
        generic = GenericParameterIds::Register(registry);
        for (uint32_t index = 0; index < GenericParameterIds::kCount; ++index)
            ASSERT_EQ(registry.GetType(generic.GetId(index)), ParameterType::Generic);
    }
    // Must come before the join, since the other thread's loop ends only on this flag.
    stop.store(true);
    other.join();
}

TEST(ParameterRegistryTest, ReadersAndWritersShareTheRegistry)
{
    ParameterRegistry registry;
    const ParameterId stable = registry.Add(Gain());
    // Fetched before the threads start, so the readers can check that the entry stays at this
    // address while others come and go.
    const ParameterDescription<float>* stored = registry.FindFloat(stable);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        // A script user interface adding, renaming and removing its parameters.
        for (int i = 0; i < 2000; ++i)
        {
            const ParameterId id = registry.Add(Gain());
            registry.SetDisplayName(id, String("Knob"));
            registry.Remove(id);
        }
        // The writer decides how long the test runs: the readers loop until its 2000 rounds are
        // done.
        stop.store(true);
    });
    for (int reader = 0; reader < 3; ++reader)
    {
        threads.emplace_back([&] {
            while (!stop.load())
            {
                EXPECT_EQ(registry.FindFloat(stable), stored);
                // No display name was ever set for this parameter, so its own name is returned,
                // and renaming other entries must not affect it.
                EXPECT_EQ(registry.GetDisplayName(stable), "Gain");
                // The id after it belongs to the writer's first parameter, which may not exist
                // yet, may exist or may be gone. Any answer is fine, so the result is dropped and
                // only the concurrent access counts.
                EXPECT_EQ(registry.GetType(stable), ParameterType::Float);
                (void)registry.GetDescription(stable + 1);
            }
        });
    }
    // The threads capture the registry and the flag by reference, so they must finish before these
    // locals go out of scope.
    for (std::thread& thread : threads)
        thread.join();
}

// Compares addresses, so an Instance that returned a separate registry on each call would fail.
TEST(ParameterRegistryTest, InstanceIsOneRegistry)
{
    EXPECT_EQ(&ParameterRegistry::Instance(), &ParameterRegistry::Instance());
}
} // namespace
