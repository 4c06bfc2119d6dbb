// FM voices heard at the instrument's output (engine, part, program, layer, keygroup, FM oscillator): the
// fundamental of the played note, ratios, fine ratios, snapping and fixed frequencies, the sidebands a
// modulator puts where its ratio says, operator D's feedback, envelopes on single operators, the older
// format's octave, a saved oscillator that sounds the same once loaded, and voices that never allocate.
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/FmOscillator.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
using vyr::FmOscillator;
using vyr::String;
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::kSampleRate;

/** A new FM oscillator, made after the process's types are registered in their fixed order. */
std::shared_ptr<FmOscillator> MakeFm()
{
    // Parameter ids follow registration order, so the whole set is registered before the first FM
    // oscillator can ask for its own.
    vyr::test::instrument::RegisterInstrumentTypes();
    return std::make_shared<FmOscillator>(String("FM"));
}

/** An instrument whose keygroup plays one FM oscillator. */
struct FmRig
{
    FmRig() : FmRig(MakeFm()) {}
    // The raw pointer is taken in the initializer, before the body moves the shared one into the
    // keygroup. From then on `fm` is only borrowed, and stays valid while the keygroup keeps the
    // oscillator. A test that loads its element first passes it in here.
    explicit FmRig(std::shared_ptr<FmOscillator> made) : fm(made.get())
    {
        instrument.keygroup->AddOscillator(std::move(made));
    }

    const FmOscillator::ParameterIds& Ids() const { return FmOscillator::GetParameterIds(); }

    /** Only the listed operators (0 to 3) keep level 1; the others are silenced. */
    void OnlyAudible(std::initializer_list<int> operators)
    {
        // All four are zeroed before the listed ones are raised, so the result does not depend on
        // earlier levels. It also wipes any level set before it: a test that wants a modulator at
        // 1.5 sets that after this call.
        for (std::size_t i = 0; i < 4; ++i)
            fm->SetParameter(Ids().level[i], 0.0f);
        for (int i : operators)
            fm->SetParameter(Ids().level[static_cast<std::size_t>(i)], 1.0f);
    }

    /** Plays `key` for `seconds`; answers where the note's sound starts in `instrument.out`. */
    std::size_t Play(int key, double seconds)
    {
        // Read before the note's block is rendered, so the index points at the first sample of
        // that block, also when the instrument has already played something.
        const std::size_t start = instrument.Rendered();
        instrument.Block({KeyDown(key)});
        instrument.Run(seconds);
        return start;
    }

    Instrument instrument;
    FmOscillator* fm;
};

double FmToneAmplitude(const std::vector<float>& out, std::size_t from, std::size_t length, double hertz)
{
    return vyr::test::ToneAmplitude(out, from, length, hertz, kSampleRate);
}

// Samples skipped after the note's start, so that the onset is left out of the measurement. At 48
// kHz this is 100 ms, and with the 400 ms window below it ends at sample 24000, inside the 28800
// that a 0.6 s note renders.
constexpr std::size_t kFmSettle = 4800;
// At 48 kHz the window holds a whole number of cycles of each tone measured in it: 176 at 440 Hz,
// 352 at 880, 528 at 1320 and 704 at 1760. Neighbouring partials therefore do not leak into one
// another's amplitude; another length could break the 1e-3 limits below.
constexpr std::size_t kFmWindow = 19200;

TEST(FmOscillatorRender, NoteSixtyNineWithOnlyOperatorAMeasures440Hz)
{
    // Operator A reaches the output in all three: with B modulating it in 0, beside C in 7, beside
    // the other three in 10. With the others silent, each must give the same plain sine.
    for (std::int32_t topology : {0, 7, 10})
    {
        FmRig rig;
        rig.fm->SetParameter(rig.Ids().topology, topology);
        rig.OnlyAudible({0});
        const std::size_t start = rig.Play(69, 0.6);
        const auto hertz =
            vyr::test::instrument::MeasureFrequency(rig.instrument.out, start + kFmSettle, kFmWindow);
        // An assertion, because the optional is dereferenced on the next line.
        ASSERT_TRUE(hertz.has_value()) << topology;
        EXPECT_NEAR(*hertz, 440.0, 0.05) << topology;
    }
}

