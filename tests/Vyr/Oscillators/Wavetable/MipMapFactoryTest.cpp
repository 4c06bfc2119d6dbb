// The shared tables: one load per name, separators as distinct names, retries after failures, and releases
// that free nothing on the releasing thread.
#include "WavetableTestSupport.h"

#include "Vyr/Oscillators/Wavetable/MipMapFactory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
using vyr::MipMapFactory;
using vyr::String;
using vyr::test::wavetable::Cycle;
using vyr::test::wavetable::WavetableFiles;

// The factory is one shared instance that outlives each test, so a release left over from one test
// would still be counted in the next. Both hooks empty the released tables because some tests
// compare the released count with plain numbers (40, 1, 0). Builds and cache size are instead
// compared with a reading taken at the start of the steps they measure.
class MipMapFactoryTest : public ::testing::Test
{
  protected:
    void SetUp() override { factory.FreeReleasedTables(); }
    void TearDown() override { factory.FreeReleasedTables(); }

    MipMapFactory& factory = MipMapFactory::Instance();
    WavetableFiles files;
};

TEST_F(MipMapFactoryTest, OneNameIsLoadedOnceAndShared)
{
    const String path = files.WriteWav("Shared.wav", Cycle(2048, {0.5}));
    const std::size_t builds = factory.GetBuildCount();
    const MipMapFactory::Handle first = factory.LoadMipMap(path);
    const MipMapFactory::Handle second = factory.LoadMipMap(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(factory.GetBuildCount(), builds + 1);

    // The same file under another spelling is another name.
    std::string backslashed = path.CStr();
    // The backslashed path still opens the file, but the lookup goes by the text of the name. The
    // table is therefore built again, and the count stands two above the starting value.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const MipMapFactory::Handle third = factory.LoadMipMap(String(backslashed.c_str()));
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_EQ(factory.GetBuildCount(), builds + 2);
}

TEST_F(MipMapFactoryTest, FailedNamesAreTriedAgain)
{
    const String path = files.PathOf("Later.wav");
    // A failed load must leave no entry for the name. If the null were remembered, the second
    // request would return it although the file now exists.
    EXPECT_EQ(factory.LoadMipMap(path), nullptr);
    files.WriteWav("Later.wav", Cycle(2048, {0.5}));
    EXPECT_NE(factory.LoadMipMap(path), nullptr);
}

TEST_F(MipMapFactoryTest, ReleasesWaitForTheMessageThreadAndAllocateNothing)
{
    std::vector<MipMapFactory::Handle> handles;
    // More than any fixed release queue would hold.
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "Released" + std::to_string(i) + ".wav";
        handles.push_back(factory.LoadMipMap(files.WriteWav(name.c_str(), Cycle(512, {0.5}))));
        ASSERT_NE(handles.back(), nullptr) << name;
    }
    const std::size_t cached = factory.GetCacheSize();
    std::thread audio(
        [&]
        {
            // The check covers the thread's whole body, so dropping the last 40 handles has to
            // pass without touching the heap.
            vyr::test::ScopedAllocationCheck noAllocations;
            handles.clear();
        });
    // Joining first makes the releases visible here before the counts are read.
    audio.join();
    EXPECT_EQ(factory.GetReleasedCount(), 40u);
    // Released tables keep their cache entries until FreeReleasedTables runs, which then lowers
    // the cache size by exactly 40.
    EXPECT_EQ(factory.GetCacheSize(), cached);
    factory.FreeReleasedTables();
    EXPECT_EQ(factory.GetReleasedCount(), 0u);
    EXPECT_EQ(factory.GetCacheSize(), cached - 40);
}

TEST_F(MipMapFactoryTest, ANameReleasedBeforeItIsFreedLoadsAFreshRecordedTable)
{
    const String path = files.WriteWav("Pending.wav", Cycle(2048, {0.5}));
    MipMapFactory::Handle table = factory.LoadMipMap(path);
    const vyr::MipMap* old = table.get();
    table.reset();
    EXPECT_EQ(factory.GetReleasedCount(), 1u);
    // The released table is still waiting when its name is asked for again. This load must clear
    // that pending release by itself, since FreeReleasedTables is not called in between.
    const MipMapFactory::Handle fresh = factory.LoadMipMap(path);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(factory.GetReleasedCount(), 0u);
    // Recorded: the next request shares it.
    EXPECT_EQ(factory.LoadMipMap(path), fresh);
    (void)old;
}
} // namespace
