// The drive: the three curves, the amount's ramp at the working rate, oversampled block lengths, the
// legacy type names and save form, bit-exact bypass at amount 0, and values the setters do not clamp.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Drive;
using vyr::DriveState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Drive> MakeDrive(std::int32_t mode, float amount)
{
    vyr::RegisterEffectElementTypes();
    auto drive = std::make_shared<Drive>();
    drive->SetParameter(Drive::GetModeId(), mode);
    drive->SetParameter(Drive::GetDriveAmountId(), amount);
    return drive;
}

TEST(DriveTest, CurvesAtFullAmount)
{
    struct Case
    {
        std::int32_t mode;
        float in;
        float out;
    };
    const Case cases[] = {{0, 0.5f, 0.975f}, {0, 1.0f, 1.0f},         {1, 0.5f, 1.0f},   {1, 1.0f, -1.0f},
                          {1, 2.0f, -26.0f}, {2, 1.0f / 33.0f, 1.0f}, {2, -0.2f, -1.0f}, {2, 0.01f, 0.33f}};
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeDrive(c.mode, 1.0f), vyr::ChannelLayout::Mono);
        const std::vector<float> out = harness.RunMono(std::vector<float>(8, c.in));
        EXPECT_NEAR(out[7], c.out, 1e-5f) << "mode " << c.mode << " in " << c.in;
    }
}

TEST(DriveTest, AmountZeroWithoutOversamplingIsBitExact)
{
    const std::vector<float> input = vyr::test::effects::Noise(300, 8, 1.5f);
    for (std::int32_t mode : {0, 1})
    {
        EffectHarness harness(MakeDrive(mode, 0.0f), vyr::ChannelLayout::Mono);
        EXPECT_EQ(harness.RunMono(input), input) << "mode " << mode;
    }
    EffectHarness strong(MakeDrive(2, 0.0f), vyr::ChannelLayout::Mono);
    const std::vector<float> clipped = strong.RunMono({1.5f, 0.5f, -2.0f});
    EXPECT_EQ(clipped, (std::vector<float>{1.0f, 0.5f, -1.0f})) << "Strong clips at unity even at 0";
}

TEST(DriveTest, AmountRampsOverTenMillisecondsAtTheWorkingRate)
{
    for (const auto& [octaves, length] : {std::pair{0, 441}, std::pair{2, 1764}})
    {
        auto drive = MakeDrive(0, 0.0f);
        drive->SetParameter(Drive::GetOversamplingId(), octaves);
        EffectHarness harness(drive, vyr::ChannelLayout::Mono, 44100.0f);
        drive->SetParameter(Drive::GetDriveAmountId(), 1.0f);
        auto& ramp = harness.LiveState<DriveState>().amountRamp;
        EXPECT_TRUE(ramp.IsRamping());
        ramp.Advance(length - 1);
        EXPECT_LT(ramp.GetValue(), 1.0f) << "still ramping one sample before " << length;
        ramp.Advance(1);
        EXPECT_FALSE(ramp.IsRamping()) << octaves;
    }
}

TEST(DriveTest, SixteenTimesOnThirtyTwoFramesShapesFiveHundredTwelve)
{
    auto drive = MakeDrive(1, 0.5f);
    drive->SetParameter(Drive::GetOversamplingId(), std::int32_t{4});
    EffectHarness harness(drive, vyr::ChannelLayout::Mono);
    const auto before = harness.Context().GetScratchPool().GetPosition();
    harness.RunMono(std::vector<float>(32, 0.3f), 32);
    EXPECT_EQ(drive->GetOctaves(), 4);
    EXPECT_EQ(harness.Context().GetScratchPool().GetPosition().pointer, before.pointer)
        << "scratch given back";
}

TEST(DriveTest, UnclampedValuesStayWithinTheCurvesAndStages)
{
    // The integer and float setters do not clamp: 1/0.95 makes the Analog slope infinite, 9 octaves would
    // index past the four stages.
    auto drive = MakeDrive(0, 0.0f);
    EffectHarness harness(drive, vyr::ChannelLayout::Mono);
    harness.LiveState<DriveState>().amount = 1.2f;
    harness.LiveState<DriveState>().dirty = true;
    drive->SetParameter(Drive::GetOversamplingId(), std::int32_t{9});
    EXPECT_EQ(drive->GetOctaves(), 4);
    const std::vector<float> out = harness.RunMono(vyr::test::effects::Noise(256, 3));
    for (float x : out)
        EXPECT_TRUE(std::isfinite(x));
    EXPECT_FLOAT_EQ(harness.LiveState<DriveState>().analogSlope, 38.0f) << "the amount used is 1";
}

TEST(DriveTest, LegacyTypeNamesAndSaveForm)
{
    vyr::RegisterEffectElementTypes();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String("StrongDrive"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetParameter<std::int32_t>(Drive::GetModeId()), 2);
    for (const bool legacy : {true, false})
    {
        tinyxml2::XMLDocument document;
        vyr::ElementIOContext context;
        context.legacyFormat = legacy;
        made->SaveState(&document, context);
        const tinyxml2::XMLElement* node = document.FirstChildElement();
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->Name(), legacy ? "StrongDrive" : "Drive");
        EXPECT_EQ(node->IntAttribute("Mode"), 2);
    }
}

TEST(DriveTest, ABusWiderThanAtPreparationPassesItsOtherChannels)
{
    auto drive = MakeDrive(2, 1.0f);
    drive->SetParameter(Drive::GetOversamplingId(), std::int32_t{1});
    EffectHarness harness(drive, vyr::ChannelLayout::Stereo);
    harness.LiveState<DriveState>().preparedChannels = 1; // as if prepared for a mono bus
    const std::vector<float> input(64, 0.1f);
    const auto out = harness.Run({input});
    EXPECT_NEAR(out[0][63], 1.0f, 0.01f) << "the prepared channel is driven";
    EXPECT_EQ(out[1], input) << "the other passes unchanged";
}

TEST(DriveTest, LowRatesOversampleWithoutUndefinedDesigns)
{
    auto drive = MakeDrive(0, 0.7f);
    drive->SetParameter(Drive::GetOversamplingId(), std::int32_t{3});
    EffectHarness harness(drive, vyr::ChannelLayout::Stereo, 32000.0f);
    const auto out = harness.Run({vyr::test::effects::Noise(2048, 9)});
    for (const auto& channel : out)
        for (float x : channel)
            EXPECT_TRUE(std::isfinite(x));
    EXPECT_GT(vyr::test::effects::Peak(out[0], 1024, 2048), 0.1f);
}
} // namespace