TEST(FmOscillatorRender, OperatorFrequenciesFollowRatioFineSnapAndFixedSettings)
{
    struct Case
    {
        const char* what;
        int key;
        float ratio;
        float fine;
        bool snap;
        bool fixed;
        float freq;
        std::int32_t multiplier;
        double hertz;
    };
    // Key 57 is 220 Hz and 69 is 440. Fine is in cents, so 1200 doubles the frequency. Snapping
    // rounds the ratio: 2.5 becomes 3 and 3 x 220 = 660, and 3.49 also becomes 3. A fixed operator
    // plays freq x 10^multiplier, as in 0.35 x 10^3 = 350 Hz or 0.3 x 10^2 = 30 Hz; the first
    // fixed case sets key, ratio, fine and snap to values that would show if any still counted.
    const Case cases[] = {
        {"ratio 1", 57, 1.0f, 0.0f, false, false, 0.1f, 3, 220.0},
        {"ratio 2", 69, 2.0f, 0.0f, false, false, 0.1f, 3, 880.0},
        {"fine +1200", 69, 1.0f, 1200.0f, false, false, 0.1f, 3, 880.0},
        {"fine -1200", 69, 1.0f, -1200.0f, false, false, 0.1f, 3, 220.0},
        {"snap 2.5", 57, 2.5f, 0.0f, true, false, 0.1f, 3, 660.0},
        {"snap 3.49", 57, 3.49f, 0.0f, true, false, 0.1f, 3, 660.0},
        {"unsnapped 1.5", 57, 1.5f, 0.0f, false, false, 0.1f, 3, 330.0},
        {"fixed 100 Hz", 50, 5.0f, 700.0f, true, true, 0.1f, 3, 100.0},
        {"fixed 100 Hz, other key", 81, 1.0f, 0.0f, false, true, 0.1f, 3, 100.0},
        {"fixed 350 Hz", 60, 1.0f, 0.0f, false, true, 0.35f, 3, 350.0},
        {"fixed 30 Hz", 60, 1.0f, 0.0f, false, true, 0.3f, 2, 30.0},
    };
    for (const Case& c : cases)
    {
        FmRig rig;
        // Topology 10 sends each operator straight to the output, so B can be heard alone at its
        // own frequency.
        rig.fm->SetParameter(rig.Ids().topology, std::int32_t{10});
        rig.OnlyAudible({1});
        rig.fm->SetParameter(rig.Ids().ratio[1], c.ratio);
        rig.fm->SetParameter(rig.Ids().ratioFine[1], c.fine);
        rig.fm->SetParameter(rig.Ids().snapRatio[1], c.snap);
        rig.fm->SetParameter(rig.Ids().fixedFreq[1], c.fixed);
        rig.fm->SetParameter(rig.Ids().freq[1], c.freq);
        rig.fm->SetParameter(rig.Ids().freqMultiplier[1], c.multiplier);
        const std::size_t start = rig.Play(c.key, 0.6);
        const auto hertz =
            vyr::test::instrument::MeasureFrequency(rig.instrument.out, start + kFmSettle, kFmWindow);
        ASSERT_TRUE(hertz.has_value()) << c.what;
        // The tolerance is relative, about a third of a cent, so 30 Hz is held as tightly in pitch
        // as 880 Hz.
        EXPECT_NEAR(*hertz, c.hertz, c.hertz * 2e-4) << c.what;
    }
}

