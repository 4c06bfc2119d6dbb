// More delays in a part's insert chain, through the built bundle at 100 beats per minute and 48 kHz, from the
// demo state (playing an Analog oscillator, following the host tempo): the feedback machine's returns every
// 4,800 samples, each 6 dB below the last; the ping-pong delay's echoes alternating one beat (and the line's
// two samples) apart; the tape echo's echo at its first head and its spring's tail.
#include "BundleTestSupport.h"
#include "ShortNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo state with an Analog oscillator, following the host tempo, with `inserts` in the first part's
    insert chain. */
std::vector<std::uint8_t> DelayState(const std::string& inserts)
{
    const std::vector<std::uint8_t> demo = DemoStateWithAnalogOscillator("");
    return FollowingHostTempoWithInserts(std::string(demo.begin(), demo.end()), "100", inserts);
}

class MoreDelaysEndToEndTest : public BundleTest
{
  protected:
    /** The main output of a note on key 60 released after 50 ms, over `samples`. */
    Stereo RenderShortNote(const std::string& inserts, std::size_t samples)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return {};
        return host::RenderShortNote(*instance, DelayState(inserts), 100.0, samples);
    }
};

TEST_F(MoreDelaysEndToEndTest, TheFeedbackMachineReturnsEveryTenthOfASecondSixDecibelsDown)
{
    constexpr std::size_t kReturn = 4800;
    const Stereo out =
        RenderShortNote("<FeedbackMachine Name=\"Loop\" DelayTime=\"0.1\" Feedback=\"0.5\" Mix=\"1\"><Chains>"
                        "<AuxEffect Name=\"Chain1\" Gain=\"1\" Pan=\"0\"><Inserts>"
                        "<Drive Name=\"InsertFX0\" DriveAmount=\"0\"/>"
                        "</Inserts></AuxEffect></Chains></FeedbackMachine>",
                        12 * kReturn);
    const std::size_t first = FirstAbove(out.left, 0);
    EXPECT_GE(first, kReturn) << "Mix 1: nothing before the first return";
    EXPECT_LT(first, kReturn + 16);
    // Once the note has gone, each return is the last one at half the level.
    for (std::size_t k = 6; k < 10; ++k)
    {
        const double before = WindowEnergy(out.left, k * kReturn, (k + 1) * kReturn);
        const double after = WindowEnergy(out.left, (k + 1) * kReturn, (k + 2) * kReturn);
        ASSERT_GT(before, 0.0);
        EXPECT_NEAR(10.0 * std::log10(after / before), -6.02, 0.3) << "return " << k;
    }
}

TEST_F(MoreDelaysEndToEndTest, PingPongEchoesAlternateOneBeatApart)
{
    // One beat at 100 beats per minute in samples, and the line's two.
    const float seconds = 1.0f * 59.999996f / 100.0f;
    const auto line = static_cast<std::size_t>(seconds * 48000.0f) + 2;
    const Stereo out =
        RenderShortNote("<PingPongDelay Name=\"Delay\" SyncToHost=\"1\" DelayTime=\"1\" Feedback=\"0.5\" "
                        "Spread=\"-1\" Mix=\"1\"/>",
                        3 * line + 4800);
    // Each echo is the last at half the level: thresholds halved with them find the same point of each.
    const std::size_t left = FirstAbove(out.left, 0, 1e-4f);
    ASSERT_LT(left, out.left.size());
    const std::size_t right = FirstAbove(out.right, 0, 0.5e-4f);
    ASSERT_LT(right, out.right.size());
    EXPECT_EQ(right - left, line) << "the second echo on the right";
    const std::size_t third = FirstAbove(out.left, right, 0.25e-4f);
    EXPECT_EQ(third - right, line) << "the third back on the left";
    EXPECT_GT(WindowEnergy(out.left, left, left + line), 100.0 * WindowEnergy(out.right, left, left + line));
    EXPECT_GT(WindowEnergy(out.right, right, right + line), 100.0 * WindowEnergy(out.left, right, right + line));
}

TEST_F(MoreDelaysEndToEndTest, TheTapeEchoEchoesAtItsFirstHeadWithASpringTail)
{
    constexpr std::size_t kHead = 3960; // 0.165 s at tape speed 2
    const std::size_t length = 96000;
    const Stereo spring = RenderShortNote("<TapeEcho Name=\"Echo\" Mode=\"5\" Mix=\"1\"/>", length);
    const Stereo plain = RenderShortNote("<TapeEcho Name=\"Echo\" Mode=\"1\" Mix=\"1\"/>", length);
    const std::size_t echo = FirstAbove(plain.left, 0, 1e-3f);
    EXPECT_NEAR(static_cast<double>(echo), static_cast<double>(kHead), 40.0) << "the echo at the first head";
    // With the spring, the echo still stands out of what the reverb makes of the note before it.
    EXPECT_GT(WindowEnergy(spring.left, kHead, kHead + 2400), 4.0 * WindowEnergy(spring.left, kHead - 2400, kHead - 100));
    // A second later the echoes have died (0.5 per pass), the spring has not.
    const double springTail = WindowEnergy(spring.left, 72000, 96000);
    const double echoTail = WindowEnergy(plain.left, 72000, 96000);
    EXPECT_GT(springTail, 1e-6);
    EXPECT_GT(springTail, 1000.0 * echoTail);
}
} // namespace
} // namespace vyr::host
