// The park where the audio thread leaves the references it lets go: a block's walk of a large program fits in
// it whole, and a park with no room refuses at once, leaving the reference with its caller.
#include "Vyr/Utils/ReferencePark.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace vyr::test
{
namespace
{
/** Counts its destructions. */
struct ParkWalkProbe
{
    explicit ParkWalkProbe(std::size_t& counter) : destroyed(counter) {}
    ~ParkWalkProbe() { ++destroyed; }
    ParkWalkProbe(const ParkWalkProbe&) = delete;
    ParkWalkProbe& operator=(const ParkWalkProbe&) = delete;
    std::size_t& destroyed;
};

std::vector<std::shared_ptr<void>> MakeParkWalkProbes(std::size_t count, std::size_t& destroyed)
{
    std::vector<std::shared_ptr<void>> probes;
    probes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        probes.push_back(std::make_shared<ParkWalkProbe>(destroyed));
    return probes;
}

TEST(ReferenceParkTest, ABlocksWalkOfALargeProgramIsParkedWhole)
{
    // Distinct objects a block touches between two releases: a walk of a program of two thousand zones (its
    // keygroups, samples and layers), and one of several such programs.
    for (const std::size_t walked : {std::size_t{2500}, std::size_t{8000}})
    {
        SCOPED_TRACE(walked);
        std::size_t destroyed = 0;
        std::vector<std::shared_ptr<void>> references = MakeParkWalkProbes(walked, destroyed);
        std::size_t refused = 0;
        for (std::shared_ptr<void>& reference : references)
            if (!ParkReference(reference))
                ++refused;
        EXPECT_EQ(refused, 0u) << "the audio thread would have let these go itself";
        references.clear();
        EXPECT_EQ(destroyed, refused) << "the park keeps what it took until a release";
        EXPECT_EQ(ParkedReferenceCount(), walked - refused);
        ReleaseParkedReferences();
        EXPECT_EQ(destroyed, walked);
        EXPECT_EQ(ParkedReferenceCount(), 0u);
    }
}

TEST(ReferenceParkTest, AParkWithNoRoomRefusesAndLeavesTheReferenceWithItsCaller)
{
    std::size_t destroyed = 0;
    std::vector<std::shared_ptr<void>> parked;
    std::shared_ptr<void> refused;
    // Filled until it refuses one: the park is bounded, whatever the release's timing.
    for (std::size_t offered = 0; refused == nullptr; ++offered)
    {
        ASSERT_LT(offered, std::size_t{1} << 20) << "the park never refused";
        std::shared_ptr<void> reference = std::make_shared<ParkWalkProbe>(destroyed);
        std::shared_ptr<void> copy = reference;
        if (ParkReference(reference))
            parked.push_back(std::move(copy));
        else
        {
            EXPECT_NE(reference, nullptr) << "a refused reference stays with its caller";
            refused = std::move(reference);
        }
    }
    // Another reference to an object it holds still goes beside the one it keeps.
    std::shared_ptr<void> twin = parked.front();
    EXPECT_TRUE(ParkReference(twin));
    EXPECT_EQ(twin, nullptr);
    const std::size_t count = parked.size();
    EXPECT_EQ(ParkedReferenceCount(), count);
    parked.clear();
    EXPECT_EQ(destroyed, 0u);
    ReleaseParkedReferences();
    EXPECT_EQ(destroyed, count);
    EXPECT_TRUE(ParkReference(refused)) << "a released park has room again";
    ReleaseParkedReferences();
    EXPECT_EQ(destroyed, count + 1);
}
} // namespace
} // namespace vyr::test
