// The dual delay: its kernel's sides, signs, widths, pieces, glide and tails; the element's formats, the
// older documents' ModDepth, the version it writes, the values modulation carries out of range, and a mono
// bus.
#include "Vyr/Effects/Delays/DualDelay.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using vyr::DualDelay;
using vyr::DualDelayDsp;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

/** A prepared kernel over its own memory, at mix 1 (wet only). */
struct DualKernel : vyr::test::delays::StereoKernel<DualDelayDsp>
{
    // At the default 48 kHz, 0.01 s is exactly 480 samples, which puts the expected echoes on
    // whole positions.
    explicit DualKernel(float rate = 48000.0f) : StereoKernel(rate) {}
};

/** The echo around sample `at`: the sum of a short window, in which the loop's high-cut has settled and its
    low-cut has taken little. */
float EchoAt(const std::vector<float>& x, std::size_t at)
{
    // The window runs from `at` - 2 to `at` + 5 and stops at the end of the signal. `at` must be
    // at least 2: the subtraction is unsigned, and below that it wraps and the sum is 0.
    float sum = 0.0f;
    for (std::size_t n = at - 2; n < at + 6 && n < x.size(); ++n)
        sum += x[n];
    return sum;
}

// A positive ratio scales the right side by 1 - ratio and a negative one scales the left by 1 -
// |ratio|; the other side keeps the full value. With 0.5 the right delay is 480 x 0.5 = 240
// samples, and with a feedback ratio of -0.5 the left gain is 0.5 x 0.5 = 0.25.
TEST(DualDelayTest, RatiosSetEachSidesDelayAndLoopGain)
{
    struct Case
    {
        float delayRatio;
        float feedbackRatio;
        std::size_t leftAt;
        std::size_t rightAt;
        float leftGain;
        float rightGain;
    };
    // 0.01 s at 48 kHz is 480 samples.
    const Case cases[] = {{0.0f, 0.0f, 480, 480, 0.5f, 0.5f},
                          {0.5f, 0.0f, 480, 240, 0.5f, 0.5f},
                          {-0.5f, 0.0f, 240, 480, 0.5f, 0.5f},
                          {0.0f, 0.5f, 480, 480, 0.5f, 0.25f},
                          {0.0f, -0.5f, 480, 480, 0.25f, 0.5f}};
    for (const Case& c : cases)
    {
        DualKernel k;
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 0.5f;
        k.dsp.delayRatio = c.delayRatio;
        k.dsp.feedbackRatio = c.feedbackRatio;
        // An impulse on each side lets one run measure both lines, and 1200 samples reach past the
        // second echo at 960.
        std::vector<float> left = Impulse(1200), right = Impulse(1200);
        k.Run(left, right);
        SCOPED_TRACE(testing::Message() << "ratios " << c.delayRatio << ", " << c.feedbackRatio);
        EXPECT_EQ(vyr::test::delays::FirstAbove(left), c.leftAt);
        EXPECT_EQ(vyr::test::delays::FirstAbove(right), c.rightAt);
        EXPECT_NEAR(EchoAt(left, c.leftAt), c.leftGain, 0.02f);
        EXPECT_NEAR(EchoAt(right, c.rightAt), c.rightGain, 0.02f);
        // The second echo has passed the loop twice.
        EXPECT_NEAR(EchoAt(left, 2 * c.leftAt), c.leftGain * c.leftGain, 0.02f);
    }
}

TEST(DualDelayTest, RotationMovesTheEchoesBetweenTheLines)
{
    struct Case
    {
        float rotation;
        float echoes[3][2]; // left and right of echoes 1, 2, 3
    };
    // 90 degrees: what leaves the right line enters the left negated, what leaves the left enters the right.
    const Case cases[] = {{90.0f, {{0.5f, 0.0f}, {0.0f, 0.25f}, {-0.125f, 0.0f}}},
                          {180.0f, {{0.5f, 0.0f}, {-0.25f, 0.0f}, {0.125f, 0.0f}}},
                          {0.0f, {{0.5f, 0.0f}, {0.25f, 0.0f}, {0.125f, 0.0f}}}};
    for (const Case& c : cases)
    {
        DualKernel k;
        k.dsp.delayTime = 0.01f;
        k.dsp.feedback = 0.5f;
        k.dsp.rotation = c.rotation;
        // The third echo lies at 1440, so 1700 samples hold its whole window.
        std::vector<float> left = Impulse(1700), right(1700, 0.0f);
        k.Run(left, right);
        for (std::size_t e = 0; e < 3; ++e)
        {
            EXPECT_NEAR(EchoAt(left, 480 * (e + 1)), c.echoes[e][0], 0.02f) << c.rotation << ", echo " << e;
            EXPECT_NEAR(EchoAt(right, 480 * (e + 1)), c.echoes[e][1], 0.02f) << c.rotation << ", echo " << e;
        }
    }
}

