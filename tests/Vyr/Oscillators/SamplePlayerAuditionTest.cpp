// The browsers' audition ("/BrowserPreview") right below the engine: its sample player takes the path it is
// given, plays the sample at its own pitch while "Playing" is on, and stops when it goes off or the sample is
// cleared.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Parts/SamplePlayback.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vyr::SamplePlayback;
using vyr::SamplePlayer;
using vyr::String;
using vyr::test::instrument::MeasureFrequency;
using vyr::test::instrument::Peak;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;
using vyr::test::sampler::WriteSamplerWav;

TEST(SamplePlayerAudition, PlaysItsSampleWhilePlayingIsOn)
{
    SamplerRig s;
    auto preview = std::make_shared<SamplePlayback>(String("BrowserPreview"));
    preview->SetSavedWithParent(false);
    s.rig.engine->AddProcessingChild(preview.get());
    // Prepared after the child is added, so that the preview is already in the engine's tree when
    // this runs.
    s.rig.engine->Prepare(vyr::test::instrument::kBlockSize, vyr::test::instrument::kSampleRate);
    auto* player = dynamic_cast<SamplePlayer*>(preview->GetSamplePlayer());
    ASSERT_NE(player, nullptr);

    WriteSamplerWav(s.File("a.wav"), 1, 48000, SamplerSine(48000, 600.0, 48000.0));
    preview->SetSamplePath(String(s.File("a.wav").c_str()));
    // The sample is ready as soon as the setter returns, with no block rendered in between.
    EXPECT_TRUE(player->IsReady());
    s.rig.Run(0.02);
    EXPECT_EQ(Peak(s.rig.out, 0), 0.0f) << "silent until it plays";

    preview->SetPlaying(true);
    const std::size_t from = s.rig.Rendered();
    s.rig.Run(0.2);
    // Skips the first 256 frames after the start and measures 4800, which hold 60 periods of 600
    // Hz at 48 kHz. A player that transposed the sample would miss the 1 Hz tolerance.
    const auto hertz = MeasureFrequency(s.rig.out, from + 256, 4800);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 600.0, 1.0);

    preview->SetPlaying(false);
    s.rig.Run(0.02);
    // The 0.02 s before this mark give the stop time to take effect; only what follows has to be
    // exactly silent.
    const std::size_t stopped = s.rig.Rendered();
    s.rig.Run(0.05);
    EXPECT_EQ(Peak(s.rig.out, stopped), 0.0f) << "stopped with Playing";

    preview->SetSamplePath(String());
    EXPECT_FALSE(player->IsReady());
    preview->SetPlaying(true);
    const std::size_t cleared = s.rig.Rendered();
    s.rig.Run(0.05);
    EXPECT_EQ(Peak(s.rig.out, cleared), 0.0f) << "nothing to play once the sample is cleared";
    // Locals are destroyed in reverse order, so the preview would go before the engine while still
    // its child. It is taken out first.
    s.rig.engine->RemoveProcessingChild(preview.get());
}
TEST(SamplePlayerAudition, SwitchingOnAgainStartsFromTheTop)
{
    SamplerRig s;
    auto preview = std::make_shared<SamplePlayback>(String("BrowserPreview"));
    preview->SetSavedWithParent(false);
    s.rig.engine->AddProcessingChild(preview.get());
    s.rig.engine->Prepare(vyr::test::instrument::kBlockSize, vyr::test::instrument::kSampleRate);
    auto* player = dynamic_cast<SamplePlayer*>(preview->GetSamplePlayer());
    ASSERT_NE(player, nullptr);
    WriteSamplerWav(s.File("again.wav"), 1, 48000, SamplerSine(48000, 600.0, 48000.0));
    preview->SetSamplePath(String(s.File("again.wav").c_str()));

    preview->SetPlaying(true);
    s.rig.Run(0.2);
    const double far = player->GetPlayPosition();
    // 0.2 s is about 9600 frames at 48 kHz, so 5000 leaves a wide margin.
    EXPECT_GT(far, 5000.0);
    s.rig.Run(0.01);
    EXPECT_GT(player->GetPlayPosition(), far) << "left alone it plays on";
    // Playing is already on here. Setting it again must count as a new start and not be dropped as
    // an unchanged value.
    preview->SetPlaying(true);
    s.rig.Run(0.01);
    // A restart has covered only about 480 frames after 0.01 s, while a player that went on would
    // be well past 5000.
    EXPECT_LT(player->GetPlayPosition(), 1000.0) << "a new switch on starts over";
    s.rig.engine->RemoveProcessingChild(preview.get());
}
} // namespace
