// The four classic reverbs and their records: buffer lengths at two rates, the state after preparation,
// synced and held lengths (a pre-delay carried beyond its line, a tempo of 0), the gate, the channel table,
// reset against the pre-delay lines, tails, legacy attributes, tempo sync through both states, generic ids.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Reverbs/ClassicReverb.h"
#include "Vyr/Effects/Reverbs/StereoAllpass.h"
#include "Vyr/Effects/Reverbs/StereoComb.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::ReverbState;
using vyr::test::effects::EffectHarness;
using Classic = vyr::ClassicReverbParameters;

// Registers the element types before asking the factory, because Create finds the reverb by its
// type name. Most tests here build a reverb through this function, some of them several, so
// registering again has to leave the factory usable.
std::shared_ptr<vyr::Element> MakeClassicReverb(const char* type)
{
    vyr::RegisterEffectElementTypes();
    return vyr::ElementFactory::Instance().Create(vyr::String(type));
}

// Gives silence with a single sample of the given level at index at, which must lie below length
// because the write is not checked.
std::vector<float> ClassicImpulse(std::size_t length, std::size_t at = 0, float level = 1.0f)
{
    std::vector<float> x(length, 0.0f);
    x[at] = level;
    return x;
}

// Takes the largest absolute value in the half-open range from..to. The default end is cut down to
// the vector's size, and an empty range, such as a from beyond the end, gives 0.
float ClassicPeak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

TEST(StereoRecords, DampingMuteAndPlainDelays)
{
    vyr::StereoComb comb;
    comb.SetDamp(0.2f);
    EXPECT_FLOAT_EQ(comb.damp1, 0.2f);
    EXPECT_FLOAT_EQ(comb.damp2, 0.8f);
    std::vector<float> left(3, 7.0f);
    std::vector<float> right(5, 7.0f);
    // The left length is 0 although the pointer leads to three samples, so the 7s that survive
    // Mute show that the length decides what is cleared, not the pointer.
    comb.SetBuffers(left.data(), right.data(), 0, 5);
    comb.Mute();
    EXPECT_EQ(left, std::vector<float>(3, 7.0f)) << "a length of 0 is skipped";
    EXPECT_EQ(right, std::vector<float>(5, 0.0f));

    // Feedback 0: each line is a plain delay of its own length; undamped, the store follows the output.
    comb.SetBuffers(left.data(), right.data(), 3, 5);
    // The left line still holds the 7s that the zero length protected above. Without this second
    // Mute they would come out in the first three steps and spoil the delay check.
    comb.Mute();
    comb.Init();
    comb.SetFeedback(0.0f);
    comb.SetDamp(0.0f);
    std::vector<float> outLeft;
    std::vector<float> outRight;
    // The impulse goes in at step 0 and comes out at step 3 on the left and step 5 on the right,
    // one step per sample of line. Twelve steps also cover the left line's later passes at 6 and
    // 9, where any feedback would show.
    for (int n = 0; n < 12; ++n)
    {
        float l = 0.0f;
        float r = 0.0f;
        comb.Step(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, l, r);
        outLeft.push_back(l);
        outRight.push_back(r);
        EXPECT_FLOAT_EQ(comb.storeLeft, l);
    }
    EXPECT_FLOAT_EQ(outLeft[3], 1.0f);
    EXPECT_FLOAT_EQ(outRight[5], 1.0f);
    EXPECT_FLOAT_EQ(ClassicPeak(outLeft, 4), 0.0f) << "no feedback";

    // Damping 1: the store never changes, the line feeds back only what it held.
    comb.SetDamp(1.0f);
    // The line is silent by now, so a store that still followed the output would fall to 0.
    // Starting from 0.5 makes that visible, which a start from 0 could not.
    comb.storeLeft = 0.5f;
    float l = 0.0f;
    float r = 0.0f;
    comb.SetFeedback(0.5f);
    comb.Step(0.0f, 0.0f, l, r);
    EXPECT_FLOAT_EQ(comb.storeLeft, 0.5f);

    vyr::StereoAllpass allpass;
    std::vector<float> a(4, 0.0f);
    std::vector<float> b(2, 0.0f);
    // The two sides get different lengths, 4 and 2, and only the left is collected. Its output is
    // 0 - 1 = -1 at step 0, while the line is still empty, and 1 - 0 = 1 at step 4, when the
    // impulse leaves the line.
    allpass.SetBuffers(a.data(), b.data(), 4, 2);
    allpass.Init();
    allpass.SetFeedback(0.0f);
    std::vector<float> outs;
    for (int n = 0; n < 6; ++n)
    {
        // Step works in place: x and y go in as the two inputs and come back as the two outputs,
        // so both have to be set afresh for each sample.
        float x = n == 0 ? 1.0f : 0.0f;
        float y = x;
        allpass.Step(x, y);
        outs.push_back(x);
    }
    EXPECT_EQ(outs, (std::vector<float>{-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})) << "delayed minus the input";
}

