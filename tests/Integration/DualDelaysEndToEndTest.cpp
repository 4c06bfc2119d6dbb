// The dual delays in a part's insert chain, through the built bundle at 120 beats per minute and 48 kHz, from
// the demo state following the host tempo: Bidelq's reflection at 0 degrees sends a left-only note's echoes
// left, right, left, a quarter note apart and each 6 dB below the last; a "DualDelay" saved before its
// version attribute existed loads with its ModDepth converted, and plays (a sine in place of the noise, so
// that instances compare).
#include "BundleTestSupport.h"
#include "DemoStates.h"
#include "ShortNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** A quarter note at 120 beats per minute, in samples. */
constexpr std::size_t kQuarter = 24000;

/** The demo state following the host tempo (120), with `inserts` in the first part's insert chain; with
    `sine`, a sine in place of its noise (which differs from one instance to the next). */
std::vector<std::uint8_t> DualDelayState(const std::string& inserts, bool sine)
{
    std::string xml;
    if (sine)
        xml = DemoStateWithSine();
    else
    {
        std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return FollowingHostTempoWithInserts(xml, "120", inserts);
}

class DualDelaysEndToEndTest : public BundleTest
{
  protected:
    /** A note on key 60 released after 50 ms, over `samples`, at 120 beats per minute. */
    Stereo RenderShortNote(const std::string& inserts, std::size_t samples, bool sine = false)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return {};
        return host::RenderShortNote(*instance, DualDelayState(inserts, sine), 120.0, samples);
    }
};

TEST_F(DualDelaysEndToEndTest, BidelqsReflectionSendsTheEchoesLeftRightLeft)
{
    // The gain matrix leaves the note on the left only; all wet, no filters, no ducking.
    const Stereo out = RenderShortNote("<GainMatrix Name=\"Left\" Gain_2_2=\"0\"/>"
                                       "<Bidelq Name=\"Bidelq\" Reflection=\"1\" Rotation=\"0\" "
                                       "SyncToHost=\"1\" DelayTime=\"1\" Feedback=\"0.5\" "
                                       "Mix=\"1\" Filtering=\"0\" DuckerAttenuation=\"0\"/>",
                                       4 * kQuarter);
    const std::size_t first = FirstAbove(out.left, 0, 1e-4f);
    ASSERT_LT(first, out.left.size());
    EXPECT_GE(first + 1, kQuarter) << "all wet: nothing before the first echo";
    EXPECT_LT(first, kQuarter + 64);
    // Each echo at half the level: thresholds halved with them find the same point of each.
    const std::size_t second = FirstAbove(out.right, 0, 0.5e-4f);
    const std::size_t third = FirstAbove(out.left, second, 0.25e-4f);
    EXPECT_NEAR(static_cast<double>(second - first), static_cast<double>(kQuarter), 1.0)
        << "the second on the right";
    EXPECT_NEAR(static_cast<double>(third - second), static_cast<double>(kQuarter), 1.0)
        << "the third on the left";

    const double e1 = WindowEnergy(out.left, first - 1, first - 1 + kQuarter);
    const double e2 = WindowEnergy(out.right, first - 1 + kQuarter, first - 1 + 2 * kQuarter);
    const double e3 = WindowEnergy(out.left, first - 1 + 2 * kQuarter, first - 1 + 3 * kQuarter);
    ASSERT_GT(e1, 0.0);
    EXPECT_NEAR(10.0 * std::log10(e2 / e1), -6.02, 0.2);
    EXPECT_NEAR(10.0 * std::log10(e3 / e2), -6.02, 0.2);
    EXPECT_LT(WindowEnergy(out.right, first - 1, first - 1 + kQuarter), 1e-6 * e1)
        << "the first echo on the left only";
    EXPECT_LT(WindowEnergy(out.left, first - 1 + kQuarter, first - 1 + 2 * kQuarter), 1e-6 * e2)
        << "the second on the right only";
}

TEST_F(DualDelaysEndToEndTest, AnOlderDualDelayLoadsWithItsModDepthConvertedAndPlays)
{
    const std::string common =
        "<DualDelay Name=\"Dual\" DelayTime=\"0.1\" Feedback=\"0.5\" Mix=\"0.5\" ModRate=\"5\" ";
    const std::size_t length = 48000;
    // Written before the version attribute: ModDepth was in radians (2 x 2 pi cents).
    const Stereo older = RenderShortNote(common + "ModDepth=\"2\"/>", length, true);
    const Stereo converted =
        RenderShortNote(common + "ModDepth=\"12.566371\" DualDelayVersion=\"1\"/>", length, true);
    const Stereo current = RenderShortNote(common + "ModDepth=\"2\" DualDelayVersion=\"1\"/>", length, true);
    EXPECT_EQ(older.left, converted.left);
    EXPECT_EQ(older.right, converted.right);
    EXPECT_NE(older.left, current.left) << "the conversion is heard";
    // It plays: the echo after 0.1 s.
    EXPECT_GT(WindowEnergy(older.left, 4800, 9600), 1e-3);
}
} // namespace
} // namespace vyr::host
