// The keygroup element without oscillators: its defaults and source names, fade clamping when a range
// changes, the range gain of a note (inverted ranges included), the latch and the voice-state count.
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::String;

// Keeps the reports in arrival order, so a test can compare the whole sequence.
struct VoiceCountLog
{
    void Record(const Keygroup*, unsigned int count, bool created) { reports.emplace_back(count, created); }
    std::vector<std::pair<unsigned int, bool>> reports;
};

class KeygroupTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        vyr::Engine::RegisterParameters();
        Keygroup::RegisterParameters();
    }

    std::shared_ptr<Keygroup> keygroup = std::make_shared<Keygroup>(String("Keygroup 1"));
};

TEST_F(KeygroupTest, NewKeygroupAnswersEveryNoteAtUnityAndIsNotPlayable)
{
    EXPECT_EQ(keygroup->GetLowKey(), 0);
    EXPECT_EQ(keygroup->GetHighKey(), 127);
    EXPECT_EQ(keygroup->GetLowVelocity(), 1);
    EXPECT_EQ(keygroup->GetHighVelocity(), 127);
    EXPECT_FALSE(keygroup->HasFades());
    EXPECT_EQ(keygroup->ComputeRangeGain(60, 100), 1.0f);
    vyr::RenderContext context;
    EXPECT_FALSE(keygroup->IsPlayable(context, vyr::Event()));

    std::vector<String> names;
    keygroup->GetControlSignalSourceNames(names);
    // Asserted because fixed indexes are read below. Controllers 0 to 127 fill the first 128
    // places, which leaves 15 other sources at 128 to 142.
    ASSERT_EQ(names.size(), 143u);
    EXPECT_EQ(names.front(), String("@MIDI CC 0"));
    EXPECT_EQ(names[127], String("@MIDI CC 127"));
    EXPECT_EQ(names[128], String("@Alternate"));
    EXPECT_EQ(names.back(), String("@VoiceParam LinearKeyFollow"));
}

