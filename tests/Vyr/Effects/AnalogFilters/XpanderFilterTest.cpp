// The multimode filter: its texts and defaults, the oversampling decision, the older attribute, key tracking,
// the coefficients and their clamps, the curves and makeups, the five-tap mix against the fourth stage, the
// drive step, the rescale, measured responses, per-voice states and bad values.
#include "CircuitFilterSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/AnalogFilters/XpanderFilter.h"
#include "Vyr/Effects/AnalogFilters/XpanderFilterDsp.h"
#include "Vyr/Effects/AnalogFilters/XpanderModes.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace xpander_filter_test
{
using vyr::FilterParameters;
using vyr::XpanderFilter;
using vyr::XpanderFilterDsp;
using vyr::XpanderFilterState;
using vyr::test::effects::EffectHarness;

constexpr float kRate = 48000.0f;
// Half a second at kRate, which puts bins 2 Hz apart: a tone at an even frequency, such as 50 Hz
// with its 25 cycles, fills the window with whole cycles and doesn't smear the measurement.
constexpr std::size_t kWindow = 24000;

// The tests fill this with designated initialisers, which C++ accepts only in declaration order,
// so moving a member breaks their lists. Fields a test doesn't name leave a 1 kHz filter without
// resonance, tracking or drive.
struct Settings
{
    std::int32_t mode = 3;
    std::int32_t curve = 0;
    std::int32_t algorithm = 0;
    std::int32_t oversampling = 1;
    float freq = 1000.0f;
    float q = 0.0f;
    float tracking = 0.0f;
    float drive = 0.0f;
};

std::shared_ptr<XpanderFilter> MakeFilter(const Settings& s)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<XpanderFilter>();
    filter->SetParameter(XpanderFilter::GetModeId(), s.mode);
    filter->SetParameter(XpanderFilter::GetDistortionTypeId(), s.curve);
    filter->SetParameter(XpanderFilter::GetAlgorithmId(), s.algorithm);
    filter->SetParameter(XpanderFilter::GetOversamplingId(), s.oversampling);
    filter->SetParameter(FilterParameters::FreqId(), s.freq);
    filter->SetParameter(FilterParameters::QId(), s.q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), s.tracking);
    filter->SetParameter(XpanderFilter::GetDriveId(), s.drive);
    return filter;
}

/** A prepared core outside any element, for the kernel's own cases. */
struct Core
{
    // Prepares the rate and channel count alone. The cases write other fields straight into `dsp`
    // and then raise `coefficientsChanged`, because a plain field write can't tell the core that
    // its coefficients are stale.
    explicit Core(float rate, std::int32_t channels = 1) { dsp.Prepare(rate, channels); }
    // Takes the signal by value and filters that copy in place, so callers can reuse their input.
    // The memories in `dsp` survive the call, which lets a second Run continue where the first
    // stopped. The last block may be short: 3000 samples make 46 blocks of 64 and one of 56.
    std::vector<float> Run(std::vector<float> x, std::uint32_t block = 64)
    {
        for (std::size_t at = 0; at < x.size(); at += block)
        {
            float* channel = x.data() + at;
            dsp.Process(&channel, 1, static_cast<std::uint32_t>(std::min<std::size_t>(block, x.size() - at)),
                        scratch);
        }
        return x;
    }
    XpanderFilterDsp dsp;
    vyr::MemoryPool scratch{64 * 1024};
};

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    return vyr::test::circuit::Sine(hertz, length, amplitude, kRate);
}

double Amplitude(const std::vector<float>& signal, float hertz, std::size_t from)
{
    return std::abs(vyr::test::circuit::TonePhasor(signal, hertz, from, kWindow, kRate));
}

// Plays one second and measures its second half, after the filter's start-up has died away. The
// result compares output with input: 0.02 out for 0.01 in gives about 6.02 dB. The small default
// amplitude keeps the saturating curves close to their straight middle part.
double GainDb(const Settings& s, float hertz, float amplitude = 0.01f)
{
    EffectHarness harness(MakeFilter(s), vyr::ChannelLayout::Mono, kRate);
    const std::vector<float> out = harness.RunMono(Sine(hertz, 2 * kWindow, amplitude), 256);
    return 20.0 * std::log10(Amplitude(out, hertz, kWindow) / amplitude);
}