TEST(ClassicReverbState, TheNetworkRunsSampleForSampleAsTheRecordsStep)
{
    // The state's network, in calls of uneven lengths across many line wraps, against its records' Step run
    // one sample at a time on copies of the same lines: the same values, bit for bit.
    auto reverb = MakeClassicReverb("PlainReverb");
    EffectHarness harness(reverb);
    ReverbState& state = harness.LiveState<ReverbState>();
    // Damping and decay are set before the records are copied, because the copies take over the
    // coefficients that the state holds at that moment. A later change would reach only the state,
    // and the two runs would part.
    state.SetHighDamp(0.7f);
    state.SetDecayTime(6.0f);
    std::array<vyr::StereoComb, ReverbState::kCombs> combs = state.combs;
    std::array<vyr::StereoAllpass, ReverbState::kAllpasses> allpasses = state.allpasses;
    std::vector<std::vector<float>> lines;
    // Copying a record copies its buffer pointers, not the samples. This gives the copy lines of
    // its own with the same contents and turns its pointers to them; otherwise RunNetwork and the
    // Step loop below would write into the same memory.
    auto copyLines = [&lines](auto& record)
    {
        lines.emplace_back(record.bufferLeft, record.bufferLeft + record.lengthLeft);
        record.bufferLeft = lines.back().data();
        lines.emplace_back(record.bufferRight, record.bufferRight + record.lengthRight);
        record.bufferRight = lines.back().data();
    };
    // Each record adds two lines, and room for all of them is made first, so the outer vector
    // never has to grow while records already point into its elements.
    lines.reserve(ReverbState::kBuffers);
    for (auto& comb : combs)
        copyLines(comb);
    for (auto& allpass : allpasses)
        copyLines(allpass);
    const std::vector<float> u = vyr::test::effects::Noise(12000, 3, 0.5f);
    std::vector<float> left(u.size());
    std::vector<float> right(u.size());
    std::size_t at = 0;
    for (std::size_t call = 0; at < u.size(); ++call)
    {
        // The call lengths repeat as 1, 37, 256, 129, which is 423 samples per round. 12000
        // samples take 28 rounds (11844), then calls of 1 and 37, and a last one cut from 256 to
        // the 118 samples left.
        const std::size_t n = std::min<std::size_t>(u.size() - at, std::array<std::size_t, 4>{1, 37, 256, 129}[call % 4]);
        state.RunNetwork(u.data() + at, left.data() + at, right.data() + at, static_cast<std::uint32_t>(n));
        at += n;
    }
    // The reference runs only after the state has finished, from the copied lines. The combs run
    // in parallel on the same mono input and are summed, then the allpasses run in series on that
    // sum. Float addition depends on its order, so the combs must be added in array order for the
    // results to match bit for bit.
    for (std::size_t i = 0; i < u.size(); ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        for (auto& comb : combs)
        {
            float ol = 0.0f;
            float orr = 0.0f;
            comb.Step(u[i], u[i], ol, orr);
            l += ol;
            r += orr;
        }
        for (auto& allpass : allpasses)
            allpass.Step(l, r);
        // The comparison is exact on purpose and stops at the first differing sample, since
        // feedback would carry one difference into the samples after it.
        ASSERT_EQ(left[i], l) << i;
        ASSERT_EQ(right[i], r) << i;
    }
    // Two silent networks would agree as well, so the second half of the output must hold a real
    // signal.
    EXPECT_GT(ClassicPeak(left, 6000), 0.01f) << "the network rings";
}

