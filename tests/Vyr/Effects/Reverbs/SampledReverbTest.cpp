// The sampled reverb through its own entry: the cross-fed input, the level without normalisation, the engine's
// thread partition, documents of every age, and rebuilds that a swept control does not multiply.

#include "Vyr/Effects/Reverbs/SampledReverb.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using vyr::Path;
using vyr::SampledReverb;
using vyr::String;
using vyr::test::effects::EffectHarness;

/** A reverb over a single unit impulse (mono file), with the given pre-delay; no optimising, no fades. */
std::shared_ptr<SampledReverb> SampledReverbOverUnit(float preDelayMs, bool normalise)
{
    vyr::RegisterEffectElementTypes();
    // Enabled before the impulse file is written and loaded below.
    vyr::test::effects::EnableImpulseFiles();
    std::vector<float> unit(64, 0.0f);
    unit[0] = 1.0f;
    // Being static, the path is set on the first call only: the file is written once and later
    // calls load the same one.
    static const std::string path = vyr::test::effects::WriteImpulseWav("sampled-unit.wav", {unit}, 48000);
    auto reverb = std::make_shared<SampledReverb>();
    reverb->SetParameter(SampledReverb::GetIdByName("PreDelay"), preDelayMs);
    // With no dry signal and the wet gain at 1, the output is the convolution alone and its levels
    // can be compared directly.
    reverb->SetParameter(SampledReverb::GetIdByName("Dry"), 0.0f);
    reverb->SetParameter(SampledReverb::GetIdByName("Wet"), 1.0f);
    // Length optimising is off so that the 63 zeros after the impulse do not lead to a shortened
    // response.
    reverb->SetParameter(SampledReverb::GetIdByName("OptimizeLength"), false);
    reverb->SetParameter(SampledReverb::GetIdByName("NormalizePower"), normalise);
    // The response is loaded last, when pre-delay, mix and normalisation already have their final
    // values.
    reverb->LoadImpulseResponse(Path(String(path.c_str())));
    return reverb;
}

TEST(SampledReverb, TheLeftChannelReachesTheRightWetSideAtAQuarterAfterThePreDelay)
{
    auto reverb = SampledReverbOverUnit(10.0f, false);
    EffectHarness harness(reverb);
    std::vector<float> left(2000, 0.0f);
    // Only the left input carries the impulse, so whatever appears on the right output has crossed
    // over.
    left[0] = 1.0f;
    const auto out = harness.Run({left, std::vector<float>(2000, 0.0f)}, 64);
    // The unit response is kept whole (two samples faded by the window: its first is 1), delayed 480 samples;
    // without normalisation the wet signal is a tenth.
    for (std::size_t i = 0; i < 480; ++i)
        ASSERT_NEAR(out[0][i], 0.0f, 1e-7f) << i;
    // 10 ms at 48 kHz is 480 samples, so this is the first frame after the silence checked above.
    // The left side has the unnormalised tenth.
    EXPECT_NEAR(out[0][480], 0.1f, 1e-6f);
    // The right side gets a quarter of the same signal: 0.1 times 0.25 is 0.025.
    EXPECT_NEAR(out[1][480], 0.025f, 1e-6f);
}

TEST(SampledReverb, NormalisationRaisesTheWetSignalTwentyDecibelsOverTheUnnormalisedLevel)
{
    // The two reverbs differ only in the normalisation switch, and without a pre-delay the
    // response peaks at sample 0 in both, where the ratio is taken. Twenty decibels are a factor
    // of 10.
    auto quiet = SampledReverbOverUnit(0.0f, false);
    auto loud = SampledReverbOverUnit(0.0f, true);
    EffectHarness quietHarness(quiet);
    EffectHarness loudHarness(loud);
    std::vector<float> impulse(256, 0.0f);
    impulse[0] = 1.0f;
    const auto a = quietHarness.Run({impulse}, 64);
    const auto b = loudHarness.Run({impulse}, 64);
    // The unit response normalised to unit energy stays 1 (both channels carry it).
    EXPECT_NEAR(b[0][0] / a[0][0], 10.0f, 1e-3f);
}

TEST(SampledReverb, ThreadPartitionFollowsTheBlockSizeOrTheSettingWithinTheOthers)
{
    // With the flag set the order depends on the block size: 8192 frames give one more than 512
    // while the other arguments stay equal.
    EXPECT_EQ(SampledReverb::ThreadOrder(true, 11, 7, 16, 512), 11u);
    EXPECT_EQ(SampledReverb::ThreadOrder(true, 11, 7, 16, 8192), 12u);
    EXPECT_EQ(SampledReverb::ThreadOrder(false, 8, 10, 16, 512), 10u);
    EXPECT_EQ(SampledReverb::ThreadOrder(false, 12, 7, 11, 512), 11u);
}

// One stored document and the settings it must load with. The label also ends the generated test's
// name, so it may contain only letters, digits and underscores.
struct SampledReverbDocumentCase
{
    const char* label;
    const char* xml;
    int version;
    float dry;
    float wet;
    bool normalise;
    bool windowAtOriginalSize;
};

class SampledReverbDocuments : public ::testing::TestWithParam<SampledReverbDocumentCase>
{
};

TEST_P(SampledReverbDocuments, LoadWithTheMixAndNormalisationOfTheirAge)
{
    const SampledReverbDocumentCase& c = GetParam();
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
    auto reverb = std::make_shared<SampledReverb>();
    // The version is passed in by hand, so each case chooses the age of its document without the
    // XML having to state it.
    ASSERT_TRUE(reverb->LoadAttributes(document.FirstChildElement(), c.version));
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(SampledReverb::GetIdByName("Dry")), c.dry) << c.label;
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(SampledReverb::GetIdByName("Wet")), c.wet) << c.label;
    EXPECT_EQ(reverb->GetNormalizePower(), c.normalise) << c.label;
    EXPECT_EQ(reverb->GetUseWindowAtOriginalSize(), c.windowAtOriginalSize) << c.label;
}

