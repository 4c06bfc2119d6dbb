// Envelopes taken from audio: "Peak" and "RMS" of one file on one time axis with the largest level at 1, a
// silent file that divides by nothing, the "PitchMod" ranges and its empty track, unknown methods, and the
// writer's limits (128 steps, no zero-length steps after the first, the whole-envelope loop).
#include "Editor/MultiEnvelopeEditorRig.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/UI/EnvelopeEditor/ExtractAudioEnvelope.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tzr
{
namespace
{
using test::MultiEnvelopeEditorRig;

class ExtractAudioEnvelopeTest : public ::testing::Test
{
  protected:
    ExtractAudioEnvelopeTest() : envelope(rig.Add<vyr::MultiEnvelope>("Env"))
    {
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        vyr::InstallVolumeSampleReaders();
        folder = juce::File::createTempFile("envelope-extraction");
        folder.createDirectory();
    }
    ~ExtractAudioEnvelopeTest() override { folder.deleteRecursively(); }

    vyr::Path Write(const char* name, const std::vector<float>& samples)
    {
        const juce::File file = folder.getChildFile(name);
        const std::string bytes = vyr::test::Float32MonoWavBytes(48000, samples);
        file.replaceWithData(bytes.data(), bytes.size());
        return vyr::Path(vyr::String(file.getFullPathName().toRawUTF8()));
    }
    static std::vector<float> Decay(int frames)
    {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (int n = 0; n < frames; ++n)
            samples[static_cast<std::size_t>(n)] =
                0.8f * std::exp(-3.0f * n / frames) * std::sin(2.0f * 3.14159265f * 220.0f * n / 48000.0f);
        return samples;
    }
    float LargestLevel() const
    {
        float largest = 0.0f;
        for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
            largest = std::max(largest, envelope.GetPoints()[i].level);
        return largest;
    }

    MultiEnvelopeEditorRig rig;
    vyr::MultiEnvelope& envelope;
    juce::File folder;
};

TEST_F(ExtractAudioEnvelopeTest, PeakAndRmsShareTheTimeAxisAndReachOne)
{
    const vyr::Path decay = Write("decay.wav", Decay(48000));
    std::vector<double> scales;
    for (const char* method : {"Peak", "RMS"})
    {
        const auto curve = vyr::ComputeAudioEnvelope(decay, vyr::String(method));
        ASSERT_TRUE(curve.has_value()) << method;
        scales.push_back(curve->timeScale);
        EXPECT_FALSE(curve->syncToHost) << "no tempo: seconds";
        EXPECT_LE(curve->points.size(), 128u);
        vyr::ExtractAudioEnvelope(&envelope, decay, vyr::String(method));
        EXPECT_GE(envelope.GetNumPoints(), 2) << method;
        EXPECT_FLOAT_EQ(LargestLevel(), 1.0f) << method;
        EXPECT_FALSE(envelope.HasLoop());
    }
    EXPECT_DOUBLE_EQ(scales[0], scales[1]);
    EXPECT_NEAR(scales[0], 256.0 / 48000.0, 1e-9);
    float total = 0.0f;
    for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
        total += envelope.GetPoints()[i].time;
    EXPECT_NEAR(total, 1.0f, 0.02f) << "the steps span the file";
}

TEST_F(ExtractAudioEnvelopeTest, SilenceAndUnknownMethodsLeaveLevelsFinite)
{
    const vyr::Path silent = Write("silent.wav", std::vector<float>(24000, 0.0f));
    const auto curve = vyr::ComputeAudioEnvelope(silent, vyr::String("RMS"));
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->valueScale, 1.0f) << "a scale of 1, not the largest level 0";
    vyr::ExtractAudioEnvelope(&envelope, silent, vyr::String("RMS"));
    for (std::uint32_t i = 0; i < envelope.GetPoints().Size(); ++i)
        EXPECT_TRUE(std::isfinite(envelope.GetPoints()[i].level));

    MultiEnvelopeEditorRig::SetSteps(envelope, {{0.1f, 0.5f}});
    EXPECT_FALSE(vyr::ComputeAudioEnvelope(silent, vyr::String("rms")).has_value()) << "names are exact";
    vyr::ExtractAudioEnvelope(&envelope, silent, vyr::String("Loudness"));
    vyr::ExtractAudioEnvelope(&envelope,
                              vyr::Path(folder.getChildFile("none.wav").getFullPathName().toRawUTF8()),
                              vyr::String("Peak"));
    EXPECT_EQ(envelope.GetNumPoints(), 1) << "nothing written";
}

TEST_F(ExtractAudioEnvelopeTest, PitchModRangesAndTheEmptyTrack)
{
    struct Case
    {
        std::vector<float> notes;
        int median;
        int range;
    };
    for (const Case& c : {Case{{60.0f, 60.4f, 61.0f, 59.2f}, 60, 1}, Case{{60.0f, 60.0f, 62.0f}, 60, 2},
                          Case{{48.0f, 60.0f, 60.0f, 60.0f, 73.0f}, 60, 24},
                          Case{{60.0f, 60.0f, 67.0f}, 60, 12}, Case{{20.0f, 60.0f, 60.0f, 100.0f}, 60, 48}})
    {
        const vyr::PitchModRange range = vyr::MeasurePitchModRange(c.notes);
        EXPECT_EQ(range.median, c.median);
        EXPECT_EQ(range.range, c.range) << c.notes.size();
    }
    const vyr::PitchModRange empty = vyr::MeasurePitchModRange({});
    EXPECT_EQ(empty.low, 0);
    EXPECT_EQ(empty.high, 127);
    EXPECT_EQ(empty.median, 63);
    EXPECT_EQ(empty.range, 48);
    EXPECT_EQ(std::string(vyr::FormatPitchModMessage(empty, 0).CStr()),
              "Reference Pitch is D#3 (63)\nPitch Range is +/-48 semitones");
}

TEST_F(ExtractAudioEnvelopeTest, TheWriterKeepsTo128StepsSkipsEmptyStepsAndLoopsWhole)
{
    vyr::ExtractedEnvelopeCurve curve;
    curve.timeScale = 0.5;
    curve.valueScale = 2.0f;
    curve.loopWhole = true;
    curve.points = {{0.0f, 0.0f}, {0.0f, 1.0f}, {2.0f, 2.0f}, {2.0f, 1.0f}, {4.0f, 0.0f}};
    vyr::ApplyCurve(curve, envelope);
    ASSERT_EQ(MultiEnvelopeEditorRig::ElementDurations(envelope), (std::vector<float>{0.0f, 1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(envelope.GetPoints()[1].level, 1.0f);
    EXPECT_EQ(envelope.GetLoopStart(), 0);
    EXPECT_EQ(envelope.GetLoopEnd(), 2);
    EXPECT_EQ(envelope.GetReleaseStep(), std::nullopt) << "release step 2, disabled";

    curve.loopWhole = false;
    curve.points.clear();
    for (int i = 0; i < 300; ++i)
        curve.points.push_back({static_cast<float>(i), 0.5f});
    vyr::ApplyCurve(curve, envelope);
    EXPECT_EQ(envelope.GetNumPoints(), 128);
    EXPECT_FALSE(envelope.HasLoop());
}
} // namespace
} // namespace tzr
