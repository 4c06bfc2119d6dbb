// The biquad filter: measured responses against the cookbook, the cutoff following the played note through a
// layer and keygroup, the design's guards, the single-channel offset path, and the older documents.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using vyr::BiquadFilter;
using vyr::BiquadFilterState;
using vyr::FilterParameters;
using vyr::test::effects::EffectHarness;

// Plays sines, noise and silence through the biquad filter and compares the result with a
// reference response computed here in double precision, with live coefficients or with the
// untouched input. MakeBiquad supplies the filter, an EffectHarness runs it as an insert or an
// EffectRig runs it per voice, and EnergyDb turns input and output into a gain. The sine
// generator, the measuring window and the reference share this rate, so changing it alone would
// break the whole-period rule of the window below. The document tests go through Load and SavedTag
// instead and process no audio.
constexpr float kBiquadRate = 48000.0f;
/** Half a second at 48 kHz: a whole number of periods of every even probe frequency. */
constexpr std::size_t kBiquadWindow = 24000;

// The modes are 0 high-pass, 1 low-pass, 2 band-pass and 3 notch. Values are passed on unchecked,
// which the tests with an unknown mode, NaN or infinity rely on. A tracking of 0 keeps the cutoff
// fixed whatever note plays.
std::shared_ptr<BiquadFilter> MakeBiquad(std::int32_t mode, float freq, float q = 0.0f, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<BiquadFilter>();
    filter->SetParameter(BiquadFilter::GetModeId(), mode);
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return filter;
}

// The phase is computed in double and only the finished sample is narrowed to float, so the
// frequency does not drift over the tens of thousands of samples used here.
std::vector<float> BiquadSine(float hertz, std::size_t length, float amplitude = 0.5f)
{
    std::vector<float> samples(length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * n / kBiquadRate));
    return samples;
}

// Compares summed squares over one window, so a phase shift through the filter does not matter as
// long as the window holds whole periods: 500 Hz fits 250 times into 24000 samples. Both vectors
// must reach from + 24000 samples and the input must not be silent there. An output at half the
// input's amplitude gives about -6.02 dB.
double EnergyDb(const std::vector<float>& out, const std::vector<float>& in, std::size_t from)
{
    double o = 0.0;
    double i = 0.0;
    for (std::size_t n = from; n < from + kBiquadWindow; ++n)
    {
        o += static_cast<double>(out[n]) * out[n];
        i += static_cast<double>(in[n]) * in[n];
    }
    return 10.0 * std::log10(o / i);
}

/** Steady-state gain of a sine through the filter as an insert, channel 0. */
double MeasureDb(const std::shared_ptr<BiquadFilter>& filter, float hertz, vyr::ChannelLayout layout)
{
    EffectHarness harness(filter, layout, kBiquadRate);
    // Two windows are played and only the second is measured, which gives the filter half a second
    // to settle.
    const std::vector<float> input = BiquadSine(hertz, 2 * kBiquadWindow);
    return EnergyDb(harness.Run({input}, 256)[0], input, kBiquadWindow);
}

/** The audio cookbook's response in double precision, from its own quality factor. */
double CookbookDb(std::int32_t mode, double fc, double quality, double hertz)
{
    const double w0 = 2.0 * std::numbers::pi * fc / kBiquadRate;
    // At the cutoff itself the low-pass and high-pass gains equal the quality: 0.5 gives about
    // -6.02 dB and 3.5 about +10.9 dB.
    const double alpha = std::sin(w0) / (2.0 * quality);
    const double c = std::cos(w0);
    double b[3] = {};
    switch (mode)
    {
    case 0:
        b[0] = b[2] = (1.0 + c) / 2.0;
        b[1] = -(1.0 + c);
        break;
    case 1:
        b[0] = b[2] = (1.0 - c) / 2.0;
        b[1] = 1.0 - c;
        break;
    // This form of the band-pass has a gain of exactly 1 at its centre, whatever the quality.
    case 2:
        b[0] = alpha;
        b[2] = -alpha;
        break;
    // Stands for mode 3, the notch. At the centre its numerator vanishes and the decibel value has
    // no finite limit, so callers must probe elsewhere; the centre has a test of its own with a
    // plain upper bound.
    default:
        b[0] = b[2] = 1.0;
        b[1] = -2.0 * c;
        break;
    }
    // The coefficients are left undivided by a[0]; the quotient below cancels that common scale.
    const double a[3] = {1.0 + alpha, -2.0 * c, 1.0 - alpha};
    // The response at a frequency is the transfer function on the unit circle, with z1 as the
    // delay of one sample and z2 as that of two.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hertz / kBiquadRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
    return 20.0 * std::log10(std::abs(h));
}

