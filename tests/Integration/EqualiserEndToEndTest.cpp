// Equalisers through the built bundle at 48 kHz, over the demo program with a low sawtooth: the first part's
// inserts hold a digital EQ with one 24 dB low-pass band and a three-band shelf after it; a second state's
// layer holds an eight-band EQ with a peak and both shelves on. The rendered spectrum over the dry one, by
// FFT, matches the designed response within 1 dB at 100 Hz, 1 kHz and 5 kHz; the state the host saves back
// plays the same samples.
#include "BundleTestSupport.h"
#include "support/FilterResponse.h"

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::uint32_t kFftOrder = 12;
constexpr std::size_t kFftSize = std::size_t{1} << kFftOrder;
/** A held note of eight seconds; the spectrum is taken after the attack's first 0.1 s. */
constexpr int kEqBlocks = 750;
constexpr std::size_t kSkip = 4800;
/** C1, whose harmonics (32.7 Hz apart) put at least one in every probe's bins. The sawtooth plays the same
    samples in every instance, so wet and dry hear one excitation. White noise did not: each instance seeds
    its own, and the noise's two-word generator falls into a cycle of eight seconds or less for about one
    seed in twelve, whose line spectrum no averaging smooths; such a run missed the design by up to 3 dB. */
constexpr int kResponseKey = 24;
/** The key of the saved state's check. */
constexpr int kStateKey = 60;

enum class Place
{
    Part,
    Layer,
};

/** `inserts` in the first part's or the layer's chain of a state. */
std::vector<std::uint8_t> WithInserts(std::string xml, const std::string& inserts, Place place)
{
    const std::size_t at = place == Place::Part ? xml.find("<BusRouters>", xml.find("<Part Name=\"Part 0\""))
                                                : xml.find("<Keygroups>", xml.find("<Layer "));
    EXPECT_NE(at, std::string::npos);
    if (!inserts.empty())
        xml.insert(at, "<Inserts>" + inserts + "</Inserts>");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

/** The demo state with a sawtooth, whose samples are the same in every instance (the noise's seed is not),
    and `inserts`. */
std::vector<std::uint8_t> SawStateWith(const std::string& inserts, Place place)
{
    const std::vector<std::uint8_t> saw = DemoStateWithAnalogOscillator("Waveform=\"1\"");
    return WithInserts(std::string(saw.begin(), saw.end()), inserts, place);
}

/** Welch's average of Hann-windowed power spectra, half-overlapping. */
std::vector<double> PowerSpectrum(const std::vector<float>& signal)
{
    std::vector<double> power(kFftSize / 2, 0.0);
    const std::unique_ptr<FftWorkBuffers> fft = MakeRealFft(kFftOrder);
    std::vector<float> frame(kFftSize);
    std::vector<float> spectrum(kFftSize + 2);
    for (std::size_t start = kSkip; start + kFftSize <= signal.size(); start += kFftSize / 2)
    {
        for (std::size_t n = 0; n < kFftSize; ++n)
        {
            const double hann =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kFftSize);
            frame[n] = static_cast<float>(hann * signal[start + n]);
        }
        fft->Forward(frame.data(), spectrum.data());
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] += static_cast<double>(spectrum[2 * k]) * spectrum[2 * k] +
                        static_cast<double>(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
    }
    return power;
}

/** The bins within 30 Hz of `hertz`. */
std::pair<std::size_t, std::size_t> BinsAround(double hertz)
{
    const double binWidth = kSampleRate / kFftSize;
    return {static_cast<std::size_t>(std::ceil((hertz - 30.0) / binWidth)),
            static_cast<std::size_t>(std::floor((hertz + 30.0) / binWidth))};
}

/** The rendered gain in dB at `hertz`: wet over dry power over the bins around it. */
double RenderedDb(const std::vector<double>& wet, const std::vector<double>& dry, double hertz)
{
    const auto [first, last] = BinsAround(hertz);
    double w = 0.0;
    double d = 0.0;
    for (std::size_t k = first; k <= last; ++k)
    {
        w += wet[k];
        d += dry[k];
    }
    return 10.0 * std::log10(w / d);
}

/** The designed gain in dB over the same bins: the mean of |H|^2 at their centres, each bin weighted by
    the dry power it holds, as the rendered gain weights them. */
double DesignedDb(const std::function<std::complex<double>(double)>& designed, const std::vector<double>& dry,
                  double hertz)
{
    const auto [first, last] = BinsAround(hertz);
    double sum = 0.0;
    double weight = 0.0;
    for (std::size_t k = first; k <= last; ++k)
    {
        sum += dry[k] * std::norm(designed(static_cast<double>(k) / kFftSize));
        weight += dry[k];
    }
    return 10.0 * std::log10(sum / weight);
}