TEST(FmOscillatorRender, AModulatorsRatioMovesTheSidebands)
{
    // Topology 0 with C and D silent: B alone modulates A. Sidebands sit at 440 +/- k x (ratio x 440) Hz.
    auto sidebands = [](float ratioB, float levelB)
    {
        FmRig rig;
        rig.fm->SetParameter(rig.Ids().topology, std::int32_t{0});
        rig.OnlyAudible({0});
        // Set after OnlyAudible, which has just zeroed B. The level acts as the modulation index,
        // in radians, of the Bessel formula below.
        rig.fm->SetParameter(rig.Ids().level[1], levelB);
        rig.fm->SetParameter(rig.Ids().ratio[1], ratioB);
        const std::size_t start = rig.Play(69, 0.6);
        const auto& out = rig.instrument.out;
        // The carrier, then the third and the fourth multiple of 440 Hz. Ratio 2 yields odd
        // multiples only and so leaves 1760 empty; ratio 3 puts its first upper sideband at 1760
        // and leaves 1320 empty.
        return std::vector<double>{FmToneAmplitude(out, start + kFmSettle, kFmWindow, 440.0),
                                   FmToneAmplitude(out, start + kFmSettle, kFmWindow, 1320.0),
                                   FmToneAmplitude(out, start + kFmSettle, kFmWindow, 1760.0)};
    };
    const std::vector<double> plain = sidebands(2.0f, 0.0f);
    const std::vector<double> ratioTwo = sidebands(2.0f, 1.5f);
    const std::vector<double> ratioThree = sidebands(3.0f, 1.5f);

    // A silent modulator leaves a pure sine.
    EXPECT_GT(plain[0], 0.1);
    EXPECT_LT(plain[1], plain[0] * 1e-3);
    EXPECT_LT(plain[2], plain[0] * 1e-3);
    // sin(wt + b sin(rwt)) = sum of J_k(b) sin((1 + kr)wt): for ratio 2 the lower sidebands fold onto the
    // upper ones (k = -1 onto the carrier, k = -2 onto 1320 Hz with the opposite sign); for ratio 3 none do.
    const double j0 = std::cyl_bessel_j(0.0, 1.5);
    // The values are about 0.512, 0.558 and 0.232 for orders 0, 1 and 2.
    const double j1 = std::cyl_bessel_j(1.0, 1.5);
    const double j2 = std::cyl_bessel_j(2.0, 1.5);
    // (0.558 - 0.232) / (0.512 + 0.558) is about 0.305. A ratio of amplitudes is compared, so the
    // gain of the layers above the oscillator cancels out.
    EXPECT_NEAR(ratioTwo[1] / ratioTwo[0], (j1 - j2) / (j0 + j1), 0.01);
    EXPECT_LT(ratioTwo[2], ratioTwo[0] * 1e-3);
    // 0.558 / 0.512 is about 1.09: at this index the first sideband is stronger than the carrier,
    // and no folded partial lands on either.
    EXPECT_NEAR(ratioThree[2] / ratioThree[0], j1 / j0, 0.01);
    EXPECT_LT(ratioThree[1], ratioThree[0] * 1e-3);
}

TEST(FmOscillatorRender, FeedbackOnOperatorDAddsHarmonicsAtTheSamePitch)
{
    auto measure = [](float feedback)
    {
        FmRig rig;
        // D is an output of its own here, so its feedback is heard directly and not through
        // another operator's phase.
        rig.fm->SetParameter(rig.Ids().topology, std::int32_t{10});
        rig.OnlyAudible({3});
        rig.fm->SetParameter(rig.Ids().feedback, feedback);
        const std::size_t start = rig.Play(69, 0.6);
        const auto& out = rig.instrument.out;
        const double fundamental = FmToneAmplitude(out, start + kFmSettle, kFmWindow, 440.0);
        const double second = FmToneAmplitude(out, start + kFmSettle, kFmWindow, 880.0);
        const auto hertz = vyr::test::instrument::MeasureFrequency(out, start + kFmSettle, kFmWindow);
        // When no pitch could be measured the 0.0 stands in, and the comparison with 440 Hz fails
        // without an empty optional being read.
        return std::tuple{second / fundamental, hertz.value_or(0.0)};
    };
    const auto [pureHarmonic, pureHertz] = measure(0.0f);
    const auto [fedHarmonic, fedHertz] = measure(1.0f);
    EXPECT_LT(pureHarmonic, 1e-3);
    // Feedback bends the sine towards a sawtooth, which raises the second harmonic but leaves the
    // period alone. The pitch is still checked below, with a wider tolerance than for the pure
    // sine.
    EXPECT_GT(fedHarmonic, 0.2);
    EXPECT_NEAR(pureHertz, 440.0, 0.05);
    EXPECT_NEAR(fedHertz, 440.0, 0.5);
}

TEST(FmOscillatorRender, TopologyTenSumsFourUnscaledSines)
{
    auto peak = [](std::initializer_list<int> audible)
    {
        FmRig rig;
        rig.fm->SetParameter(rig.Ids().topology, std::int32_t{10});
        rig.OnlyAudible(audible);
        const std::size_t start = rig.Play(69, 0.2);
        // The peak skips the first 480 samples, the note's onset.
        return vyr::test::PeakBetween(rig.instrument.out, start + 480, rig.instrument.out.size());
    };
    const float one = peak({0});
    // Guards the division below: near silence would make the ratio meaningless.
    ASSERT_GT(one, 0.05f);
    // The four sines share frequency and phase, so their peaks coincide and add up to four times
    // one. A mix scaled by the number of outputs would give 1 instead.
    EXPECT_NEAR(peak({0, 1, 2, 3}) / one, 4.0f, 0.01f);
}