TEST(BiquadFilterTest, MeasuredResponsesFollowTheCookbook)
{
    struct Case
    {
        std::int32_t mode;
        float freq;
        float q;
        /** The cookbook quality the mode's resonance scale gives: (1 + k q) / 2. */
        double quality;
        float probe;
        vyr::ChannelLayout layout;
    };
    using L = vyr::ChannelLayout;
    // The rows imply a scale k of 24 for the high-pass, 12 for the low-pass and 8 for the
    // band-pass and notch. A high-pass at q 0.25 thus has quality (1 + 24 * 0.25) / 2 = 3.5. Each
    // mode appears in both mono and stereo, since a single channel takes a path of its own.
    const Case cases[] = {
        {1, 1000.0f, 0.0f, 0.5, 1000.0f, L::Mono},   {1, 1000.0f, 0.0f, 0.5, 4000.0f, L::Stereo},
        {1, 1000.0f, 0.5f, 3.5, 1000.0f, L::Stereo}, {1, 2000.0f, 1.0f, 6.5, 2000.0f, L::Mono},
        {1, 2000.0f, 1.0f, 6.5, 500.0f, L::Mono},    {0, 1000.0f, 0.0f, 0.5, 1000.0f, L::Stereo},
        {0, 1000.0f, 1.0f, 12.5, 1000.0f, L::Mono},  {0, 4000.0f, 0.25f, 3.5, 1000.0f, L::Stereo},
        {2, 1000.0f, 0.0f, 0.5, 1000.0f, L::Mono},   {2, 1000.0f, 0.0f, 0.5, 4000.0f, L::Stereo},
        {2, 3000.0f, 1.0f, 4.5, 3000.0f, L::Stereo}, {2, 3000.0f, 1.0f, 4.5, 6000.0f, L::Mono},
        {3, 2000.0f, 0.5f, 2.5, 500.0f, L::Stereo},  {3, 2000.0f, 0.5f, 2.5, 8000.0f, L::Mono},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MeasureDb(MakeBiquad(c.mode, c.freq, c.q), c.probe, c.layout),
                    CookbookDb(c.mode, c.freq, c.quality, c.probe), 0.1)
            << "mode " << c.mode << ", " << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
}

TEST(BiquadFilterTest, TheNotchRemovesItsCentre)
{
    // Both ends of the resonance range are tried, because the width of the notch changes with q
    // while its centre must stay put.
    for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Stereo})
        for (const float q : {0.0f, 1.0f})
            EXPECT_LT(MeasureDb(MakeBiquad(3, 2000.0f, q), 2000.0f, layout), -40.0) << "q " << q;
}

/** A sine's gain through the filter per voice in a layer's keygroup, against the same voice unfiltered. */
double VoiceGainDb(float tracking, int key, float hertz)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    // As long as the render, so the signal neither loops nor ends within the measurement.
    const std::vector<float> input = BiquadSine(hertz, 3 * kBiquadWindow);
    auto play = [&](bool filtered)
    {
        EffectRig rig(Placement::PerVoice, kBiquadRate);
        if (filtered)
            rig.Insert(MakeBiquad(1, 1000.0f, 0.0f, tracking));
        rig.SetSignal(key, input);
        return rig.Render(3 * kBiquadWindow, 128, {vyr::test::effects::NoteOnAt(0, key)})[0];
    };
    const std::vector<float> filtered = play(true);
    const std::vector<float> dry = play(false);
    // The rig applies a voice gain to both renders. Measuring each against the same input and
    // subtracting cancels that gain and leaves the filter's alone.
    return EnergyDb(filtered, input, kBiquadWindow) - EnergyDb(dry, input, kBiquadWindow);
}

TEST(BiquadFilterTest, TheCutoffFollowsThePlayedNote)
{
    struct Case
    {
        float tracking;
        int key;
        float probe;
    };
    // A low-pass at 1 kHz (cookbook quality 0.5); the probe's gain tells where the cutoff went.
    const Case cases[] = {{1.0f, 72, 2000.0f}, {1.0f, 60, 1000.0f}, {1.0f, 48, 500.0f},
                          {0.5f, 48, 1000.0f}, {0.0f, 72, 2000.0f}, {1.0f, 72, 4000.0f}};
    for (const Case& c : cases)
    {
        // Tracking scales the distance from note 60 in octaves. Key 48 at tracking 0.5 gives 1000
        // * 2^-0.5, about 707 Hz; key 72 gives 2000 Hz at tracking 1 and stays at 1000 Hz at
        // tracking 0.
        const double cutoff = 1000.0 * std::exp2(c.tracking * (c.key - 60) / 12.0);
        EXPECT_NEAR(VoiceGainDb(c.tracking, c.key, c.probe), CookbookDb(1, cutoff, 0.5, c.probe), 0.1)
            << "tracking " << c.tracking << ", key " << c.key << ", probe " << c.probe;
    }
}