std::string Text(vyr::ParameterId id, std::int32_t value)
{
    return vyr::ParameterRegistry::Instance().FindInt(id)->ValueToText(nullptr, value).CStr();
}

TEST(XpanderFilterTest, ANewElementsValuesAndTexts)
{
    vyr::RegisterEffectElementTypes();
    // Made by name through the factory instead of MakeFilter, which would overwrite the defaults
    // under test.
    auto filter = vyr::ElementFactory::Instance().Create(vyr::String("XpanderFilter"));
    ASSERT_NE(filter, nullptr);
    const std::int32_t mode = filter->GetParameter<std::int32_t>(XpanderFilter::GetModeId());
    const std::int32_t curve = filter->GetParameter<std::int32_t>(XpanderFilter::GetDistortionTypeId());
    const std::int32_t algorithm = filter->GetParameter<std::int32_t>(XpanderFilter::GetAlgorithmId());
    const std::int32_t oversampling = filter->GetParameter<std::int32_t>(XpanderFilter::GetOversamplingId());
    EXPECT_EQ(Text(XpanderFilter::GetModeId(), mode), "LP4");
    EXPECT_EQ(Text(XpanderFilter::GetDistortionTypeId(), curve), "Soft Sat");
    EXPECT_EQ(Text(XpanderFilter::GetAlgorithmId(), algorithm), "I");
    EXPECT_EQ(Text(XpanderFilter::GetOversamplingId(), oversampling), "2x");
    EXPECT_EQ(Text(XpanderFilter::GetOversamplingId(), 0), "1x");
    EXPECT_FLOAT_EQ(filter->GetParameter<float>(XpanderFilter::GetDriveId()), 0.0f);
    EXPECT_FLOAT_EQ(filter->GetParameter<float>(XpanderFilter::GetFatId()), 1.0f);
    EXPECT_EQ(Text(XpanderFilter::GetModeId(), 36), "N2N2BT");
    EXPECT_EQ(Text(XpanderFilter::GetDistortionTypeId(), 2), "Linear");
    const auto* fat = vyr::ParameterRegistry::Instance().FindFloat(XpanderFilter::GetFatId());
    EXPECT_EQ(std::string(fat->displayName.CStr()), "Boost");
    EXPECT_EQ(vyr::XpanderModes().size(), 37u);

    // A drive set in dB reads back in dB.
    filter->SetParameter(XpanderFilter::GetDriveId(), 6.0f);
    EXPECT_NEAR(filter->GetParameter<float>(XpanderFilter::GetDriveId()), 6.0f, 1e-5f);
}

// `DistorsionType` is a second spelling of the same setting, and a document may hold both. When it
// holds a number, that replaces the value of `DistortionType`; when its text isn't a number, as in
// the third row, the other attribute's 2 stays and loading still succeeds.
TEST(XpanderFilterTest, TheOlderDistortionAttributeWins)
{
    vyr::RegisterEffectElementTypes();
    struct Case
    {
        const char* xml;
        std::int32_t expected;
    };
    const Case cases[] = {{"<XpanderFilter Name=\"X\" DistorsionType=\"1\"/>", 1},
                          {"<XpanderFilter Name=\"X\" DistortionType=\"2\" DistorsionType=\"1\"/>", 1},
                          {"<XpanderFilter Name=\"X\" DistortionType=\"2\" DistorsionType=\"soft\"/>", 2},
                          {"<XpanderFilter Name=\"X\" DistortionType=\"2\"/>", 2}};
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse(c.xml);
        auto loaded = vyr::ElementFactory::Instance().Create(vyr::String("XpanderFilter"));
        ASSERT_TRUE(loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{},
                                      vyr::DocumentFormat::current));
        EXPECT_EQ(loaded->GetParameter<std::int32_t>(XpanderFilter::GetDistortionTypeId()), c.expected)
            << c.xml;
    }
}