TEST(ClassicReverbState, BufferLengthsAtTwoRates)
{
    // The entries are left and right lengths in turn. At 44.1 kHz the two sides of a pair differ
    // by 22 to 24 samples, and the longer side alternates from pair to pair, which is what makes
    // the wet sides differ. The 48 kHz row cannot be had by scaling these integers: 463 x 48 /
    // 44.1 is 503.9, yet the table holds 505.
    const std::vector<std::int32_t> at44 = {1116, 1139, 1211, 1188, 1277, 1300, 1379, 1356, 1422, 1445, 1514, 1491,
                                            1557, 1579, 1640, 1616, 556,  579,  463,  441,  341,  364,  248,  225};
    const std::vector<std::int32_t> at48 = {1214, 1239, 1318, 1293, 1389, 1414, 1500, 1475, 1547, 1572, 1647, 1622,
                                            1694, 1719, 1785, 1759, 605,  630,  505,  480,  371,  396,  269,  244};
    for (std::size_t i = 0; i < ReverbState::kBuffers; ++i)
    {
        EXPECT_EQ(ReverbState::BufferLength(i, 44100.0f), at44[i]) << "buffer " << i;
        EXPECT_EQ(ReverbState::BufferLength(i, 48000.0f), at48[i]) << "buffer " << i;
    }
    // Two seconds of samples: 2 x 44100 = 88200.
    EXPECT_EQ(ReverbState::LineLength(44100.0f), 88200u);
    std::size_t buffers = 0;
    for (std::int32_t n : at48)
        buffers += static_cast<std::size_t>(n);
    // The 48 kHz lengths add up to 27687 floats, which is all the plain type needs. The gated type
    // adds two pre-delay lines of two seconds, 2 x 96000, and so needs 219687.
    EXPECT_EQ(ReverbState::MemoryFloats(vyr::ReverbType::Plain, 48000.0f), buffers) << "no pre-delay lines";
    EXPECT_EQ(ReverbState::MemoryFloats(vyr::ReverbType::Gated, 48000.0f), buffers + 2 * 96000);
}