TEST(BiquadFilterTest, TheDesignStaysBelowHalfTheRate)
{
    auto filter = MakeBiquad(1, 20000.0f, 0.0f, 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
    auto& state = harness.LiveState<BiquadFilterState>();
    EXPECT_FLOAT_EQ(state.DesignFrequency(), 20000.0f) << "note 60 outside voices";
    // Starts a voice by hand without running audio, so the state can be seen between the note's
    // arrival and the next design. Note 72 is an octave above 60 and doubles 20 kHz to 40 kHz.
    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 72).event);
    EXPECT_EQ(state.note, 72.0f);
    EXPECT_TRUE(state.dirty);
    // The limit is 0.499 * 44100 = 22005.9 Hz. The 20 kHz checked above lies under it and is
    // therefore left as it is.
    EXPECT_NEAR(state.DesignFrequency(), 22005.9f, 0.01f) << "40 kHz asked, 0.499 of the rate designed";
}

TEST(BiquadFilterTest, ChangesWithinABlockDesignOnceWithTheLastValues)
{
    auto changed = MakeBiquad(1, 500.0f);
    EffectHarness harness(changed, vyr::ChannelLayout::Stereo, kBiquadRate);
    // One silent block makes the first design, so that the coefficients noted next belong to the
    // 500 Hz low-pass.
    harness.Run({std::vector<float>(64, 0.0f)});
    auto& state = harness.LiveState<BiquadFilterState>();
    const float before[] = {state.a1, state.a2, state.b0, state.b1, state.b2};
    // Frequency and mode are each set twice, with other values in between. What must count in the
    // end is mode 0, 3000 Hz and q 0.5.
    changed->SetParameter(FilterParameters::FreqId(), 800.0f);
    changed->SetParameter(BiquadFilter::GetModeId(), std::int32_t{2});
    changed->SetParameter(FilterParameters::FreqId(), 3000.0f);
    changed->SetParameter(FilterParameters::QId(), 0.5f);
    changed->SetParameter(BiquadFilter::GetModeId(), std::int32_t{0});
    const float held[] = {state.a1, state.a2, state.b0, state.b1, state.b2};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(held[k], before[k]) << "setters only mark the design out of date";
    // Processing is what brings the design up to date and clears the dirty flag.
    harness.Run({std::vector<float>(64, 0.0f)});

    // The reference gets the final values from the beginning. The coefficients are compared
    // exactly, so a trace of the intermediate settings or a gradual move towards the new ones
    // would fail.
    auto direct = MakeBiquad(0, 3000.0f, 0.5f);
    EffectHarness other(direct, vyr::ChannelLayout::Stereo, kBiquadRate);
    other.Run({std::vector<float>(64, 0.0f)});
    const auto& expected = other.LiveState<BiquadFilterState>();
    EXPECT_FALSE(state.dirty);
    EXPECT_EQ(state.a1, expected.a1);
    EXPECT_EQ(state.a2, expected.a2);
    EXPECT_EQ(state.b0, expected.b0);
    EXPECT_EQ(state.b1, expected.b1);
    EXPECT_EQ(state.b2, expected.b2);
}

