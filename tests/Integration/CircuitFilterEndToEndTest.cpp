// The circuit-model filters through the built bundle: the demo program playing a sine of fixed pitch (its
// noise replaced, so every render is exact), a filter per voice in its keygroup, keys 60 and 72 from a MIDI
// file. The VCF-20 tracking the key fully doubles its cutoff an octave up, so a 784 Hz tone below both
// cutoffs carries about twice the energy under key 72 as under key 60; the Xpander's HP4 at 1 kHz leaves a
// 196 Hz tone more than 40 dB below a 4.2 kHz one; each filter at its most extreme settings (full resonance,
// drive and reference voltage) renders finite sound, and so does the VCF-4023 as an insert at 4x.
#include "DemoStates.h"
#include "FilterKeysRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
/** The demo multi playing a sine at middle C whatever the key, tuned by `semitones` and operator A's
    `ratio`, `insert` per voice in its keygroup and
    `partInsert` in the first part's chain. */
std::vector<std::uint8_t> FixedSineWithFilter(int semitones, int ratio, const std::string& insert,
                                              const std::string& partInsert = std::string())
{
    std::string xml = DemoStateWithSine();
    const std::string tracking = "BaseNote=\"60\" NoteTracking=\"1\"";
    const std::size_t at = xml.find(tracking);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        xml.replace(at, tracking.size(),
                    "BaseNote=\"60\" NoteTracking=\"0\" CoarseTune=\"" + std::to_string(semitones) +
                        "\" RatioA=\"" + std::to_string(ratio) + "\"");
    const std::size_t place = xml.find("<Oscillators>", xml.find("<Keygroup "));
    EXPECT_NE(place, std::string::npos);
    if (!insert.empty() && place != std::string::npos)
        xml.insert(place, "<Inserts>" + insert + "</Inserts>");
    return WithFirstPartInsert(xml, partInsert);
}

/** Zero crossings upwards per second over key 60's held note. */
double Pitch(const std::vector<float>& out)
{
    constexpr std::size_t from = 9600;
    constexpr std::size_t to = 57600;
    std::size_t crossings = 0;
    for (std::size_t n = from + 1; n < to; ++n)
        crossings += out[n - 1] < 0.0f && out[n] >= 0.0f ? 1u : 0u;
    return static_cast<double>(crossings) * kSampleRate / static_cast<double>(to - from);
}

bool AllFinite(const std::vector<float>& out)
{
    for (const float x : out)
        if (!std::isfinite(x))
            return false;
    return true;
}

class CircuitFilterEndToEndTest : public KeysSixtyAndSeventyTwoTest
{
  protected:
    CircuitFilterEndToEndTest() : KeysSixtyAndSeventyTwoTest("vyr-circuit-filter-e2e-") {}
};

TEST_F(CircuitFilterEndToEndTest, TheVcf20TrackingTheKeyDoublesATonesEnergyAnOctaveUp)
{
    const std::vector<float> dry = Play(FixedSineWithFilter(19, 1, ""));
    EXPECT_NEAR(Pitch(dry), 783.99, 2.0) << "the tone keeps its pitch under both keys";
    EXPECT_NEAR(SecondOverFirst(dry), 1.0, 0.02);
    // Two coincident poles at Q 0: |H| = 1 / (1 + (f / fc)^2), so at 784 Hz the cutoffs of 1 and 2 kHz give
    // (1.6147 / 1.1537)^2 = 1.96 in energy.
    const std::vector<float> out = Play(FixedSineWithFilter(
        19, 1, "<MS20 Name=\"Filter\" Morph=\"1\" Freq=\"1000\" Q=\"0\" KeyTracking=\"1\"/>"));
    EXPECT_TRUE(AllFinite(out));
    EXPECT_NEAR(SecondOverFirst(out), 2.0, 0.3);
    EXPECT_LT(Energy(out, 0, kSecondNote), 0.8 * Energy(dry, 0, kSecondNote)) << "key 60 is filtered";
}