TEST(ClassicReverbState, DefaultsAfterPrepareAndTheHeldLengths)
{
    EffectHarness harness(MakeClassicReverb("GateReverb"), vyr::ChannelLayout::Stereo, 44100.0f);
    auto& state = harness.LiveState<ReverbState>();
    // The defaults are 0.05 s of pre-delay and 0.4 s of gate, so at 44.1 kHz they become 0.05 x
    // 44100 = 2205 and 0.4 x 44100 = 17640 samples.
    EXPECT_FLOAT_EQ(state.preDelayLength, 2205.0f);
    EXPECT_FLOAT_EQ(state.gateLength, 17640.0f);
    // The feedback does not rise linearly with the decay time. The three values checked here fit
    // 0.7 + 0.28 x sqrt(decay / 10): a decay of 2 s gives 0.7 + 0.28 x 0.4472 = 0.8252, and a
    // decay of 0 and of 10 give the ends 0.7 and 0.98.
    EXPECT_NEAR(state.combs[0].feedback, 0.8252f, 1e-4f);
    EXPECT_FLOAT_EQ(state.allpasses[3].feedback, 0.5f);
    EXPECT_FLOAT_EQ(ReverbState::CombFeedback(0.0f), 0.7f) << "the network still rings at 0";
    EXPECT_FLOAT_EQ(ReverbState::CombFeedback(10.0f), 0.98f);

    struct TimingCase
    {
        bool synced;
        float tempo;
        float preDelay;
        float gateTime;
        float wantDelay;
        float wantGate;
    };
    // The pre-delay is held three samples short of the 88200-sample line, so the longest value is
    // 88197.
    const float longest = 88200.0f - 3.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A synced value counts beats: at 120 bpm a beat lasts 0.5 s, so a gate of 0.5 beats is 0.25 s
    // or 11025 samples. At a tempo of 0 a beat is infinitely long, and 0 times infinity is NaN, so
    // that row must end like the NaN row, on the lower limits of 2 samples of pre-delay and 32 of
    // gate, although NaN fails every ordered comparison.
    const TimingCase cases[] = {
        {true, 120.0f, 1.0f, 4.0f, 22050.0f, 44100.0f},   // 1 beat; 4 beats is 2 s, capped at 1 s
        {true, 120.0f, 8.0f, 0.5f, longest, 11025.0f},    // 4 s capped at 2 s, within the line
        {false, 120.0f, 0.01f, 0.0001f, 441.0f, 32.0f},   // the gate's 32-sample minimum
        {false, 120.0f, 5.0f, 3.0f, longest, 44100.0f},   // modulated beyond the ranges
        {false, 120.0f, -1.0f, -1.0f, 2.0f, 32.0f},       // and below them
        {true, 0.0f, 0.0f, 0.0f, 2.0f, 32.0f},            // 0 x infinity: the shortest
        {false, 120.0f, nan, nan, 2.0f, 32.0f},
    };
    for (const TimingCase& c : cases)
    {
        // The values are written straight into the state, past any parameter range, as modulation
        // could leave them. UpdateTiming then has to work out both lengths anew on each pass,
        // since one state serves all rows.
        state.preDelay = c.preDelay;
        state.gateTime = c.gateTime;
        state.UpdateTiming(c.synced, c.tempo, 44100.0f);
        EXPECT_FLOAT_EQ(state.preDelayLength, c.wantDelay) << c.preDelay << (c.synced ? " beats" : " s");
        EXPECT_FLOAT_EQ(state.gateLength, c.wantGate) << c.gateTime << (c.synced ? " beats" : " s");
    }
}

TEST(ClassicReverbState, PreDelayCarriedBeyondItsLineStaysInside)
{
    auto reverb = MakeClassicReverb("DelayedReverb");
    EffectHarness harness(reverb, vyr::ChannelLayout::Stereo, 48000.0f);
    // The line holds two seconds, so 50 s points far behind it, -3 s points ahead of the write
    // position and infinity has no position at all. The harness is kept from one value to the
    // next, so the later runs start with whatever the earlier ones left in the lines.
    for (float value : {50.0f, -3.0f, std::numeric_limits<float>::infinity()})
    {
        harness.LiveState<ReverbState>().preDelay = value;
        const auto out = harness.Run({ClassicImpulse(4096)}, 64);
        EXPECT_TRUE(std::isfinite(ClassicPeak(out[0]))) << value;
    }
}