TEST(DualDelayTest, WidthsMixTheInputAndTheOutput)
{
    DualKernel narrowIn;
    narrowIn.dsp.delayTime = 0.01f;
    // The first echo has already been through the loop gain once; feedback 1 makes that gain
    // unity, so the 0.5 found below comes from the width alone.
    narrowIn.dsp.feedback = 1.0f;
    narrowIn.dsp.inputWidth = 0.0f;
    std::vector<float> left = Impulse(600), right(600, 0.0f);
    narrowIn.Run(left, right);
    EXPECT_NEAR(EchoAt(left, 480), 0.5f, 0.02f) << "both lines take (L + R)/2";
    EXPECT_NEAR(EchoAt(right, 480), 0.5f, 0.02f);

    DualKernel narrowOut;
    narrowOut.dsp.delayTime = 0.01f;
    narrowOut.dsp.feedback = 1.0f;
    // The left line's echo of 1 and the right line's silence meet as (1 + 0)/2 on both outputs.
    narrowOut.dsp.outputWidth = 0.0f;
    std::vector<float> l2 = Impulse(600), r2(600, 0.0f);
    narrowOut.Run(l2, r2);
    for (std::size_t n = 0; n < l2.size(); ++n)
        ASSERT_NEAR(l2[n], r2[n], 1e-6f) << "a mono wet signal, sample " << n;
    EXPECT_NEAR(EchoAt(l2, 480), 0.5f, 0.02f);
}

// The loop gain also scales the first echo, so at feedback 0 the wet signal is silent from the
// start and each side holds its input times sqrt(1 - mix). Inputs of different size and sign would
// show one side leaking into the other.
TEST(DualDelayTest, FeedbackZeroLeavesOnlyTheDrySignal)
{
    DualKernel k;
    k.dsp.feedback = 0.0f;
    k.dsp.mix = 0.5f;
    std::vector<float> left(8000, 1.0f), right(8000, -0.5f);
    k.Run(left, right);
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        ASSERT_FLOAT_EQ(left[n], std::sqrt(0.5f)) << n;
        ASSERT_FLOAT_EQ(right[n], -0.5f * std::sqrt(0.5f)) << n;
    }
}

// The piece stays shorter than the shortest delay at each rate. At 192 kHz it is 64 although the
// shortest delay has grown to 95. The shortest delays fit half a millisecond less one sample, such
// as 24 - 1 = 23 at 48 kHz.
TEST(DualDelayTest, PiecesAndTheShortestDelay)
{
    struct Case
    {
        float rate;
        std::uint32_t piece;
        std::uint32_t minimum;
    };
    for (const Case& c : {Case{44100.0f, 20, 21}, Case{48000.0f, 22, 23}, Case{192000.0f, 64, 95}})
    {
        DualKernel k(c.rate);
        EXPECT_EQ(k.dsp.PieceLength(), c.piece) << c.rate;
        EXPECT_EQ(k.dsp.MinimumDelay(), c.minimum) << c.rate;
    }
    // A 1 ms delay with ratio -0.9 asks for 4.41 samples on the left and is held at the shortest delay.
    DualKernel k(44100.0f);
    k.dsp.delayTime = 0.001f;
    k.dsp.delayRatio = -0.9f;
    k.dsp.feedback = 1.0f;
    std::vector<float> left = Impulse(200), right(200, 0.0f);
    k.Run(left, right);
    EXPECT_EQ(vyr::test::delays::FirstAbove(left), 21u);
}