TEST_F(KeygroupTest, FactoryMakesKeygroups)
{
    const vyr::ElementPtr made = vyr::ElementFactory::Instance().Create(String("Keygroup"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<Keygroup*>(made.get()), nullptr);
}

TEST_F(KeygroupTest, NarrowingTheKeyRangeClampsTheFadesLowFirst)
{
    keygroup->SetLowKey(60);
    keygroup->SetHighKey(71);
    keygroup->SetLowKeyFade(8);
    keygroup->SetHighKeyFade(8);
    // Keys 60 to 65 leave room for 6. The low fade gives way first: the high fade wants 8, so
    // nothing is left for the low one, and the high fade is then cut to 6.
    keygroup->SetHighKey(65);
    EXPECT_EQ(keygroup->GetLowKeyFade(), 0);
    EXPECT_EQ(keygroup->GetHighKeyFade(), 6);

    // Inverted: neither fade may stay above 0.
    keygroup->SetHighKeyFade(3);
    keygroup->SetHighKey(50);
    EXPECT_EQ(keygroup->GetLowKeyFade(), 0);
    EXPECT_EQ(keygroup->GetHighKeyFade(), 0);
}

TEST_F(KeygroupTest, FadeWidthsSetHasFades)
{
    keygroup->SetLowKeyFade(0);
    keygroup->SetHighKeyFade(0);
    keygroup->SetLowVelocityFade(0);
    keygroup->SetHighVelocityFade(0);
    EXPECT_FALSE(keygroup->HasFades());
    // With the other three widths at 0, a single velocity step is enough to count as a fade.
    keygroup->SetHighVelocityFade(1);
    EXPECT_TRUE(keygroup->HasFades());
}

// Low key 60 with a fade of 4 puts key 62 halfway: curve 1 gives the linear 2/4 = 0.5, curve 2
// gives sin(pi/4) = 0.7071. Key 64 is 4 steps in and reaches 1; key 30 lies outside the range and
// gives 0.
TEST_F(KeygroupTest, RangeGainFollowsTheFadeCurve)
{
    struct Case
    {
        int key;
        float curve;
        float expected;
    };
    keygroup->SetLowKey(60);
    keygroup->SetHighKey(71);
    keygroup->SetLowKeyFade(4);
    for (const Case& c : {Case{60, 2.0f, 0.0f}, Case{62, 2.0f, 0.70710677f}, Case{64, 2.0f, 1.0f},
                          Case{71, 2.0f, 1.0f}, Case{62, 1.0f, 0.5f}, Case{30, 2.0f, 0.0f}})
    {
        keygroup->SetFadeCurve(c.curve);
        EXPECT_FLOAT_EQ(keygroup->ComputeRangeGain(c.key, 100), c.expected) << "key " << c.key;
    }
    // The curve is still 2 from the loop's last case, and the wide fade below relies on it as
    // well.
    EXPECT_EQ(keygroup->ComputeRangeGain(62, 100), 0.70710677f);

    // A fade wider than the range stays as set and takes effect.
    keygroup->SetLowKeyFade(20);
    // Key 71 is 11 steps into a fade of 20, so the gain is sin(0.55 * pi/2), about 0.76; the 12
    // keys of this range end before the fade reaches 1.
    const float wide = std::sin(11.0f * 1.5707964f / 20.0f);
    EXPECT_FLOAT_EQ(keygroup->ComputeRangeGain(71, 100), wide);
}

TEST_F(KeygroupTest, InvertedRangesKeepEveryFadeFactorBetweenZeroAndOne)
{
    // Low above high, fades set directly: before ordering the bounds, sines of negative angles gave
    // negative or NaN gains.
    keygroup->SetLowVelocity(100);
    keygroup->SetHighVelocity(20);
    keygroup->SetLowVelocityFade(30);
    keygroup->SetHighVelocityFade(30);
    keygroup->SetLowKey(80);
    keygroup->SetHighKey(40);
    // The fades come after the bounds, since moving a key bound could cut them down again.
    keygroup->SetLowKeyFade(10);
    keygroup->SetHighKeyFade(10);
    for (float curve : {1.0f, 1.5f, 2.0f})
    {
        keygroup->SetFadeCurve(curve);
        for (int key = 0; key < 128; key += 3)
            for (int velocity = 0; velocity < 128; velocity += 5)
            {
                const float gain = keygroup->ComputeRangeGain(key, velocity);
                // A NaN fails both comparisons, so it is caught along with gains out of range.
                ASSERT_TRUE(gain >= 0.0f && gain <= 1.0f) << key << "/" << velocity << " gives " << gain;
            }
    }
    // Bounds 80 and 40 act as 40 to 80. Value 50 is inside with no fade and gives 1; value 40 sits
    // on the lower bound, 0 steps into a fade of 10, and gives 0.
    EXPECT_FLOAT_EQ(Keygroup::FadeFactor(50, 80, 40, 0, 0, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(Keygroup::FadeFactor(40, 80, 40, 10, 0, 2.0f), 0.0f);
    EXPECT_GE(Keygroup::FadeFactor(45, 80, 40, 10, 0, 0.0f), 0.0f);
}

TEST_F(KeygroupTest, VoiceStatesAreCountedAndReported)
{
    VoiceCountLog log;
    keygroup->VoiceCountChanged.Connect(&log, &VoiceCountLog::Record);
    vyr::MemoryPool pool(4096);
    vyr::ElementState* first = keygroup->GetPrototypeState()->Clone(pool);
    vyr::ElementState* second = keygroup->GetPrototypeState()->Clone(pool);
    // Two clones make 2: the prototype they come from is not counted.
    EXPECT_EQ(keygroup->GetVoiceStateCount(), 2);
    vyr::MemoryPool::Destroy(first);
    vyr::MemoryPool::Destroy(second);
    EXPECT_EQ(keygroup->GetVoiceStateCount(), 0);
    // Each report carries the count after the change: up to 1 and 2, then down to 1 and 0.
    const std::vector<std::pair<unsigned int, bool>> expected{{1, true}, {2, true}, {1, false}, {0, false}};
    EXPECT_EQ(log.reports, expected);
}

TEST_F(KeygroupTest, VoiceFadeLengthsRoundToWholeSamplesAndClampTheirGains)
{
    struct Case
    {
        double milliseconds;
        float target;
        int length;
        float value; // after the start
    };
    // At 48000 Hz, 100 ms is 4800 samples, and the value read is still the start gain. 0.0104 ms
    // is 0.4992 samples and rounds to 0, so the target holds at once. Negative and huge durations
    // also give no ramp, and target 2 is clamped to 1.
    for (const Case& c : {Case{100.0, 0.0f, 4800, 1.0f}, Case{0.0104, 0.0f, 0, 0.0f},
                          Case{-5.0, 0.5f, 0, 0.5f}, Case{1.0e300, 2.0f, 0, 1.0f}})
    {
        vyr::KeygroupState state(nullptr);
        vyr::Event fade = vyr::Event::Make(vyr::EventType::VoiceFade, 0);
        fade.voiceFade.useStartGain = true;
        fade.voiceFade.startGain = 1.0f;
        fade.voiceFade.targetGain = c.target;
        fade.voiceFade.duration = c.milliseconds;
        fade.voiceFade.killVoice = true;
        state.StartFade(fade, 48000.0f);
        EXPECT_EQ(state.fadeRamp.GetLength() > 0 ? state.fadeRamp.GetLength() : 0, c.length)
            << c.milliseconds;
        EXPECT_EQ(state.fadeRamp.GetValue(), c.value) << c.milliseconds;
        // The request to stop the voice must be kept even when there is no ramp to wait for.
        EXPECT_TRUE(state.stopWhenFaded);
    }
}
} // namespace