TEST(ClassicReverb, MixAndTheChannelTable)
{
    struct ChannelCase
    {
        vyr::ChannelLayout layout;
        std::vector<int> wet; // 1 carries wet, 0 dry only, -1 the bus passes unchanged
    };
    const std::vector<ChannelCase> cases = {
        {vyr::ChannelLayout::Mono, {1}},
        {vyr::ChannelLayout::Stereo, {1, 1}},
        {vyr::ChannelLayout::Lrc, {-1, -1, -1}},
        {vyr::ChannelLayout::Quad, {1, 1, 1, 1}},
        {vyr::ChannelLayout::Surround50, {-1, -1, -1, -1, -1}},
        {vyr::ChannelLayout::Surround51, {1, 1, 0, 0, 1, 1}},
        {vyr::ChannelLayout::Surround61, {1, 1, 0, 0, 1, 1, 0}},
        {vyr::ChannelLayout::Surround71, {1, 1, 0, 0, 1, 1, 0, 0}},
        {vyr::ChannelLayout::Surround12, {1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const ChannelCase& c : cases)
    {
        auto reverb = MakeClassicReverb("PlainReverb");
        // At full mix no dry signal is left, so a channel that carries only dry must be silent and
        // anything heard on the others is wet.
        reverb->SetParameter(Classic::MixId(), 1.0f);
        EffectHarness harness(reverb, c.layout, 48000.0f);
        // The one vector feeds every channel of the layout. The shortest comb at 48 kHz is 1214
        // samples long, so no wet sound can come earlier, and 4096 samples leave room for it to
        // appear after sample 1000.
        const std::vector<float> x = ClassicImpulse(4096, 0, 0.5f);
        const auto out = harness.Run({x}, 64);
        for (std::size_t ch = 0; ch < c.wet.size(); ++ch)
        {
            // A layout without wet channels passes the whole bus, even at mix 1. That is why its
            // channels are compared with the input itself and not with silence, as the dry-only
            // ones are.
            if (c.wet[ch] < 0)
                EXPECT_EQ(out[ch], x) << "layout " << static_cast<int>(c.layout) << " passes, channel " << ch;
            else if (c.wet[ch] == 0)
                EXPECT_EQ(ClassicPeak(out[ch]), 0.0f) << "dry only at mix 1, channel " << ch;
            else
                EXPECT_GT(ClassicPeak(out[ch], 1000), 1e-4f) << "wet, channel " << ch;
        }
        // Only the quad layout has four channels. Its back pair carries exactly the same wet
        // signal as its front pair, left with left and right with right.
        if (c.wet.size() == 4)
        {
            EXPECT_EQ(out[0], out[2]);
            EXPECT_EQ(out[1], out[3]);
            EXPECT_NE(out[0], out[1]) << "the sides differ";
        }
    }
    auto dry = MakeClassicReverb("GateReverb");
    dry->SetParameter(Classic::MixId(), 0.0f);
    EffectHarness harness(dry, vyr::ChannelLayout::Stereo, 48000.0f);
    // The impulse sits at sample 3 and at an uneven level, so a shift or a rounding step in the
    // dry path would break the exact comparison.
    const std::vector<float> x = ClassicImpulse(2048, 3, 0.7f);
    EXPECT_EQ(harness.Run({x}, 64)[1], x) << "mix 0 leaves the input as it is";
}

TEST(ClassicReverb, ResetSilencesTheNetworkButNotThePreDelayLines)
{
    for (const char* type : {"PlainReverb", "DelayedReverb", "GateReverb"})
    {
        auto reverb = MakeClassicReverb(type);
        reverb->SetParameter(Classic::MixId(), 1.0f);
        EffectHarness harness(reverb, vyr::ChannelLayout::Stereo, 48000.0f);
        // The run is long enough to fill the plain network, whose shortest comb is 1214 samples,
        // but ends before the default pre-delay of 0.05 s, 2400 samples at 48 kHz, has passed. At
        // the reset the impulse is therefore in the network for the plain type and still in the
        // pre-delay line for the other two.
        harness.Run({ClassicImpulse(1536)}, 64);
        harness.LiveState<ReverbState>().Reset();
        const auto after = harness.Run({std::vector<float>(8192, 0.0f)}, 64);
        if (std::string(type) == "PlainReverb")
            EXPECT_EQ(ClassicPeak(after[0]), 0.0f) << type;
        else
            EXPECT_GT(ClassicPeak(after[0]), 1e-3f) << type << ": the pre-delayed signal still comes";
    }
}

TEST(ClassicReverb, GateReverbListensToTheFirstChannelAndStaysOpenUntilTriggered)
{
    auto gate = MakeClassicReverb("GateReverb");
    gate->SetParameter(Classic::MixId(), 1.0f);
    // 0.01 s is 480 samples at 48 kHz, the point from which the quiet run below is measured. With
    // the shortest comb the first wet sound comes at about 480 + 1214 = 1694, well inside the 4096
    // samples.
    gate->SetParameter(Classic::PreDelayId(), 0.01f);
    EffectHarness harness(gate, vyr::ChannelLayout::Stereo, 48000.0f);
    // Only the second channel gets an impulse. At mix 1 a network fed from both channels would be
    // heard on the left, so exact silence there shows that the first channel alone is used.
    const auto onlyRight = harness.Run({std::vector<float>(4096, 0.0f), ClassicImpulse(4096)}, 64);
    EXPECT_EQ(ClassicPeak(onlyRight[0]), 0.0f) << "the second channel's input is ignored";
    EXPECT_FLOAT_EQ(harness.LiveState<ReverbState>().gateGain, 1.0f);
    const auto quiet = harness.Run({ClassicImpulse(4096, 0, 0.05f), std::vector<float>(4096, 0.0f)}, 64);
    EXPECT_GT(ClassicPeak(quiet[1], 480), 0.0f) << "below the trigger the gate stays open, wet on both sides";
    EXPECT_FLOAT_EQ(harness.LiveState<ReverbState>().gateGain, 1.0f);
}

TEST(ClassicReverb, TailLengthsAndGenericIds)
{
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    struct IdCase
    {
        const char* type;
        std::vector<vyr::ParameterId> ids;
    };
    // The position in each list is the generic index. The same index therefore means different
    // parameters by type: generic 0 is the decay time for the plain type, the cutoff for the
    // filtered one and the pre-delay for the other two.
    const std::vector<IdCase> cases = {
        {"PlainReverb", {Classic::DecayTimeId(), Classic::HighDampId(), Classic::MixId()}},
        {"FilteredReverb", {Classic::CutoffId(), Classic::DecayTimeId(), Classic::HighDampId(), Classic::MixId()}},
        {"DelayedReverb", {Classic::PreDelayId(), Classic::DecayTimeId(), Classic::HighDampId(), Classic::MixId()}},
        {"GateReverb",
         {Classic::PreDelayId(), Classic::DecayTimeId(), Classic::GateTimeId(), Classic::HighDampId(),
          Classic::MixId()}},
    };
    for (const IdCase& c : cases)
    {
        auto reverb = MakeClassicReverb(c.type);
        for (std::uint32_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(reverb->ResolveParameterId(generic.GetId(i)), c.ids[i]) << c.type << " generic " << i;
        // The first generic id beyond the type's list has no parameter to stand for and must come
        // back unchanged.
        const vyr::ParameterId next = generic.GetId(static_cast<std::uint32_t>(c.ids.size()));
        EXPECT_EQ(reverb->ResolveParameterId(next), next) << c.type;
    }
    auto plain = MakeClassicReverb("PlainReverb");
    EffectHarness harness(plain, vyr::ChannelLayout::Stereo, 44100.0f);
    auto& effect = harness.Effect();
    // 132300 samples are 3 s at 44.1 kHz, for the default decay time of 2 s.
    EXPECT_EQ(effect.GetTailLength(harness.Context()), 132300);
    // The decay time is written into the live state without touching the parameter, so the second
    // result shows that the tail is read from that state.
    harness.LiveState<ReverbState>().decayTime = 0.0f;
    EXPECT_EQ(effect.GetTailLength(harness.Context()), 0);
}

TEST(ClassicReverb, OlderDocumentsReadTheirNamesAndCurrentOnesDoNot)
{
    struct LegacyCase
    {
        const char* type;
        const char* attributes;
        int format;
        float mix;
        float decay;
        float preDelay;
        float gate;
        float cutoff;
    };
    // In the legacy rows a WetMix of 50 is read as a percentage and gives 0.5, while 0.3 is taken
    // as it stands. A decay time of 25 is held at 10, and the unreadable x leaves the default of
    // 2. The delay type skips ReverbGateTime and keeps 0.4. The last row has format 0, where Mix
    // counts and the older names beside it are ignored.
    const LegacyCase cases[] = {
        {"PlainReverb", "", vyr::DocumentFormat::legacy, 1.0f, 2.0f, 0.05f, 0.4f, 0.0f},
        {"PlainReverb", "WetMix=\"50\" ReverbDecayTime=\"25\"", vyr::DocumentFormat::legacy, 0.5f, 10.0f, 0.05f, 0.4f,
         0.0f},
        {"FilteredReverb", "WetMix=\"0.3\" ReverbFilter=\"-0.5\"", vyr::DocumentFormat::legacy, 0.3f, 2.0f, 0.05f,
         0.4f, -0.5f},
        {"GateReverb", "ReverbPreDelay=\"0.2\" ReverbGateTime=\"0.7\" ReverbDecayTime=\"x\"",
         vyr::DocumentFormat::legacy, 1.0f, 2.0f, 0.2f, 0.7f, 0.0f},
        {"DelayedReverb", "ReverbPreDelay=\"0.3\" ReverbGateTime=\"0.7\"", vyr::DocumentFormat::legacy, 1.0f, 2.0f,
         0.3f, 0.4f, 0.0f},
        {"GateReverb", "Mix=\"0.2\" WetMix=\"50\" ReverbPreDelay=\"0.2\"", 0, 0.2f, 2.0f, 0.05f, 0.4f, 0.0f},
    };
    for (const LegacyCase& c : cases)
    {
        // The reverb's type name serves as the tag of a one-element document. No harness is made,
        // so the loaded values are read from the prototype state.
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<") + c.type + " " + c.attributes + "/>").c_str());
        auto reverb = MakeClassicReverb(c.type);
        reverb->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, c.format);
        auto* state = static_cast<ReverbState*>(reverb->GetPrototypeState());
        const std::string label = std::string(c.type) + " " + c.attributes;
        EXPECT_FLOAT_EQ(state->mix, c.mix) << label;
        EXPECT_FLOAT_EQ(state->decayTime, c.decay) << label;
        EXPECT_FLOAT_EQ(state->preDelay, c.preDelay) << label;
        EXPECT_FLOAT_EQ(state->gateTime, c.gate) << label;
        EXPECT_FLOAT_EQ(state->GetCutoff(), c.cutoff) << label;
    }
}

TEST(ClassicReverb, SyncConvertsBothStatesAndRoundTrips)
{
    auto reverb = MakeClassicReverb("GateReverb");
    EffectHarness harness(reverb, vyr::ChannelLayout::Stereo, 48000.0f);
    // One block runs before the switch and one after it, so the live state is already in use when
    // the unit changes and has a block in which to follow.
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    reverb->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // At 120 bpm the default 0.05 s is about 0.1 beats, which snaps to 3/32 = 0.09375, and the
    // gate's 0.4 s is about 0.8 beats, which snaps to 0.75.
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(Classic::PreDelayId()), 0.09375f) << "0.1001 beats, snapped";
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(Classic::GateTimeId()), 0.75f) << "0.8001 beats, snapped";
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    auto& live = harness.LiveState<ReverbState>();
    EXPECT_FLOAT_EQ(live.preDelay, 0.09375f) << "the live state holds beats too";
    EXPECT_FLOAT_EQ(live.preDelayLength, 0.09375f * 0.5f * 48000.0f) << "at 120 bpm";
    reverb->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    // Snapping is not undone on the way back: 0.09375 beats x 0.5 s gives 0.046875 s and not the
    // first 0.05 s, and the gate returns as 0.375 s instead of 0.4 s.
    EXPECT_NEAR(reverb->GetParameter<float>(Classic::PreDelayId()), 0.046875f, 1e-6f);
    EXPECT_NEAR(reverb->GetParameter<float>(Classic::GateTimeId()), 0.375f, 1e-6f);
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    EXPECT_NEAR(live.preDelay, 0.046875f, 1e-6f);
    // The reference taken before the switch is still used here, so the live state has to be
    // converted in place. Its length is 2250 samples in both units, so the switch back does not
    // move the delay.
    EXPECT_NEAR(live.preDelayLength, 0.046875f * 48000.0f, 0.01f);

    auto delayed = MakeClassicReverb("DelayedReverb");
    delayed->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // The delay type has no gate time among its generic parameters, so the value is read from the
    // prototype state. The 0.4 s become 0.75 beats as for the gate type, here without a harness.
    EXPECT_FLOAT_EQ(static_cast<ReverbState*>(delayed->GetPrototypeState())->gateTime, 0.75f)
        << "the delay type converts its gate time too";
}
} // namespace