TEST(BiquadFilterTest, AMonoInsertSettlesOnTheOffsetAStereoOneOnZero)
{
    {
        EffectHarness mono(MakeBiquad(1, 1000.0f), vyr::ChannelLayout::Mono, kBiquadRate);
        // One second of silence, long enough for the output to come to rest on its final value.
        const std::vector<float> out = mono.RunMono(std::vector<float>(48000, 0.0f));
        const auto& state = mono.LiveState<BiquadFilterState>();
        EXPECT_EQ(out[0], 0.0f) << "cleared memory gives an exact zero first";
        // A constant fed into the recursive part alone settles at 1 / (1 + a1 + a2) times its
        // size; the expected output is that less the offset itself. For this low-pass the factor
        // is about 66, which leaves roughly 6.5e-19.
        const float settled = 1e-20f * (1.0f / (1.0f + state.a1 + state.a2) - 1.0f);
        // The tolerance is a thousandth of the expected value, because a usual absolute one would
        // be vastly larger than the value and accept zero as well.
        EXPECT_NEAR(out.back(), settled, std::abs(settled) * 1e-3f);
        EXPECT_NE(out.back(), 0.0f);
    }
    // With two channels no offset may show, so silence has to stay exactly zero at each sample.
    EffectHarness stereo(MakeBiquad(1, 1000.0f), vyr::ChannelLayout::Stereo, kBiquadRate);
    for (const auto& channel : stereo.Run({std::vector<float>(48000, 0.0f)}))
        for (const float x : channel)
            ASSERT_EQ(x, 0.0f);
}

TEST(BiquadFilterTest, BadValuesNeverBreakTheFilter)
{
    const std::vector<float> input = vyr::test::effects::Noise(4096, 7, 0.5f);
    {
        // A mode it does not know passes the sound: the coefficients start as the identity.
        auto unknown = MakeBiquad(7, 1000.0f);
        EffectHarness harness(unknown, vyr::ChannelLayout::Stereo, kBiquadRate);
        EXPECT_EQ(harness.Run({input})[0], input);
    }
    struct Case
    {
        float freq;
        float q;
        float tracking;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The q of -1/12 is chosen for the low-pass, where (1 + 12 * q) / 2 becomes 0 and would be a
    // divisor in the cookbook's alpha; for the high-pass it makes the quality -0.5. An infinite
    // tracking times the zero distance of note 60 is NaN, so it tests more than a very high or low
    // cutoff.
    const Case cases[] = {
        {-12000.0f, 0.0f, 0.0f},        {0.0f, 0.0f, 0.0f},   {nan, 0.0f, 0.0f},    {inf, 0.0f, 0.0f},
        {1000.0f, -1.0f / 12.0f, 0.0f}, {1000.0f, nan, 0.0f}, {1000.0f, 0.0f, nan}, {1000.0f, 50.0f, 0.0f},
        {1000.0f, 0.0f, -inf}};
    // Four modes, nine cases and two layouts make 72 runs. The output only has to stay finite; its
    // sound is not judged.
    for (const std::int32_t mode : {0, 1, 2, 3})
        for (const Case& c : cases)
            for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Stereo})
            {
                EffectHarness harness(MakeBiquad(mode, c.freq, c.q, c.tracking), layout, kBiquadRate);
                for (const auto& channel : harness.Run({input}))
                    for (const float x : channel)
                        ASSERT_TRUE(std::isfinite(x)) << "mode " << mode << ", freq " << c.freq << ", q "
                                                      << c.q << ", tracking " << c.tracking;
            }
}

TEST(BiquadFilterTest, ChannelsBeyondThePreparedOnesPassUnchanged)
{
    EffectHarness harness(MakeBiquad(1, 500.0f), vyr::ChannelLayout::Stereo, kBiquadRate);
    harness.LiveState<BiquadFilterState>().memory.resize(1); // as if prepared for a mono bus
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    // Both channels get the same noise, so a difference between them can come only from the
    // missing memory of the second.
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input) << "the prepared channel is filtered";
    EXPECT_EQ(out[1], input) << "the other passes";
}

TEST(BiquadFilterTest, ModeLabelsTailAndNames)
{
    auto filter = MakeBiquad(1, 1000.0f);
    // The order follows the mode numbers, which are also what documents store, so the two must
    // change together.
    const char* const labels[] = {"HP", "LP", "BP", "Notch"};
    for (std::int32_t mode = 0; mode < 4; ++mode)
        EXPECT_EQ(std::string(BiquadFilter::ModeToText(nullptr, mode).CStr()), labels[mode]);
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
    EXPECT_EQ(filter->GetParameterId("Freq"), FilterParameters::FreqId());
    // An unknown name yields 0, so 0 cannot serve as a real parameter's id.
    EXPECT_EQ(filter->GetParameterId("Nothing"), 0u);
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, 44100.0f);
    // One second at the rate the harness was prepared with, not at kBiquadRate.
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 44100);
}

// The root tag chooses what the factory creates, which lets older tags such as HPFBiQuad arrive as
// a BiquadFilter. The checks are EXPECT because GoogleTest's ASSERT macros cannot be used in a
// function that returns a value; an unknown tag therefore comes back as null and the caller has to
// deal with it.
std::shared_ptr<vyr::Element> Load(const char* xml, int format)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String(node->Name()));
    EXPECT_NE(made, nullptr) << node->Name();
    if (made != nullptr)
    {
        EXPECT_TRUE(made->LoadState(node, vyr::ElementLoadContext{}, format));
    }
    return made;
}