TEST(DualDelayTest, ADelayChangeGlidesInsteadOfJumping)
{
    DualKernel k;
    k.dsp.delayTime = 0.01f;
    k.dsp.feedback = 1.0f;
    // Running silence first lets the delay settle at 480 samples, so the change below starts from
    // a known place.
    std::vector<float> warm(4800, 0.0f), warmRight(4800, 0.0f);
    k.Run(warm, warmRight);
    // The new target is 960 samples. A jump would put the impulse exactly there and a delay that
    // never moved would leave it at 480, so both bounds below are strict.
    k.dsp.delayTime = 0.02f;
    // 0.1 s later the delay has moved part of the way; the impulse then comes back between the old and new.
    std::vector<float> wait(4800, 0.0f), waitRight(4800, 0.0f);
    k.Run(wait, waitRight);
    std::vector<float> left = Impulse(2000), right(2000, 0.0f);
    k.Run(left, right);
    const std::size_t at = vyr::test::delays::FirstAbove(left);
    EXPECT_GT(at, 480u);
    EXPECT_LT(at, 960u);
}

TEST(DualDelayTest, ModulationStaysWithinItsLimit)
{
    // Depth 20 at 0.1 Hz swings the read by at most rate x 0.0114859939 / 0.628 samples (about 18 ms).
    DualKernel k;
    k.dsp.delayTime = 1.0f;
    k.dsp.feedback = 1.0f;
    k.dsp.modDepth = 20.0f;
    k.dsp.modRate = 0.1f;
    // One second is a tenth of the 0.1 Hz cycle, 36 degrees from phase 0; the offset makes that
    // 126 degrees, whose sine of 0.81 leaves room above the 0.7 checked below.
    k.dsp.modChannelOffset = 0.5f; // a quarter cycle later: near the sine's top after 1 s
    std::vector<float> left(60000, 0.0f), right(60000, 0.0f);
    left[0] = right[0] = 1.0f;
    k.Run(left, right);
    const std::size_t l = vyr::test::delays::FirstAbove(left);
    const std::size_t r = vyr::test::delays::FirstAbove(right);
    // This comes to about 877 samples. The read may lie that far on either side of 48000, so the
    // 60000 samples of the run hold the latest echo.
    const double limit = 48000.0 * 0.0114859939 / (0.1 * 6.28318548);
    EXPECT_NEAR(static_cast<double>(l), 48000.0, limit + 2.0);
    EXPECT_NEAR(static_cast<double>(r), 48000.0, limit + 2.0);
    EXPECT_GT(static_cast<double>(r), 48000.0 + 0.7 * limit) << "the right line reads near the swing's top";
}

TEST(DualDelayTest, Tails)
{
    struct Case
    {
        float feedback;
        float peakGain;
        // In beats when `synced` is set, else in seconds.
        float seconds;
        bool synced;
        std::int32_t tail;
    };
    // 659237 is 14.95 delays of 44100 samples, the passes a gain of 0.5 takes to fall by 90 dB.
    // Feedback 1 never decays and gives -1, as does a peak gain of 3 at feedback 0.5. Feedback 0
    // leaves the one delay.
    const Case cases[] = {{0.5f, 0.0f, 1.0f, false, 659237},
                          {0.5f, 3.0f, 1.0f, false, -1},
                          {1.0f, 0.0f, 1.0f, false, -1},
                          {0.0f, 0.0f, 1.0f, false, 44100},
                          // 16 beats at 120 are 8 s: played at 5 s, the tail follows the 8 s.
                          {0.0f, 0.0f, 16.0f, true, 352799}};
    for (const Case& c : cases)
    {
        DualKernel k(44100.0f);
        k.dsp.feedback = c.feedback;
        k.dsp.peakGain = c.peakGain;
        k.dsp.delayTime = c.seconds;
        k.dsp.tempoSync = c.synced;
        k.dsp.tempo = 120.0f;
        EXPECT_NEAR(k.dsp.GetTailLength(), c.tail, 1) << c.feedback << ", " << c.peakGain << ", " << c.seconds;
        if (c.synced)
            EXPECT_FLOAT_EQ(k.dsp.DelaySeconds(), 5.0f);
    }
}