TEST(XpanderFilterTest, TailSharedNamesAndGenericSlots)
{
    auto filter = MakeFilter({});
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 48000);
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
    EXPECT_EQ(filter->GetParameterId("Freq"), FilterParameters::FreqId());
    EXPECT_EQ(filter->GetParameterId("Nothing"), 0u);
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The position in this array is the rule being checked: generic id k has to resolve to entry
    // k. A parameter inserted in the middle would shift the later ones and make the same generic
    // id reach another control.
    const vyr::ParameterId slots[] = {XpanderFilter::GetModeId(),        FilterParameters::FreqId(),
                                      FilterParameters::QId(),           FilterParameters::KeyTrackingId(),
                                      XpanderFilter::GetDriveId(),       XpanderFilter::GetDistortionTypeId(),
                                      XpanderFilter::GetFatId(),         XpanderFilter::GetAlgorithmId(),
                                      XpanderFilter::GetOversamplingId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(filter->ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
    EXPECT_EQ(std::string(filter->GetDisplayType().Get().CStr()), "Xpander Filter");
}

TEST(XpanderFilterTest, OversamplingDecision)
{
    struct Case
    {
        float rate;
        std::int32_t algorithm;
        std::int32_t oversampling;
        float effectiveRate;
    };
    const Case cases[] = {{44100.0f, 0, 0, 88200.0f}, {48000.0f, 0, 0, 96000.0f},
                          {96000.0f, 0, 0, 96000.0f}, {96000.0f, 0, 1, 192000.0f},
                          {44100.0f, 1, 0, 44100.0f}, {44100.0f, 1, 1, 88200.0f}};
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeFilter({.algorithm = c.algorithm, .oversampling = c.oversampling}),
                              vyr::ChannelLayout::Stereo, c.rate);
        harness.Run({vyr::test::effects::Noise(64, 1, 0.1f)});
        const XpanderFilterDsp& core = harness.LiveState<XpanderFilterState>().core;
        EXPECT_EQ(core.effectiveRate, c.effectiveRate) << c.rate << " Hz, algorithm " << c.algorithm;
        EXPECT_EQ(core.oversamplingActive, c.effectiveRate != c.rate);
    }
}

TEST(XpanderFilterTest, AlgorithmOneCoefficientsAndTheirClamps)
{
    Core core(44100.0f);
    core.dsp.coefficientsChanged = true;
    core.dsp.resonance = 1.0f;
    core.dsp.UpdateCoefficients();
    EXPECT_EQ(core.dsp.effectiveRate, 88200.0f);
    EXPECT_NEAR(core.dsp.cutoffCoefficient, 0.06837f, 1e-5f);
    // In "I" the resonance in use depends on the cutoff as well as on the setting: with the
    // setting at 1 it is 1.00619 here and 0.9302 at the clamp below.
    EXPECT_NEAR(core.dsp.effectiveResonance, 1.00619f, 1e-5f);

    // At or above half the effective rate fc holds at 0.5 ("I") or 0.499 ("II").
    core.dsp.cutoff = 20000.0f;
    core.dsp.keyTracking = 1.0f;
    // With full tracking the cutoff doubles for each 12 notes above 60: 36 notes up give 20000 *
    // 2^3 = 160000 Hz, which is 1.81 of the 88200 Hz effective rate and well past both limits.
    core.dsp.note = 96.0f; // 160 kHz
    core.dsp.coefficientsChanged = true;
    core.dsp.UpdateCoefficients();
    EXPECT_NEAR(core.dsp.cutoffCoefficient, 1.2353f, 1e-3f);
    EXPECT_NEAR(core.dsp.effectiveResonance, 0.9302f, 1e-3f);
    core.dsp.algorithm = 1;
    core.dsp.oversampling = 1;
    core.dsp.coefficientsChanged = true;
    core.dsp.UpdateCoefficients();
    // "II" uses 2 * tan(pi * fc), which has a pole at fc = 0.5; stopping at 0.499 keeps the
    // coefficient finite, near 637.
    EXPECT_FLOAT_EQ(core.dsp.cutoffCoefficient, 2.0f * std::tan(0.499f * 3.1415927f));
    EXPECT_EQ(core.dsp.effectiveResonance, 1.0f);
}