// Version -1 reads the mix as percentages under prefixed names, so 40 becomes 0.4, and falls back
// to dry 1 and wet 0. Version 0 reads fractions but still ignores its stored NormalizePower of 1
// and uses the window at original size. Only version 1 takes both switches from the document.
INSTANTIATE_TEST_SUITE_P(
    SampledReverb, SampledReverbDocuments,
    ::testing::Values(
        SampledReverbDocumentCase{"LegacyWithoutMix", "<SampledReverb/>", -1, 1.0f, 0.0f, false, true},
        SampledReverbDocumentCase{"LegacyWithMix", "<SampledReverb SampledReverbDry=\"40\" SampledReverbWet=\"70\"/>",
                                  -1, 0.4f, 0.7f, false, true},
        SampledReverbDocumentCase{"Unversioned", "<SampledReverb Dry=\"0.2\" Wet=\"0.9\" NormalizePower=\"1\"/>", 0,
                                  0.2f, 0.9f, false, true},
        SampledReverbDocumentCase{"Current",
                                  "<SampledReverb Dry=\"0.2\" Wet=\"0.9\" NormalizePower=\"1\" "
                                  "UseWindowAtOriginalSize=\"0\"/>",
                                  1, 0.2f, 0.9f, true, false}),
    [](const auto& documentCase) { return std::string(documentCase.param.label); });

// Old documents named a volume's sample from the root ("/Rooms/Hall.wav"): where nothing on disk answers to
// such a path, it is read as the volume path "$Rooms/Hall.wav". A file that is there, or a newer document,
// keeps the path as written.
TEST(SampledReverb, ALegacyPathFromTheRootThatNamesNothingOnDiskIsReadAsAVolumePath)
{
    vyr::RegisterEffectElementTypes();
    vyr::test::effects::EnableImpulseFiles();
    std::vector<float> unit(64, 0.0f);
    unit[0] = 1.0f;
    const std::string onDisk = vyr::test::effects::WriteImpulseWav("sampled-legacy-path.wav", {unit}, 48000);
    const std::string nowhere = "/Vyr Legacy Rooms/Hall.wav";
    // The case rests on this path not existing; if it did, the legacy document would rightly keep
    // it.
    ASSERT_FALSE(std::filesystem::exists(nowhere));
    // The rewrite needs both conditions, a legacy document and no such file, so each of the last
    // two rows takes one of them away. In the first, the leading slash is replaced: "/Vyr Legacy
    // Rooms/Hall.wav" becomes "$Vyr Legacy Rooms/Hall.wav".
    const struct
    {
        const char* label;
        std::string stored;
        int format;
        std::string loaded;
    } cases[] = {
        {"legacy, nothing there", nowhere, vyr::DocumentFormat::legacy, "$" + nowhere.substr(1)},
        {"legacy, a file there", onDisk, vyr::DocumentFormat::legacy, onDisk},
        {"current, nothing there", nowhere, vyr::DocumentFormat::current, nowhere},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* node = document.NewElement("SampledReverb");
        node->SetAttribute("SamplePath", c.stored.c_str());
        // Only the newer document carries a version attribute, so the legacy cases lack it as well
        // as being loaded with the legacy format.
        if (c.format != vyr::DocumentFormat::legacy)
            node->SetAttribute("SampledReverbVersion", 1);
        document.InsertEndChild(node);
        auto reverb = std::make_shared<SampledReverb>();
        ASSERT_TRUE(reverb->LoadState(node, vyr::ElementLoadContext(), c.format));
        EXPECT_EQ(std::string(reverb->GetSamplePath().CStr()), c.loaded);
        const vyr::ElementExtras* extras = reverb->GetExtrasIfAny();
        // A file that was found must load without leaving an error, and there is then no message
        // to compare.
        if (c.loaded == onDisk)
        {
            EXPECT_EQ(reverb->GetKeptErrorCount(), 0u);
            continue;
        }
        // The reverb looked for the sample where the path now points.
        ASSERT_TRUE(extras != nullptr && !extras->keptErrors.empty());
        // The latest kept error names the path that was tried, which shows that the rewrite
        // happened before the load and not merely in the stored path.
        EXPECT_EQ(std::string(extras->keptErrors.back()->GetDetail().CStr()),
                  "Unable to load the convolution reverb data from'" + c.loaded + "'");
    }
}

TEST(SampledReverb, ASweptControlRebuildsOnceItsChangesPause)
{
    auto reverb = SampledReverbOverUnit(0.0f, true);
    EffectHarness harness(reverb);
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    // Lets the first build finish before the count is taken, so that only rebuilds caused by the
    // sweep are counted.
    reverb->WaitForRebuild();
    const std::uint32_t before = reverb->GetRebuildCount();
    std::vector<float> block(32, 0.0f);
    for (int step = 0; step < 20; ++step)
    {
        reverb->SetParameter(SampledReverb::GetIdByName("PreDelay"), static_cast<float>(step));
        // A block is processed after each change, so the changes reach the reverb one by one as
        // they would from a moving control.
        harness.Run({block}, 32);
    }
    reverb->WaitForRebuild();
    // The rebuild depends on timing, so the count is bounded instead of fixed: far fewer than the
    // twenty steps, but at least one, or the last pre-delay would never be heard.
    EXPECT_LE(reverb->GetRebuildCount() - before, 3u) << "twenty changes within the debounce time";
    EXPECT_GE(reverb->GetRebuildCount() - before, 1u);
}
} // namespace