TEST(DualDelayTest, ValuesCarriedOutOfRangeStayFinite)
{
    struct Case
    {
        const char* what;
        float DualDelayDsp::* field;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"feedback 5", &DualDelayDsp::feedback, 5.0f},
                          {"mix 3", &DualDelayDsp::mix, 3.0f},
                          {"unsynced delay 100 s", &DualDelayDsp::delayTime, 100.0f},
                          {"negative delay", &DualDelayDsp::delayTime, -3.0f},
                          {"peak Q NaN", &DualDelayDsp::peakQ, nan},
                          {"peak at 20 kHz", &DualDelayDsp::peakFreq, 20000.0f},
                          {"mod rate 0", &DualDelayDsp::modRate, 0.0f},
                          {"mod depth 1000", &DualDelayDsp::modDepth, 1000.0f}};
    for (const Case& c : cases)
    {
        // Half of 32 kHz is 16 kHz, so the 20 kHz peak case asks for a filter above what this rate
        // can carry.
        DualKernel k(32000.0f);
        k.dsp.delayTime = 0.005f;
        // The loop is close to unity on purpose: a steady 0.5 repeated at 0.99 adds up to at most
        // 0.5/0.01 = 50, well within the bound of 200 below.
        k.dsp.feedback = 0.99f;
        k.dsp.peakGain = -6.0f;
        // Some cases replace a value set just above, so this assignment has to come after them.
        k.dsp.*c.field = c.value;
        std::vector<float> left(64000, 0.5f), right(64000, -0.5f);
        k.Run(left, right);
        float peak = 0.0f;
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            // Checked before the peak is taken, because a NaN compares false and std::max could
            // pass over it.
            ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n])) << c.what << ", sample " << n;
            peak = std::max({peak, std::abs(left[n]), std::abs(right[n])});
        }
        EXPECT_LT(peak, 200.0f) << c.what;
    }
}

TEST(DualDelayTest, FormatsAndParsers)
{
    // The text names the side that is scaled and its factor, 1 - |ratio|: -0.25 reads as L x 0.75.
    EXPECT_EQ(DualDelay::FormatSideRatio(nullptr, 0.5f), vyr::String("R x 0.50"));
    EXPECT_EQ(DualDelay::FormatSideRatio(nullptr, -0.25f), vyr::String("L x 0.75"));
    EXPECT_EQ(DualDelay::FormatSideRatio(nullptr, 0.0f), vyr::String("Same"));
    // The two bytes at the end are the degree sign in UTF-8.
    EXPECT_EQ(DualDelay::FormatDegrees(nullptr, 90.0f), vyr::String("90.0\xC2\xB0"));
    struct Parse
    {
        const char* text;
        bool ok;
        float value;
    };
    // Parsing undoes the format. A bare number is the right side's factor and a minus sign picks
    // the left, so "-0.75" is -(1 - 0.75) = -0.25 and not -0.75.
    const Parse ratios[] = {{"R x 0.75", true, 0.25f}, {"0.75", true, 0.25f}, {"L x 0.75", true, -0.25f},
                            {"-0.75", true, -0.25f},   {"Same", true, 0.0f},  {"wide", false, 0.0f}};
    for (const Parse& p : ratios)
    {
        float v = 0.0f;
        EXPECT_EQ(DualDelay::ParseSideRatio(nullptr, vyr::String(p.text), v), p.ok) << p.text;
        // The value counts only when the text was accepted; nothing is required of it after a
        // refusal.
        if (p.ok)
            EXPECT_NEAR(v, p.value, 1e-6f) << p.text;
    }
    float degrees = 0.0f;
    EXPECT_TRUE(DualDelay::ParseDegrees(nullptr, vyr::String("-45.5\xC2\xB0"), degrees));
    EXPECT_FLOAT_EQ(degrees, -45.5f);
    EXPECT_FALSE(DualDelay::ParseDegrees(nullptr, vyr::String("left"), degrees));

    vyr::RegisterEffectElementTypes();
    DualDelay delay;
    const auto* interpolation = vyr::ParameterRegistry::Instance().Find<std::int32_t>(
        DualDelay::GetParameterIdAt(DualDelay::kInterpolation));
    ASSERT_NE(interpolation, nullptr);
    EXPECT_EQ(interpolation->ValueToText(&delay, 2), vyr::String("Cubic"));
    EXPECT_EQ(interpolation->ValueToText(&delay, 0), vyr::String("Drop"));
}

