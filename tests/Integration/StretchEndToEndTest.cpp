// A Stretch keygroup through the built bundle: the demo state following the host's tempo, its noise replaced
// by a Stretch oscillator (Tempo 120) on a file written here (a 440 Hz tone at 44.1 kHz with a click on every
// beat at 120 beats per minute). At the host's tempos 120 and 60 the clicks come every beat of the host (the
// sample is stretched to it) within one grain, and the tone between them stays at 440 Hz.
#include "BundleTestSupport.h"
#include "support/WavBytes.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr int kStretchFileRate = 44100;
constexpr int kStretchBeatFrames = kStretchFileRate / 2;
constexpr int kStretchBeats = 8;
constexpr double kStretchToneHertz = 440.0;
constexpr int kStretchClickFrames = 24;
constexpr int kStretchNoteBlock = 2;
/** One grain of the default analysis: 55 ms. */
constexpr double kStretchGrainSeconds = 0.055;
/** Transients predicted closer than this to their place are not moved. */
constexpr double kStretchRealignSeconds = 0.006;

std::string StretchClickWav()
{
    const auto value = [](int f)
    {
        double tone = 6000.0 * std::sin(2.0 * M_PI * kStretchToneHertz * f / kStretchFileRate);
        if (f % kStretchBeatFrames < kStretchClickFrames)
            tone += (f % 2 == 0) ? 24000.0 : -24000.0;
        return tone;
    };
    return vyr::test::Pcm16WavBytes(kStretchFileRate, 1, vyr::test::Pcm16Frames(kStretchBeats * kStretchBeatFrames, value));
}

/** The demo state following the host, its keygroup playing the file at full level while held. */
std::vector<std::uint8_t> StretchState(const std::string& samplePath)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto swap = [&xml](const std::string& from, const std::string& to)
    {
        const std::size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            xml.replace(at, from.size(), to);
    };
    swap("SyncToHost=\"0\" Tempo=\"120\"", "SyncToHost=\"1\" Tempo=\"120\"");
    swap("AttackTime=\"0.0049999999\"", "AttackTime=\"0\"");
    swap("SustainLevel=\"0.40000001\"", "SustainLevel=\"1\"");
    const std::size_t noise = xml.find("<NoiseOscillator");
    EXPECT_NE(noise, std::string::npos);
    xml.replace(noise, xml.find("/>", noise) + 2 - noise,
                "<OmegaOscillator Name=\"Stretch\" Tempo=\"120\" SyncToHost=\"1\" SamplePath=\"" +
                    samplePath + "\"/>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** Frames where the signal passes 60 % of its peak after 0.2 s below it: the clicks. */
std::vector<std::size_t> StretchClickStarts(const std::vector<float>& out)
{
    const float peak = vyr::test::PeakBetween(out, 0, out.size());
    std::vector<std::size_t> starts;
    std::size_t quiet = 48000;
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        const bool loud = std::abs(out[n]) >= 0.6f * peak;
        if (loud && quiet >= 9600)
            starts.push_back(n);
        quiet = loud ? 0 : quiet + 1;
    }
    return starts;
}

using StretchEndToEndTest = BundleFolderTest;

TEST_F(StretchEndToEndTest, ClicksLandOnTheHostsBeatsAndTheToneKeepsItsPitch)
{
    const juce::File clicks = folder.getChildFile("Clicks.wav");
    const std::string wav = StretchClickWav();
    ASSERT_TRUE(clicks.replaceWithData(wav.data(), wav.size()));
    for (const double tempo : {120.0, 60.0})
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        ASSERT_TRUE(instance->LoadState(StretchState(clicks.getFullPathName().toStdString())));
        std::string error;
        ASSERT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        Transport transport;
        transport.tempo = tempo;
        const std::vector<float> out =
            RenderNoteAtBlock(*instance, static_cast<int>(std::ceil(4.5 * kSampleRate / kBlockSize)), kStretchNoteBlock, transport);
        const double beat = 60.0 / tempo * kSampleRate;
        const double noteStart = kStretchNoteBlock * kBlockSize;
        const std::vector<std::size_t> starts = StretchClickStarts(out);
        // All eight beats of the sample at 120; the first five, stretched twice, at 60.
        ASSERT_EQ(starts.size(), tempo == 120.0 ? 8u : 5u) << tempo;
        for (std::size_t k = 0; k < starts.size(); ++k)
        {
            const double offset =
                static_cast<double>(starts[k]) - (noteStart + static_cast<double>(k) * beat);
            EXPECT_LT(std::abs(offset), kStretchGrainSeconds * kSampleRate) << tempo << " click " << k;
            // Transients are re-placed: much closer than a grain, within the 5 ms the grain stage leaves
            // alone.
            EXPECT_LT(std::abs(offset), kStretchRealignSeconds * kSampleRate) << tempo << " click " << k;
        }
        // Between the clicks, the tone at its own pitch.
        for (std::size_t k = 0; k + 1 < starts.size() && k < 3; ++k)
        {
            const std::size_t from = starts[k] + static_cast<std::size_t>(0.1 * kSampleRate);
            const auto length = static_cast<std::size_t>(beat - 0.2 * kSampleRate);
            const std::optional<double> hertz = vyr::test::ZeroCrossingHertz(out, from, length, kSampleRate);
            ASSERT_TRUE(hertz.has_value()) << tempo << " beat " << k;
            EXPECT_NEAR(*hertz, kStretchToneHertz, 3.0) << tempo << " beat " << k;
        }
    }
}
} // namespace
} // namespace vyr::host
