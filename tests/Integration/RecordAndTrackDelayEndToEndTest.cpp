// The track delay and the record player in the first part's insert chain, through the built bundle at 48 kHz
// from the demo state: a "TrackDelay" of 0.5 s and a "Vinyl" whose mains hum is at 0 dB. A short note comes
// out exactly 24,000 samples after it does without them, and with no note played the output carries the hum.
#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr const char* kChain = "<TrackDelay Name=\"Late\" DelayTime=\"0.5\"/>"
                               "<Vinyl Name=\"Record\" ElectricalNoiseGain=\"0\"/>";

std::vector<std::uint8_t> RecordState(const std::string& inserts)
{
    const std::vector<std::uint8_t> demo = DemoStateWithAnalogOscillator("");
    std::string xml(demo.begin(), demo.end());
    const std::size_t place = xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""));
    EXPECT_NE(place, std::string::npos);
    if (place != std::string::npos && !inserts.empty())
        xml.insert(place, "<Inserts>" + inserts + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

std::size_t FirstAbove(const std::vector<float>& x, float threshold)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::abs(x[n]) > threshold)
            return n;
    return x.size();
}

/** The amplitude of the component at `hz` (a single-bin DFT over the whole signal). */
double Amplitude(const std::vector<float>& x, std::size_t from, double hz)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) *
               std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(n) / kSampleRate);
    return 2.0 * std::abs(sum) / static_cast<double>(x.size() - from);
}

class RecordAndTrackDelayEndToEndTest : public BundleTest
{
  protected:
    /** The left main output over `samples`, with a note on key 60 for 50 ms when `note`. */
    std::vector<float> Render(const std::string& inserts, bool note, std::size_t samples)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return {};
        EXPECT_TRUE(instance->LoadState(RecordState(inserts)));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kTenMsBlockSize, true, false, error)) << error;
        Transport transport;
        std::vector<float> left;
        for (int b = 0; b < static_cast<int>(samples / kTenMsBlockSize); ++b)
        {
            std::vector<MidiMessage> midi;
            if (note && b == 0)
                midi.push_back(MidiMessage{0, 0x90, 60, 127});
            if (note && b == 5)
                midi.push_back(MidiMessage{0, 0x80, 60, 0});
            EXPECT_TRUE(instance->Process(kTenMsBlockSize, midi, transport));
            left.insert(left.end(), instance->GetOutput(0, 0), instance->GetOutput(0, 0) + kTenMsBlockSize);
        }
        return left;
    }
};

TEST_F(RecordAndTrackDelayEndToEndTest, TheNoteComesHalfASecondLateOverTheHum)
{
    constexpr std::size_t kLength = 48000;
    const std::vector<float> plain = Render("", true, kLength);
    const std::vector<float> delayed = Render(kChain, true, kLength);
    const std::vector<float> hum = Render(kChain, false, kLength);
    ASSERT_EQ(delayed.size(), hum.size());
    // The record player renders the same every time: with the hum taken away, the note alone is left.
    std::vector<float> note(delayed.size());
    for (std::size_t n = 0; n < note.size(); ++n)
        note[n] = delayed[n] - hum[n];
    const std::size_t onset = FirstAbove(plain, 1e-3f);
    ASSERT_LT(onset, 24000u);
    EXPECT_EQ(FirstAbove(note, 1e-3f), onset + 24000);

    // No note: a 60 Hz hum, far above its neighbours.
    const double at60 = Amplitude(hum, 4800, 60.02);
    EXPECT_GT(at60, 0.01);
    EXPECT_GT(at60, 20.0 * Amplitude(hum, 4800, 45.0));
    EXPECT_GT(at60, 20.0 * Amplitude(hum, 4800, 90.0));
}
} // namespace
} // namespace vyr::host
