// A loop-slicing keygroup through the built bundle: the demo state following the host's tempo, its noise
// replaced by a loop-slicing oscillator on a bar written here (a 1 kHz burst on every beat of one 4/4 bar at
// 120 beats per minute, cut on the beats by its "Qorv" loop data). Held at the host's tempos 120 and 90, the
// bursts land on the host's beats (the loop is locked to the song position) within 1 ms, at their own pitch.
#include "BundleTestSupport.h"
#include "support/WavBytes.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr int kLoopBeatFrames = 24000;
constexpr int kLoopBarFrames = 4 * kLoopBeatFrames;
constexpr double kLoopBurstHertz = 1000.0;
constexpr int kLoopBurstFrames = 960;
constexpr int kLoopNoteBlock = 2;


/** Loop data (version 2): forced slice points on beats 2 to 4, the whole bar, 1 bar of 4/4 at 120. */
std::string LoopBeatData()
{
    std::string block = "YCl";
    block.push_back('\x01');
    vyr::test::PutLittleEndian(block, 2, 4);
    vyr::test::PutLittleEndian(block, 0, 4);
    const float sensitivity = 0.5f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &sensitivity, 4);
    vyr::test::PutLittleEndian(block, bits, 4);
    block += std::string("\x01\x00\x00", 3);
    vyr::test::PutLittleEndian(block, 3, 4);
    const float strength = 0.75f;
    std::memcpy(&bits, &strength, 4);
    for (std::uint32_t beat = 1; beat < 4; ++beat)
    {
        vyr::test::PutLittleEndian(block, 0, 4);
        vyr::test::PutLittleEndian(block, beat * kLoopBeatFrames, 4);
        vyr::test::PutLittleEndian(block, beat * kLoopBeatFrames, 4);
        block += std::string("\x01\x00\x00", 3);
        vyr::test::PutLittleEndian(block, bits, 4);
    }
    for (const std::uint32_t value : {0u, static_cast<std::uint32_t>(kLoopBarFrames), 1u, 0u, 4u, 4u})
        vyr::test::PutLittleEndian(block, value, 4);
    const float fields[] = {120.0f, 0.0f, 0.0f, 0.5f, 0.0f};
    for (const float field : fields)
    {
        std::memcpy(&bits, &field, 4);
        vyr::test::PutLittleEndian(block, bits, 4);
    }
    block.push_back('\0'); // envelope off
    for (const float field : {1.0f, 0.5f})
    {
        std::memcpy(&bits, &field, 4);
        vyr::test::PutLittleEndian(block, bits, 4);
    }
    block.push_back('\x01'); // extension point at the sound's end
    for (const float field : {0.0f, 0.0f, 0.0f})
    {
        std::memcpy(&bits, &field, 4);
        vyr::test::PutLittleEndian(block, bits, 4);
    }
    block.push_back('\0');
    const auto payload = static_cast<std::uint32_t>(block.size() - 8);
    for (int i = 0; i < 4; ++i)
        block[8 + static_cast<std::size_t>(i)] = static_cast<char>((payload >> (8 * i)) & 0xFF);
    return block;
}

std::string LoopBeatWav()
{
    const auto value = [](int f)
    {
        const int into = f % kLoopBeatFrames;
        return into < kLoopBurstFrames ? 16000.0 * std::sin(2.0 * M_PI * kLoopBurstHertz * into / 48000.0) : 0.0;
    };
    return vyr::test::Pcm16WavBytes(48000, 1, vyr::test::Pcm16Frames(kLoopBarFrames, value),
                                    {{"Qorv", LoopBeatData()}});
}

/** The demo state following the host, its keygroup playing the loop at full level while held. */
std::vector<std::uint8_t> LoopState(const std::string& samplePath)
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
                "<LupexOscillator Name=\"Loop\" SamplePath=\"" + samplePath + "\"/>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** Frames where the signal leaves a fiftieth of its peak after 10 ms below it and reaches a fifth within 1 ms. */
std::vector<std::size_t> LoopBurstStarts(const std::vector<float>& out)
{
    const float peak = vyr::test::PeakBetween(out, 0, out.size());
    std::vector<std::size_t> starts;
    std::size_t quiet = 480;
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        const float level = std::abs(out[n]);
        if (level >= 0.02f * peak && quiet >= 480 && vyr::test::PeakBetween(out, n, n + 48) > 0.2f * peak)
            starts.push_back(n);
        quiet = level < 0.02f * peak ? quiet + 1 : 0;
    }
    return starts;
}

using LoopEndToEndTest = BundleFolderTest;

TEST_F(LoopEndToEndTest, BurstsLandOnTheHostsBeatsAtTheirOwnPitch)
{
    const juce::File bar = folder.getChildFile("Beats.wav");
    const std::string wav = LoopBeatWav();
    ASSERT_TRUE(bar.replaceWithData(wav.data(), wav.size()));
    for (const double tempo : {120.0, 90.0})
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        ASSERT_TRUE(instance->LoadState(LoopState(bar.getFullPathName().toStdString())));
        std::string error;
        ASSERT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        Transport transport;
        transport.tempo = tempo;
        const std::vector<float> out =
            RenderNoteAtBlock(*instance, static_cast<int>(std::ceil(5.0 * kSampleRate / kBlockSize)), kLoopNoteBlock, transport);
        // Locked to the song position: the note starts inside beat 1's silence, so the first burst is beat 2's.
        const double beat = 60.0 / tempo * kSampleRate;
        const std::vector<std::size_t> starts = LoopBurstStarts(out);
        ASSERT_GE(starts.size(), 5u) << tempo;
        for (std::size_t k = 0; k < 5; ++k)
        {
            EXPECT_NEAR(static_cast<double>(starts[k]), static_cast<double>(k + 1) * beat, 48.0)
                << tempo << " burst " << k;
            const std::optional<double> hertz = vyr::test::ZeroCrossingHertz(out, starts[k] + 48, 720, kSampleRate);
            ASSERT_TRUE(hertz.has_value()) << tempo << " burst " << k;
            EXPECT_NEAR(*hertz, kLoopBurstHertz, 15.0) << tempo << " burst " << k;
        }
    }
}
} // namespace
} // namespace vyr::host