// The tracked cutoff of 30 kHz lies below the 0.499 limit, about 44 kHz at an effective 88200 Hz,
// so the lower resonance comes from the curve and not from the clamp. With the core's default
// curve, "II" left a resonance of 1 unchanged in the test before.
TEST(XpanderFilterTest, TheLinearCurveReducesResonanceAboveTwentyKilohertz)
{
    Core core(44100.0f);
    core.dsp.distortionType = 2;
    core.dsp.algorithm = 1;
    core.dsp.oversampling = 1;
    core.dsp.resonance = 1.0f;
    core.dsp.cutoff = 15000.0f;
    core.dsp.keyTracking = 1.0f;
    core.dsp.note = 60.0f + 12.0f * std::log2(2.0f);
    core.dsp.coefficientsChanged = true;
    core.dsp.UpdateCoefficients();
    EXPECT_NEAR(core.dsp.TrackedCutoff(), 30000.0f, 0.1f);
    EXPECT_NEAR(core.dsp.effectiveResonance, 0.7732f, 1e-4f);
}

// The soft points fit x * (27 + x^2) / (27 + 9 * x^2): 1 gives 28 / 36 = 0.7778, 3 gives 108 / 108
// = 1 and 10 gives 1270 / 927 = 1.37. The soft curve is no limiter, since it passes 1 beyond an
// input of 3; the hard curve is the one that stops there.
TEST(XpanderFilterTest, CurvesAndMakeups)
{
    EXPECT_NEAR(XpanderFilterDsp::SoftCurve(1.0f), 0.7778f, 1e-4f);
    EXPECT_FLOAT_EQ(XpanderFilterDsp::SoftCurve(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(XpanderFilterDsp::SoftCurve(-3.0f), -1.0f);
    EXPECT_NEAR(XpanderFilterDsp::SoftCurve(10.0f), 1.3700f, 1e-4f);
    EXPECT_NEAR(XpanderFilterDsp::LinearCurve(1000.0f), 777.78f, 0.01f);
    EXPECT_EQ(XpanderFilterDsp::HardCurve(5.0f), 1.0f);
    EXPECT_EQ(XpanderFilterDsp::HardCurve(-5.0f), -1.0f);
    // Soft makeup is the reciprocal of the curve at the drive gain: 36 / 28 = 1.2857 for gain 1,
    // and 1 / 1.37 = 0.7299 for gain 10.
    EXPECT_NEAR(XpanderFilterDsp::SoftMakeup(1.0f), 1.2857143f, 1e-6f);
    EXPECT_NEAR(XpanderFilterDsp::SoftMakeup(10.0f), 0.7299f, 1e-4f);
    EXPECT_NEAR(XpanderFilterDsp::SoftMakeup(0.1f), 10.0296f, 1e-3f);
    // Hard makeup is 1 / gain below the clip level and 1 from there on, because a signal driven
    // further is already held at full scale: 0.5 gives 2, while 1 and 4 both give 1.
    EXPECT_EQ(XpanderFilterDsp::HardMakeup(1.0f), 1.0f);
    EXPECT_EQ(XpanderFilterDsp::HardMakeup(4.0f), 1.0f);
    EXPECT_FLOAT_EQ(XpanderFilterDsp::HardMakeup(0.5f), 2.0f);
    EXPECT_NEAR(XpanderFilterDsp::LinearMakeup(10.0f), 0.1f, 1e-5f);
}

// Mode 3 and the mix are two routes to the same stage output. Mode 0 is made to pick the fourth
// stage by hand, with gains that are zero but for the last, and the two renders have to match
// without tolerance for each curve and algorithm.
TEST(XpanderFilterTest, TheFourthStageInstanceEqualsTheFiveTapMixWithItsGains)
{
    const std::vector<float> input = vyr::test::effects::Noise(3000, 7, 0.8f);
    for (const std::int32_t curve : {0, 1, 2})
        for (const std::int32_t algorithm : {0, 1})
        {
            auto render = [&](std::int32_t mode)
            {
                Core core(48000.0f);
                core.dsp.distortionType = curve;
                core.dsp.algorithm = algorithm;
                core.dsp.mode = mode;
                core.dsp.resonance = 0.8f;
                // Both fields are set so that no drive change is still pending. A gain of 3 on
                // noise of 0.8 can reach 2.4, above the hard curve's limit, so the comparison
                // covers the bent range too.
                core.dsp.driveGain = core.dsp.driveTarget = 3.0f;
                core.dsp.cutoff = 1500.0f;
                core.dsp.coefficientsChanged = true;
                core.dsp.UpdateCoefficients();
                // Written after the update, since the update may load the gains that belong to
                // `mode`. Both renders get the same gains, so they differ in `mode` alone.
                core.dsp.modeGains = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
                return core.Run(input);
            };
            EXPECT_EQ(render(3), render(0)) << "curve " << curve << ", algorithm " << algorithm;
        }
}

// Resonance 1 and a drive gain of 10 would feed back and enlarge any constant that a curve, a
// makeup or a mode's mix added, so silence has to stay exactly zero. Each combination gets a fresh
// core, free of memories from the one before.
TEST(XpanderFilterTest, ZeroInGivesZeroOutForEveryModeCurveAndAlgorithm)
{
    for (std::int32_t mode = 0; mode < vyr::kXpanderModeCount; ++mode)
        for (const std::int32_t curve : {0, 1, 2})
            for (const std::int32_t algorithm : {0, 1})
            {
                Core core(44100.0f);
                core.dsp.mode = mode;
                core.dsp.distortionType = curve;
                core.dsp.algorithm = algorithm;
                core.dsp.resonance = 1.0f;
                core.dsp.driveGain = core.dsp.driveTarget = 10.0f;
                core.dsp.coefficientsChanged = true;
                for (const float sample : core.Run(std::vector<float>(256, 0.0f)))
                    ASSERT_EQ(sample, 0.0f)
                        << "mode " << mode << ", curve " << curve << ", algorithm " << algorithm;
            }
}

// `stepped` changes its drive gain between two runs; `reference` keeps its gain and has the same
// change applied by hand to its input and output. Sample 0 still has the old gain; from sample 1
// on the input is halved and the output doubled, which is why both loops begin at 1. At 96 kHz
// with oversampling 0 the core runs at the host rate, so no resampler smears the step.
TEST(XpanderFilterTest, ADriveStepTakesEffectFromTheBlocksSecondSample)
{
    // Hard curve under the clip level: the core is linear, so a drive step shows as the gain ramp the input
    // sees and the makeup ramp the output sees.
    const std::vector<float> input = vyr::test::effects::Noise(128, 3, 0.05f);
    Core stepped(96000.0f);
    stepped.dsp.distortionType = 1;
    stepped.dsp.algorithm = 1;
    stepped.dsp.oversampling = 0;
    stepped.dsp.coefficientsChanged = true;
    stepped.Run(input);
    const float gain = std::pow(10.0f, 6.0f / 20.0f);
    stepped.dsp.driveGain = stepped.dsp.driveTarget = 0.5f; // makeup 2, so the step shows in the output
    const std::vector<float> out = stepped.Run(input);

    Core reference(96000.0f);
    reference.dsp.distortionType = 1;
    reference.dsp.algorithm = 1;
    reference.dsp.oversampling = 0;
    reference.dsp.coefficientsChanged = true;
    reference.Run(input);
    std::vector<float> driven = input;
    for (std::size_t i = 1; i < driven.size(); ++i)
        driven[i] *= 0.5f;
    std::vector<float> expected = reference.Run(driven);
    for (std::size_t i = 1; i < expected.size(); ++i)
        expected[i] *= 2.0f;
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << "sample " << i;
    EXPECT_EQ(stepped.dsp.currentDrive, 0.5f);
    EXPECT_NEAR(gain, 1.9953f, 1e-4f);
}

// Each of the first four memories is paired with the one five places on, and its distance from
// that partner is scaled by new coefficient / old coefficient. For a memory of 0.5, a partner of
// 0.2 and a ratio of 3 the result is 0.2 + 3 * 0.3 = 1.1. Entries 4 to 8 stay as they were.
TEST(XpanderFilterTest, AlgorithmOneRescalesItsMemoriesWhenTheCutoffMoves)
{
    Core core(48000.0f);
    core.dsp.coefficientsChanged = true;
    core.Run(vyr::test::effects::Noise(200, 5, 0.5f));
    // A copy, because the update rewrites the record in place and the old values are needed
    // afterwards.
    const XpanderFilterDsp::ChannelState before = core.dsp.Record(0);
    const float pOld = core.dsp.cutoffCoefficient;
    core.dsp.cutoff = 3000.0f;
    core.dsp.coefficientsChanged = true;
    core.dsp.UpdateCoefficients();
    const float ratio = core.dsp.cutoffCoefficient / pOld;
    const XpanderFilterDsp::ChannelState& after = core.dsp.Record(0);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(after[i], before[i + 5] + ratio * (before[i] - before[i + 5])) << "stage " << i;
    for (std::size_t i = 4; i < 9; ++i)
        EXPECT_EQ(after[i], before[i]);

    // "II" keeps its memories as they are.
    core.dsp.algorithm = 1;
    core.dsp.coefficientsChanged = true;
    // Lets "II" fill the memories before the snapshot, so the comparison shows the effect of the
    // cutoff move and not of the switch.
    core.Run(vyr::test::effects::Noise(200, 6, 0.5f));
    const XpanderFilterDsp::ChannelState held = core.dsp.Record(0);
    core.dsp.cutoff = 500.0f;
    core.dsp.coefficientsChanged = true;
    core.dsp.UpdateCoefficients();
    EXPECT_EQ(core.dsp.Record(0), held);
}

TEST(XpanderFilterTest, MeasuredResponses)
{
    for (const std::int32_t algorithm : {0, 1})
    {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        // LP4: unity (after the soft curve's makeup, small signals) far below, four poles above.
        const Settings lp{.algorithm = algorithm, .freq = 1000.0f};
        // The fractions cancel to 1, which leaves the soft makeup for gain 1: 20 * log10(1.2857) =
        // 2.18 dB. At 50 Hz, four poles at 1 kHz take off only about 0.04 dB, well inside the 0.3
        // allowed.
        EXPECT_NEAR(GainDb(lp, 50.0f),
                    20.0 * std::log10(1.2857143 * 27.0 / 27.0 * (27.0 / 36.0) * (36.0 / 27.0)), 0.3);
        // One octave well above the cutoff: four poles at about 6 dB each give 24 dB, and the
        // difference of two gains removes the makeup.
        EXPECT_NEAR(GainDb(lp, 8000.0f) - GainDb(lp, 4000.0f), -24.0, 2.0);
        // HP4 at 1 kHz: the band below 250 Hz at least 40 dB under the band above 4 kHz.
        const Settings hp{.mode = 7, .algorithm = algorithm, .freq = 1000.0f};
        EXPECT_LT(GainDb(hp, 200.0f), GainDb(hp, 5000.0f) - 40.0);
        // BP2 peaks near its cutoff.
        const Settings bp{.mode = 8, .algorithm = algorithm, .freq = 1000.0f};
        EXPECT_GT(GainDb(bp, 1000.0f), GainDb(bp, 100.0f) + 12.0);
        EXPECT_GT(GainDb(bp, 1000.0f), GainDb(bp, 10000.0f) + 12.0);
    }
}

/** A sine's amplitude through the filter per voice in a keygroup, playing `key`. */
double VoiceAmplitude(const Settings& s, int key, float hertz)
{
    using vyr::test::effects::EffectRig;
    EffectRig rig(vyr::test::effects::Placement::PerVoice, kRate);
    rig.Insert(MakeFilter(s));
    rig.SetSignal(key, Sine(hertz, 3 * kWindow, 0.01f));
    // Measures the second of three windows, so neither the note's start nor the end of the signal
    // falls in it.
    return Amplitude(rig.Render(3 * kWindow, 128, {vyr::test::effects::NoteOnAt(0, key)})[0], hertz, kWindow);
}

// Key 72 is an octave above 60, so full tracking moves 1 kHz to 2 kHz and has to match an
// untracked 2 kHz filter. For the 2 kHz tone, four equal poles pass about 0.25 at their cutoff and
// 0.04 an octave above it, a ratio of 0.16 against the 0.5 allowed.
TEST(XpanderFilterTest, KeyTrackingFollowsTheVoicesNote)
{
    const double tracked = VoiceAmplitude({.tracking = 1.0f}, 72, 2000.0f);
    const double doubled = VoiceAmplitude({.freq = 2000.0f}, 60, 2000.0f);
    const double kept = VoiceAmplitude({}, 72, 2000.0f);
    EXPECT_NEAR(tracked / doubled, 1.0, 0.02) << "key 72 with full tracking is the 2 kHz filter";
    EXPECT_LT(kept, 0.5 * tracked) << "without tracking key 72 keeps the 1 kHz cutoff";
}

// Each setting differs from what MakeFilter or a new element would give, so a value the clone
// failed to carry shows up.
TEST(XpanderFilterTest, ANewVoicesStateCarriesTheValuesWithFreshMemories)
{
    auto filter = MakeFilter({.mode = 9,
                              .curve = 2,
                              .algorithm = 1,
                              .oversampling = 0,
                              .freq = 2500.0f,
                              .q = 0.7f,
                              .tracking = 0.5f,
                              .drive = 6.0f});
    filter->SetParameter(XpanderFilter::GetFatId(), 0.3f);
    vyr::MemoryPool pool(16 * 1024);
    // The clone lives in `pool`, so it is given back through MemoryPool::Destroy, while the pool
    // is still in scope, and not through delete.
    auto* clone = static_cast<XpanderFilterState*>(filter->GetPrototypeState()->Clone(pool));
    ASSERT_NE(clone, nullptr);
    const XpanderFilterDsp& core = clone->core;
    EXPECT_EQ(core.mode, 9);
    EXPECT_EQ(core.distortionType, 2);
    EXPECT_EQ(core.algorithm, 1);
    EXPECT_EQ(core.oversampling, 0);
    EXPECT_EQ(core.cutoff, 2500.0f);
    EXPECT_EQ(core.resonance, 0.7f);
    EXPECT_EQ(core.keyTracking, 0.5f);
    EXPECT_EQ(core.fat, 0.3f);
    EXPECT_NEAR(core.driveTarget, 1.9953f, 1e-4f);
    EXPECT_EQ(core.driveTarget, core.driveGain);
    EXPECT_EQ(core.currentDrive, 1.0f) << "a voice's first sample is driven with gain 1";
    // Zero together with the raised flag below means that no coefficient has been worked out yet;
    // the values carried over are its inputs.
    EXPECT_EQ(core.cutoffCoefficient, 0.0f);
    EXPECT_TRUE(core.coefficientsChanged);
    EXPECT_EQ(core.ChannelCount(), 0u) << "records come with the voice's Prepare";
    vyr::MemoryPool::Destroy(clone);
}

// Six rows, two algorithms and three rates give 36 runs. The rows leave the mode table on both
// sides, use NaN and infinity, and go far beyond normal settings. They are written straight into
// the core, past any limit the element's parameters might apply. The check is for finite samples,
// not for their level.
TEST(XpanderFilterTest, BadValuesNeverBreakTheFilter)
{
    const std::vector<float> input = vyr::test::effects::Noise(2048, 9, 0.9f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::int32_t mode;
        float freq;
        float q;
        float tracking;
        float drive;
        float fat;
    };
    const Case cases[] = {{99, 1000.0f, 0.5f, 0.0f, 0.0f, 1.0f},   {-4, 1000.0f, 0.5f, 0.0f, 0.0f, 1.0f},
                          {3, nan, nan, nan, 0.0f, nan},           {7, -50.0f, 5.0f, -3.0f, 400.0f, 9.0f},
                          {11, inf, -2.0f, 40.0f, -400.0f, -1.0f}, {3, 1e9f, 1.0f, 1.0f, inf, 1.0f}};
    for (const Case& c : cases)
        for (const std::int32_t algorithm : {0, 1})
            for (const float rate : {32000.0f, 48000.0f, 192000.0f})
            {
                Core core(rate, 1);
                core.dsp.mode = c.mode;
                core.dsp.cutoff = c.freq;
                core.dsp.resonance = c.q;
                core.dsp.keyTracking = c.tracking;
                // Decibels to gain: 400 dB gives 1e20 and -400 dB gives 1e-20, both finite floats,
                // while infinity stays infinite and has to be handled by the core.
                core.dsp.driveGain = core.dsp.driveTarget = std::pow(10.0f, 0.05f * c.drive);
                core.dsp.fat = c.fat;
                core.dsp.algorithm = algorithm;
                core.dsp.coefficientsChanged = true;
                for (const float sample : core.Run(input))
                    ASSERT_TRUE(std::isfinite(sample)) << "mode " << c.mode << ", freq " << c.freq
                                                       << ", rate " << rate << ", algorithm " << algorithm;
            }
    // A distortion type outside 0..2 leaves the sound as it is.
    Core passing(48000.0f);
    passing.dsp.distortionType = 5;
    passing.dsp.coefficientsChanged = true;
    EXPECT_EQ(passing.Run(input), input);
}
} // namespace xpander_filter_test