// Saves into an empty document and returns the root's name as a string of its own, since the name
// in the document is gone once the function returns.
std::string SavedTag(vyr::Element& element, bool legacy)
{
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext context;
    context.legacyFormat = legacy;
    element.SaveState(&document, context);
    return document.FirstChildElement()->Name();
}

TEST(BiquadFilterTest, OlderDocumentsLoadAndSave)
{
    struct Case
    {
        const char* xml;
        int format;
        std::int32_t mode;
        float freq;
        const char* legacyTag;
    };
    constexpr int legacy = vyr::DocumentFormat::legacy;
    constexpr int current = vyr::DocumentFormat::current;
    // In the legacy format a frequency that is absent or unreadable becomes 20 Hz, whereas in the
    // current one an absent frequency stays at 1000 Hz. Modes 0 to 2 have older tags of their own;
    // the notch has none and is saved as BiquadFilter in both forms.
    const Case cases[] = {
        {"<HPFBiQuad Name=\"a\" Freq=\"500\"/>", legacy, 0, 500.0f, "HPFBiQuad"},
        {"<LPFBiQuad Name=\"b\"/>", legacy, 1, 20.0f, "LPFBiQuad"},
        {"<BandBiQuad Name=\"c\" Freq=\"x\"/>", legacy, 2, 20.0f, "BandBiQuad"},
        {"<BiquadFilter Name=\"d\" Mode=\"3\"/>", legacy, 3, 20.0f, "BiquadFilter"},
        {"<BiquadFilter Name=\"e\" Mode=\"0\"/>", current, 0, 1000.0f, "HPFBiQuad"},
        // Stored values outside their ranges load clamped.
        {"<BiquadFilter Name=\"f\" Mode=\"9\" Freq=\"99999\" Q=\"-3\"/>", current, 3, 20000.0f,
         "BiquadFilter"},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> loaded = Load(c.xml, c.format);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetTypeName().Get(), vyr::String("BiquadFilter"));
        EXPECT_EQ(loaded->GetParameter<std::int32_t>(BiquadFilter::GetModeId()), c.mode) << c.xml;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), c.freq) << c.xml;
        // Only the lower bound is checked, which is what the stored Q of -3 tests.
        EXPECT_GE(loaded->GetParameter<float>(FilterParameters::QId()), 0.0f) << c.xml;
        // The tag depends on the mode and not on the tag that was loaded: case "e" comes from a
        // BiquadFilter and is saved as HPFBiQuad.
        EXPECT_EQ(SavedTag(*loaded, true), c.legacyTag) << c.xml;
        EXPECT_EQ(SavedTag(*loaded, false), "BiquadFilter") << c.xml;
    }
}

TEST(BiquadFilterTest, ANotchSavedInTheOlderFormKeepsItsMode)
{
    // Since no older tag implies the notch, its mode has to survive as a stored value; otherwise
    // the reloaded filter would have nothing to tell it from the other modes.
    auto notch = MakeBiquad(3, 2500.0f);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext context;
    context.legacyFormat = true;
    notch->SaveState(&document, context);
    // Load takes text, so the document is printed and parsed again, which also takes the values
    // through their written form.
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    std::shared_ptr<vyr::Element> loaded = Load(printer.CStr(), vyr::DocumentFormat::legacy);
    EXPECT_EQ(loaded->GetParameter<std::int32_t>(BiquadFilter::GetModeId()), 3);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), 2500.0f);
}

TEST(BiquadFilterTest, ForeignResonanceBecomesQ)
{
    struct Case
    {
        float q;
        float resonance;
    };
    // The values fit the inverse of the low-pass scale, (2Q - 1) / 12, held between 0 and 1. A Q
    // of 3.5 gives 6 / 12 = 0.5; 10 would give about 1.58 and ends at 1, and -4 would give -0.75
    // and ends at 0.
    for (const Case c :
         {Case{0.5f, 0.0f}, Case{6.5f, 1.0f}, Case{3.5f, 0.5f}, Case{10.0f, 1.0f}, Case{-4.0f, 0.0f}})
        EXPECT_FLOAT_EQ(vyr::LegacyQToResonance(c.q), c.resonance) << c.q;
}
} // namespace
