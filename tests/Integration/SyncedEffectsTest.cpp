// A part with a tremolo and a delay, both synced to one beat, through the built bundle at 100 beats per
// minute and 48 kHz: the level swings with a period of one beat (28,800 samples), and a short note's echo
// comes one beat after it.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::size_t kBeat = 28800; // 0.6 s at 100 beats per minute

/** The demo state following the host tempo, with a synced tremolo and a synced delay (half wet) in the first
 * part's insert chain. */
std::vector<std::uint8_t> SyncedState()
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The engine follows the host's tempo.
    const std::string ownTempo = "SyncToHost=\"0\" Tempo=\"120\"";
    const std::size_t engine = xml.find(ownTempo);
    EXPECT_NE(engine, std::string::npos);
    xml.replace(engine, ownTempo.size(), "SyncToHost=\"1\" Tempo=\"100\"");
    const std::string anchor = "<BusRouters>";
    const std::size_t place = xml.find(anchor, xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    xml.insert(place,
               "<Inserts>"
               "<Tremolo Name=\"Tremolo\" SyncToHost=\"1\" Freq=\"1\" Depth=\"1\"/>"
               "<SimpleDelay Name=\"Delay\" SyncToHost=\"1\" DelayTime=\"1\" Feedback=\"0\" Mix=\"0.5\"/>"
               "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

class SyncedEffectsTest : public BundleTest
{
  protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        instance = MakeInstance();
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->LoadState(SyncedState()));
        std::string error;
        ASSERT_TRUE(instance->Prepare(kSampleRate, kTenMsBlockSize, true, false, error)) << error;
    }

    /** The main output's left channel over `blocks` blocks, the MIDI messages in the first. */
    std::vector<float> Render(int blocks, const std::vector<MidiMessage>& first, int offAfterBlocks = -1)
    {
        Transport transport;
        transport.tempo = 100.0;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<MidiMessage> midi;
            if (b == 0)
                midi = first;
            if (b == offAfterBlocks)
                midi.push_back(MidiMessage{0, 0x80, 60, 0});
            EXPECT_TRUE(instance->Process(kTenMsBlockSize, midi, transport));
            const float* samples = instance->GetOutput(0, 0);
            out.insert(out.end(), samples, samples + kTenMsBlockSize);
        }
        return out;
    }

    std::unique_ptr<Vst3Instance> instance;
};

// The tremolo silences the sound once per cycle: the centres of those quiet spans are one beat apart. The
// demo sound is noise, so the level between quiet spans is too rough to match against itself (which lag
// matched best depended on the noise's seed); the quiet spans are sharp.
TEST_F(SyncedEffectsTest, TheLevelSwingsOncePerBeat)
{
    const std::vector<float> out =
        Render(static_cast<int>(9 * kBeat / kTenMsBlockSize), {MidiMessage{0, 0x90, 60, 127}});
    // Energy in windows of 240 samples from the second beat on (the delay's first echo has arrived).
    constexpr std::size_t kWindow = 240;
    std::vector<double> envelope;
    for (std::size_t start = kBeat; start + kWindow <= out.size(); start += kWindow)
    {
        double sum = 0.0;
        for (std::size_t n = start; n < start + kWindow; ++n)
            sum += static_cast<double>(out[n]) * out[n];
        envelope.push_back(sum);
    }
    const double loudest = *std::max_element(envelope.begin(), envelope.end());
    const double quietest = *std::min_element(envelope.begin(), envelope.end());
    EXPECT_GT(loudest, 20.0 * quietest) << "a deep swing";

    // Centres (in samples) of the runs of at least ten windows below 1 % of the loudest.
    std::vector<double> centres;
    for (std::size_t i = 0; i < envelope.size();)
    {
        std::size_t end = i;
        while (end < envelope.size() && envelope[end] < 0.01 * loudest)
            ++end;
        if (end - i >= 10)
            centres.push_back(0.5 * static_cast<double>(i + end) * kWindow);
        i = end > i ? end : i + 1;
    }
    // The noise moves each span's edges by a few windows (a span once came 5.5 windows off); over seven
    // periods the mean is exact to 1 %.
    ASSERT_GE(centres.size(), 7u) << "a quiet span in each beat";
    for (std::size_t k = 1; k < centres.size(); ++k)
        EXPECT_NEAR(centres[k] - centres[k - 1], static_cast<double>(kBeat), 8.0 * kWindow) << "span " << k;
    const double period = (centres.back() - centres.front()) / static_cast<double>(centres.size() - 1);
    EXPECT_NEAR(period, static_cast<double>(kBeat), 0.01 * kBeat);
}

TEST_F(SyncedEffectsTest, AShortNotesEchoComesOneBeatLater)
{
    const std::vector<float> out =
        Render(static_cast<int>(3 * kBeat / kTenMsBlockSize), {MidiMessage{0, 0x90, 60, 127}}, 5);
    std::size_t onset = 0;
    while (onset < out.size() && out[onset] == 0.0f)
        ++onset;
    ASSERT_LT(onset, kBeat);
    // Half dry, half the line: one beat later the output repeats the note's start, and at no other nearby
    // lag.
    constexpr std::size_t kSpan = 2400;
    auto mismatch = [&](std::size_t lag)
    {
        double error = 0.0;
        for (std::size_t k = 0; k < kSpan; ++k)
            error += std::abs(out[onset + lag + k] - out[onset + k]);
        return error;
    };
    double signal = 0.0;
    for (std::size_t k = 0; k < kSpan; ++k)
        signal += std::abs(out[onset + k]);
    std::size_t bestLag = 0;
    double bestError = 1e300;
    for (std::size_t lag = kBeat - 200; lag <= kBeat + 200; ++lag)
        if (const double error = mismatch(lag); error < bestError)
        {
            bestError = error;
            bestLag = lag;
        }
    EXPECT_EQ(bestLag, kBeat);
    EXPECT_LT(bestError, 0.2 * signal);
}
} // namespace
} // namespace vyr::host