TEST_F(CircuitFilterEndToEndTest, TheXpandersHighPassLeavesLowTonesFortyDecibelsDown)
{
    const std::string hp4 = "<XpanderFilter Name=\"Filter\" Mode=\"7\" Freq=\"1000\" Q=\"0\"/>";
    const std::vector<float> low = Play(FixedSineWithFilter(-5, 1, hp4));
    const std::vector<float> high = Play(FixedSineWithFilter(0, 16, hp4));
    const std::vector<float> lowDry = Play(FixedSineWithFilter(-5, 1, ""));
    const std::vector<float> highDry = Play(FixedSineWithFilter(0, 16, ""));
    EXPECT_NEAR(Pitch(lowDry), 196.0, 1.0);
    EXPECT_NEAR(Pitch(highDry), 4186.0, 3.0);
    ASSERT_TRUE(AllFinite(low) && AllFinite(high));
    const double lowGain = Energy(low, 0, kSecondNote) / Energy(lowDry, 0, kSecondNote);
    const double highGain = Energy(high, 0, kSecondNote) / Energy(highDry, 0, kSecondNote);
    ASSERT_GT(highGain, 0.0);
    EXPECT_LT(10.0 * std::log10(lowGain / highGain), -40.0);
    EXPECT_GT(highGain, 0.5) << "4.2 kHz passes";
}

TEST_F(CircuitFilterEndToEndTest, EachCircuitFilterAtItsExtremesRendersFiniteSound)
{
    const std::string extremes[] = {
        "<XpanderFilter Name=\"Filter\" Mode=\"3\" Freq=\"20000\" Q=\"1\" Drive=\"20\" KeyTracking=\"1\"/>",
        "<XpanderFilter Name=\"Filter\" Mode=\"9\" Freq=\"20\" Q=\"1\" Drive=\"20\" DistortionType=\"1\" "
        "Algorithm=\"1\"/>",
        "<MS20 Name=\"Filter\" Morph=\"0.5\" Freq=\"20000\" Q=\"1\" ResonanceTrim=\"1\" "
        "ReferenceVoltage=\"5\" "
        "KeyTracking=\"1\"/>",
        "<MS20Dual Name=\"Filter\" Freq=\"20\" Q=\"1\" FreqHP=\"20000\" Q_HP=\"1\" ResonanceTrim=\"1\" "
        "ReferenceVoltage=\"5\"/>",
        "<SKF Name=\"Filter\" Freq=\"20000\" Q=\"1\" SaturationRange=\"15\" SaturationBias=\"1\" "
        "Output=\"1\" "
        "KeyTracking=\"1\"/>",
        "<ARP4023 Name=\"Filter\" Freq=\"20000\" Q=\"1\" VoltageReference=\"15\" OPA_Saturation=\"1\" "
        "Oversampling=\"4\" HighPassCutoff=\"1\" KeyTracking=\"1\"/>",
        "<ARP4023 Name=\"Filter\" Freq=\"20\" Q=\"1\" VoltageReference=\"15\" OPA_Saturation=\"0\" "
        "OTA_Saturation=\"0\" AltOutput=\"1\"/>",
        "<ToneStack Name=\"Filter\" Model=\"25\" Bass=\"1\" Mid=\"0\" Treble=\"1\" Gain=\"1\"/>",
        "<HighpassFilterRL Name=\"Filter\" HighPass=\"500\" Drive=\"30\" InputGain=\"30\" OutputGain=\"30\" "
        "Model=\"2\" Inductor=\"3\"/>"};
    for (const std::string& filter : extremes)
    {
        const std::vector<float> out = Play(FixedSineWithFilter(9, 1, filter));
        EXPECT_TRUE(AllFinite(out)) << filter;
        EXPECT_GT(Energy(out, 0, kLength), 0.0) << filter;
    }
    // The VCF-4023 as an insert after the voices runs four times the rate.
    const std::vector<float> insert = Play(FixedSineWithFilter(
        9, 1, "",
        "<ARP4023 Name=\"Filter\" Freq=\"3000\" Q=\"1\" VoltageReference=\"15\" Oversampling=\"4\"/>"));
    EXPECT_TRUE(AllFinite(insert));
    EXPECT_GT(Energy(insert, 0, kLength), 0.0);
}
} // namespace
} // namespace vyr::host