class EqualiserEndToEndTest : public BundleTest
{
  protected:
    std::unique_ptr<Vst3Instance> Start(const std::vector<std::uint8_t>& state)
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return nullptr;
        EXPECT_TRUE(instance->LoadState(state));
        std::string error;
        EXPECT_TRUE(instance->Prepare(kSampleRate, kBlockSize, true, false, error)) << error;
        return instance;
    }

    /** Renders the state against the dry demo at a low key, compares the designed response at the three
        probes, and checks that the state the host saves back plays the same samples. */
    void ExpectDesignedResponse(const std::string& inserts, Place place,
                                const std::function<std::complex<double>(double)>& designed)
    {
        auto dryInstance = Start(SawStateWith("", place));
        auto wetInstance = Start(SawStateWith(inserts, place));
        ASSERT_NE(dryInstance, nullptr);
        ASSERT_NE(wetInstance, nullptr);
        const std::vector<float> dry =
            RenderNoteAtBlock(*dryInstance, kEqBlocks, 0, Transport{}, kResponseKey);
        const std::vector<float> wet =
            RenderNoteAtBlock(*wetInstance, kEqBlocks, 0, Transport{}, kResponseKey);
        const std::vector<double> dryPower = PowerSpectrum(dry);
        const std::vector<double> wetPower = PowerSpectrum(wet);
        for (const double hertz : {100.0, 1000.0, 5000.0})
            EXPECT_NEAR(RenderedDb(wetPower, dryPower, hertz), DesignedDb(designed, dryPower, hertz), 1.0)
                << hertz << " Hz";

        auto original = Start(SawStateWith(inserts, place));
        ASSERT_NE(original, nullptr);
        std::vector<std::uint8_t> saved;
        ASSERT_TRUE(original->SaveState(saved));
        const std::vector<float> expected =
            RenderNoteAtBlock(*original, kEqBlocks, 0, Transport{}, kStateKey);
        auto reloaded = Start(saved);
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(RenderNoteAtBlock(*reloaded, kEqBlocks, 0, Transport{}, kStateKey), expected)
            << "the saved state plays as the one it came from";
    }
};

TEST_F(EqualiserEndToEndTest, ADigitalLowPassAndAThreeBandShelfInThePartsInserts)
{
    std::string digital =
        "<DigitalEq Name=\"Digital Eq\" Enabled1=\"1\" Type1=\"0\" Slope1=\"3\" Freq1=\"3000\"";
    for (int band = 2; band <= 16; ++band)
        digital += " Enabled" + std::to_string(band) + "=\"0\"";
    digital += "/>";
    const std::string shelves =
        "<ThreeBandShelves Name=\"3 Band Shelf\" FreqLowMid=\"200\" FreqMidHigh=\"4000\" "
        "GainLow=\"6\" GainMid=\"-3\" GainHigh=\"3\"/>";
    DigitalFilter::SectionSet lowPass;
    DigitalFilter::DesignSections(lowPass, DigitalFilter::LowPass, 4, 3000.0f / 48000.0f, 0.0, 0.70710677f,
                                  1.0);
    BiquadCoefficients shelf;
    DesignShelfPair(shelf, 6.0, -3.0, 3.0, 200.0f * (1.0f / 48000.0f), 4000.0f * (1.0f / 48000.0f));
    ExpectDesignedResponse(
        digital + shelves, Place::Part,
        [&](double f) { return test::CascadeResponseAt(lowPass.sections, f) * test::ResponseAt(shelf, f); });
}

TEST_F(EqualiserEndToEndTest, AnEightBandEqWithAPeakAndBothShelvesInTheLayer)
{
    const std::string eq =
        "<ParametricEQ Name=\"8 Band EQ\" Enable2=\"1\" Freq2=\"150\" Q2=\"6\" Gain2=\"5\" "
        "Enable5=\"1\" Freq5=\"1000\" Q5=\"1\" Gain5=\"-6\" Enable7=\"1\" Freq7=\"6000\" Q7=\"12\" "
        "Gain7=\"4\"/>";
    BiquadDesign low;
    DesignLowShelf(low, 48000.0, 150.0, 5.0, 0.1f + (1.0f - 0.1f) * (6.0f - 0.2f) / (12.0f - 0.2f));
    BiquadDesign peak;
    DesignPeak(peak, 48000.0, 1000.0, -6.0, 1.0);
    BiquadDesign high;
    DesignHighShelf(high, 48000.0, 6000.0, 4.0, 1.0);
    ExpectDesignedResponse(eq, Place::Layer,
                           [&](double f)
                           {
                               return test::ResponseAt(low.ToCoefficients(), f) *
                                      test::ResponseAt(peak.ToCoefficients(), f) *
                                      test::ResponseAt(high.ToCoefficients(), f);
                           });
}
} // namespace
} // namespace vyr::host
