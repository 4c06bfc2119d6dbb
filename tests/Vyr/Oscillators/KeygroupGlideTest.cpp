// Portamento heard at the output: a real engine, part, program, layer and keygroup playing a sine glides
// between keys in the gliding play modes, measured on the rendered frequency.
#include "InstrumentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vyr::test::instrument;
using vyr::Layer;

constexpr double kGlideSeconds = 0.1;
/** Long enough for a steady sine to give its frequency within a fraction of a percent. */
constexpr std::size_t kWindow = 2400;
constexpr double kTolerance = 0.01;
/** The first periods of a glide: its first 20 ms. */
constexpr double kEarlySeconds = 0.02;
constexpr std::size_t kEarly = 960;

class KeygroupGlideTest : public ::testing::TestWithParam<int>
{
  protected:
    KeygroupGlideTest()
    {
        rig.AddSine();
        rig.layer->SetParameter(Layer::GetPlayModeId(), GetParam());
        rig.layer->SetParameter(Layer::GetPortamentoTimeId(), static_cast<float>(kGlideSeconds));
    }

    /** The frequency over the window that ends where the rendering stands now. */
    double Now()
    {
        const std::optional<double> hertz = MeasureFrequency(rig.out, rig.Rendered() - kWindow, kWindow);
        EXPECT_TRUE(hertz.has_value());
        return hertz.value_or(0.0);
    }

    /** The frequency over the first 20 ms from `start`: the first periods of a glide. */
    double Early(std::size_t start)
    {
        const std::optional<double> hertz = MeasureFrequency(rig.out, start, kEarly);
        EXPECT_TRUE(hertz.has_value());
        return hertz.value_or(0.0);
    }

    Instrument rig;
};

void ExpectNear(double hertz, int key, const char* what)
{
    EXPECT_NEAR(hertz, KeyHertz(key), KeyHertz(key) * kTolerance) << what;
}

// Mono portamento (3) and its slide (4): a legato note glides the sounding voice to the new key, and its
// release glides back to the key still held.
TEST_P(KeygroupGlideTest, ALegatoNoteGlidesThereAndItsReleaseGlidesBack)
{
    rig.Block({KeyDown(60)});
    rig.Run(0.2);
    ExpectNear(Now(), 60, "the first key");

    const std::size_t legato = rig.Rendered();
    rig.Block({KeyDown(72)});
    rig.Run(kEarlySeconds);
    const double early = Early(legato);
    EXPECT_GT(early, KeyHertz(60) * 1.01) << "leaving the first key";
    EXPECT_LT(early, KeyHertz(72) * 0.9) << "not there at once";
    rig.Run(kGlideSeconds + 0.1);
    ExpectNear(Now(), 72, "the second key once the glide is done");

    const std::size_t release = rig.Rendered();
    rig.Block({KeyUp(72)});
    rig.Run(kEarlySeconds);
    const double back = Early(release);
    EXPECT_LT(back, KeyHertz(72) * 0.99) << "leaving the released key";
    EXPECT_GT(back, KeyHertz(60) * 1.1) << "not back at once";
    rig.Run(kGlideSeconds + 0.1);
    ExpectNear(Now(), 60, "back at the key still held");
}

INSTANTIATE_TEST_SUITE_P(MonoModes, KeygroupGlideTest, ::testing::Values(3, 4));

class KeygroupPolyGlideTest : public KeygroupGlideTest
{
};

// Poly portamento (1): the new note's voice starts at the last key played and glides to its own.
TEST_P(KeygroupPolyGlideTest, ANewNoteGlidesFromTheLastKeyPlayed)
{
    rig.Block({KeyDown(60)});
    rig.Run(0.1);
    ExpectNear(Now(), 60, "the first key");
    rig.Block({KeyUp(60)});
    rig.Run(0.1);
    ASSERT_EQ(Peak(rig.out, rig.Rendered() - 1024), 0.0f) << "the first note has ended";

    const std::size_t start = rig.Rendered();
    rig.Block({KeyDown(72)});
    rig.Run(kEarlySeconds);
    const double early = Early(start);
    EXPECT_LT(early, KeyHertz(72) * 0.9) << "starts near the last key";
    EXPECT_GT(early, KeyHertz(60) * 0.99);
    rig.Run(kGlideSeconds + 0.1);
    ExpectNear(Now(), 72, "the new key once the glide is done");
}

INSTANTIATE_TEST_SUITE_P(PolyPortamento, KeygroupPolyGlideTest, ::testing::Values(1));

// Mono portamento slide (4): a new note after silence slides from where the last mono note stood.
TEST(KeygroupSlideTest, ANewNoteAfterSilenceSlidesFromTheLastNote)
{
    Instrument rig;
    rig.AddSine();
    rig.layer->SetParameter(Layer::GetPlayModeId(), 4);
    rig.layer->SetParameter(Layer::GetPortamentoTimeId(), static_cast<float>(kGlideSeconds));
    rig.Block({KeyDown(60)});
    rig.Block({KeyDown(72)});
    rig.Run(kGlideSeconds + 0.1);
    rig.Block({KeyUp(60), KeyUp(72)});
    rig.Run(0.1);
    ASSERT_EQ(Peak(rig.out, rig.Rendered() - 1024), 0.0f) << "silent before the new note";

    const std::size_t start = rig.Rendered();
    rig.Block({KeyDown(64)});
    rig.Run(kEarlySeconds);
    const double early = MeasureFrequency(rig.out, start, kEarly).value_or(0.0);
    EXPECT_GT(early, KeyHertz(64) * 1.1) << "starts near the last note, above the new one";
    rig.Run(kGlideSeconds + 0.1);
    const double settled = MeasureFrequency(rig.out, rig.Rendered() - kWindow, kWindow).value_or(0.0);
    EXPECT_NEAR(settled, KeyHertz(64), KeyHertz(64) * kTolerance);
}
} // namespace