// Without a DualDelayVersion the stored depth is multiplied by 2 pi and held at 20: 2 becomes
// 12.566, while 5 would be 31.4 and stops at 20. With version 1 the 2 is taken as it stands. Both
// load under the current document format, so the element's own attribute decides.
TEST(DualDelayTest, OlderDocumentsConvertModDepthAndTheVersionIsWritten)
{
    using vyr::test::delays::LoadFromDocument;
    const auto depth = DualDelay::GetParameterIdAt(DualDelay::kModDepth);
    for (const auto& [text, expected] : {std::pair{"2", 12.566371f}, std::pair{"5", 20.0f}})
    {
        auto old = LoadFromDocument("DualDelay", std::string("ModDepth=\"") + text + "\"", vyr::DocumentFormat::current);
        ASSERT_NE(old, nullptr);
        EXPECT_NEAR(old->GetParameter<float>(depth), expected, 1e-4f) << text;
    }
    auto versioned =
        LoadFromDocument("DualDelay", "ModDepth=\"2\" DualDelayVersion=\"1\"", vyr::DocumentFormat::current);
    EXPECT_FLOAT_EQ(versioned->GetParameter<float>(depth), 2.0f);

    tinyxml2::XMLDocument document;
    // The document owns this node even though it is never inserted, so the document has to outlive
    // its use.
    tinyxml2::XMLElement* node = document.NewElement("DualDelay");
    int version = 0;
    // The cast is needed because the loader returns the base type; it holds because the factory
    // was asked for a DualDelay.
    static_cast<DualDelay&>(*versioned).SaveAttributes(node, version);
    EXPECT_EQ(version, 1);
}

// Only the delay time is set, so the expected levels rest on the default mix of 0.5 and the
// default feedback of 0.3: the first echo is 0.707 x 0.3 = 0.212. Changing either default changes
// these numbers.
TEST(DualDelayTest, TheElementEchoesOnStereoAndPassesMono)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<DualDelay>();
    delay->SetParameter(DualDelay::GetParameterIdAt(DualDelay::kDelayTime), 0.01f);
    EffectHarness stereo(delay, vyr::ChannelLayout::Stereo);
    const auto out = stereo.Run({Impulse(1000), std::vector<float>(1000, 0.0f)});
    EXPECT_NEAR(out[0][0], std::sqrt(0.5f), 1e-6f) << "dry at sqrt(1 - mix)";
    EXPECT_NEAR(EchoAt(out[0], 480), std::sqrt(0.5f) * 0.3f, 0.02f) << "the first echo at the loop gain";

    auto mono = std::make_shared<DualDelay>();
    EffectHarness harness(mono, vyr::ChannelLayout::Mono);
    const std::vector<float> input = Impulse(2000);
    EXPECT_EQ(harness.RunMono(input), input);
}
} // namespace

namespace
{
// Glide steps are taken per block, or per part of one, must not round away to nothing when the
// host sends single samples. After 0.2 s the delay has to be past 600, a quarter of the way from
// 480 to 960.
TEST(DualDelayTest, OneSampleBlocksStillGlide)
{
    DualKernel k;
    k.dsp.delayTime = 0.01f;
    k.dsp.feedback = 1.0f;
    std::vector<float> warm(4800, 0.0f), warmRight(4800, 0.0f);
    k.Run(warm, warmRight, 1);
    k.dsp.delayTime = 0.02f;
    std::vector<float> wait(9600, 0.0f), waitRight(9600, 0.0f);
    k.Run(wait, waitRight, 1);
    std::vector<float> left = Impulse(2000), right(2000, 0.0f);
    k.Run(left, right, 1);
    EXPECT_GT(vyr::test::delays::FirstAbove(left), 600u) << "the delay has moved towards 960 samples";
}
} // namespace