TEST(FmOscillatorRender, ANewElementSumsAWithC)
{
    // Topology 7 (B into A, D into C, A and C out) with the modulators silent and C an octave up.
    FmRig rig;
    // The topology is left unset on purpose, since the one a new element starts with is under
    // test. Setting it here would make the test pass whatever the default was.
    rig.OnlyAudible({0, 2});
    rig.fm->SetParameter(rig.Ids().ratio[2], 2.0f);
    const std::size_t start = rig.Play(69, 0.6);
    const auto& out = rig.instrument.out;
    const double a = FmToneAmplitude(out, start + kFmSettle, kFmWindow, 440.0);
    const double c = FmToneAmplitude(out, start + kFmSettle, kFmWindow, 880.0);
    EXPECT_GT(a, 0.05);
    // Equal levels must come out equal, so neither output is favoured by the sum.
    EXPECT_NEAR(c / a, 1.0, 0.01);
}

TEST(FmOscillatorRender, VersionZeroDocumentsPlayAnOctaveDown)
{
    tinyxml2::XMLDocument document;
    // The version attribute is absent, which is what marks the older format. LevelA is not given
    // either and keeps a sounding default, while topology 10 and the three zeros leave A alone to
    // be measured.
    document.Parse("<FmOscillator Name=\"Old\" Topology=\"10\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    auto old = MakeFm();
    ASSERT_TRUE(
        old->LoadState(document.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    // The pointer is copied, and the element is already loaded when it joins the keygroup. Key 69
    // would be 440 Hz in the current format; an octave down it is 220.
    FmRig rig(old);
    const std::size_t start = rig.Play(69, 0.6);
    const auto hertz =
        vyr::test::instrument::MeasureFrequency(rig.instrument.out, start + kFmSettle, kFmWindow);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 220.0, 0.05);
}

TEST(FmOscillatorRender, EnvelopesShapeSingleOperators)
{
    vyr::RegisterModulationElementTypes();
    using vyr::DAHDSR;
    auto connect = [](FmRig& rig, std::size_t op, float attack, float decay, float sustain)
    {
        // Puts an envelope on one operator's level. The envelope joins the keygroup before the
        // connection is filed, because "../Op Env" names it as a sibling of the oscillator, one
        // step up the tree.
        std::unique_ptr<DAHDSR> envelope = DAHDSR::CreateDefault(String("Op Env"));
        envelope->SetParameter(DAHDSR::GetParameterIds().attackTime, attack);
        envelope->SetParameter(DAHDSR::GetParameterIds().decayTime, decay);
        envelope->SetParameter(DAHDSR::GetParameterIds().sustainLevel, sustain);
        // The keygroup takes over the raw pointer, so the envelope is fully set up before it is
        // let go.
        rig.instrument.keygroup->AddControlSignalSource(envelope.release());
        vyr::ModulationRequest request;
        request.name = "OpEnvMod";
        request.parameterId = rig.Ids().level[op];
        request.source = "../Op Env";
        rig.fm->AddConnection(request, true);
    };

    // On the output operator: a 200 ms attack fades A in.
    {
        FmRig rig;
        rig.fm->SetParameter(rig.Ids().topology, std::int32_t{0});
        rig.OnlyAudible({0});
        // The attack takes 9600 samples at 48 kHz. The early window covers its first 480, a
        // twentieth of it, and the late one starts at 14400, when the level stands at its sustain
        // of 1.
        connect(rig, 0, 0.2f, 0.0f, 1.0f);
        const std::size_t start = rig.Play(69, 0.5);
        const auto& out = rig.instrument.out;
        const float early = vyr::test::PeakBetween(out, start, start + 480);
        const float late = vyr::test::PeakBetween(out, start + 14400, start + 19200);
        EXPECT_GT(late, 0.05f);
        EXPECT_LT(early, late * 0.2f);
    }
    // On the modulator: B's index decays to nothing within 100 ms, and the sideband with it; A keeps
    // sounding.
    {
        FmRig rig;
        rig.fm->SetParameter(rig.Ids().topology, std::int32_t{0});
        rig.OnlyAudible({0});
        rig.fm->SetParameter(rig.Ids().level[1], 1.5f);
        rig.fm->SetParameter(rig.Ids().ratio[1], 2.0f);
        // Called after B's level is set to 1.5, which the envelope then scales from full at the
        // note's start down to zero.
        connect(rig, 1, 0.0f, 0.1f, 0.0f);
        const std::size_t start = rig.Play(69, 0.8);
        const auto& out = rig.instrument.out;
        // A short window, 50 ms at 48 kHz, so that it lies within the decay while B still
        // modulates. It holds 66 whole cycles of 1320 Hz.
        const double earlySideband = FmToneAmplitude(out, start, 2400, 1320.0);
        const double lateSideband = FmToneAmplitude(out, start + 24000, kFmWindow, 1320.0);
        const double lateCarrier = FmToneAmplitude(out, start + 24000, kFmWindow, 440.0);
        EXPECT_GT(earlySideband, 0.05);
        // Shows that A still sounds, so the missing sideband is not just a voice that has ended.
        EXPECT_GT(lateCarrier, 0.1);
        EXPECT_LT(lateSideband, lateCarrier * 1e-3);
    }
}

TEST(FmOscillatorRender, ASavedOscillatorSoundsTheSameOnceLoaded)
{
    FmRig first;
    const auto& ids = first.Ids();
    // The settings are spread over different operators and kinds, so a value lost, or loaded into
    // a neighbouring operator, changes the sound. The fixed D plays 0.21 x 10^3 = 210 Hz, its
    // multiplier being left at the default of 3.
    first.fm->SetParameter(ids.topology, std::int32_t{3});
    first.fm->SetParameter(ids.ratio[1], 3.0f);
    first.fm->SetParameter(ids.level[1], 2.0f);
    first.fm->SetParameter(ids.ratioFine[2], 7.0f);
    first.fm->SetParameter(ids.level[2], 0.7f);
    first.fm->SetParameter(ids.fixedFreq[3], true);
    first.fm->SetParameter(ids.freq[3], 0.21f);
    first.fm->SetParameter(ids.feedback, 0.5f);
    first.fm->SetParameter(ids.phase[0], 0.25f);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("Root");
    document.InsertEndChild(root);
    vyr::ElementIOContext io;
    first.fm->SaveState(root, io);
    auto loaded = MakeFm();
    ASSERT_TRUE(loaded->LoadState(root->FirstChildElement(), vyr::ElementLoadContext(),
                                  vyr::DocumentFormat::current));
    FmRig second(loaded);

    const std::size_t a = first.Play(62, 0.3);
    const std::size_t b = second.Play(62, 0.3);
    // Equal lengths keep the index into the second output within bounds in the loop below.
    ASSERT_EQ(first.instrument.out.size() - a, second.instrument.out.size() - b);
    // Two silent outputs would also be equal, so the first must be heard.
    EXPECT_GT(vyr::test::PeakBetween(first.instrument.out, a, first.instrument.out.size()), 0.05f);
    for (std::size_t n = 0; n < first.instrument.out.size() - a; ++n)
        ASSERT_EQ(first.instrument.out[a + n], second.instrument.out[b + n]) << n;
}

TEST(FmOscillatorRender, VoicesRenderWithoutAllocating)
{
    FmRig rig;
    rig.fm->SetParameter(rig.Ids().topology, std::int32_t{0});
    rig.fm->SetParameter(rig.Ids().feedback, 0.7f);
    // Chords, a release and a further note are played before the check, so that buffers and voices
    // set up on first use are not counted against the render.
    rig.instrument.Block({KeyDown(60), KeyDown(64), KeyDown(67)});
    rig.instrument.Run(0.1);
    rig.instrument.Block({KeyUp(64), KeyDown(72)});
    rig.instrument.Run(0.1);
    // The output vector grows with each block, and its growth would count as an allocation. There
    // is room for 32 blocks of 256 samples, and 22 follow.
    rig.instrument.out.reserve(rig.instrument.out.size() + 32 * 256);
    // The event lists are made before the check: only the render is under it.
    const std::vector<vyr::Event> noteOn{KeyDown(76)};
    const std::vector<vyr::Event> noteOff{KeyUp(60)};
    const std::vector<vyr::Event> none;
    {
        // The scope closes before the expectation below, so only the three kinds of block are
        // counted: one starting a voice, twenty running on, one releasing a voice.
        vyr::test::ScopedAllocationCheck check;
        rig.instrument.Block(noteOn);
        for (int b = 0; b < 20; ++b)
            rig.instrument.Block(none);
        rig.instrument.Block(noteOff);
    }
    // Keys 67, 72 and 76 are still held, so the last block must sound. Otherwise the check could
    // have passed over voices that rendered nothing.
    EXPECT_GT(vyr::test::PeakBetween(rig.instrument.out, rig.instrument.out.size() - 256,
                                     rig.instrument.out.size()),
              0.05f);
}
} // namespace
