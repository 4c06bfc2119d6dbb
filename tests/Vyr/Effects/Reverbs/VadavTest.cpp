// The bloom reverb: its network's lengths and taps in each structure, the decay it is designed for, the mix, the
// one-channel bus, the pre-delay with and without the host tempo, its texts, the tail length and what a voice's
// copy owns, through the element's own entry.

#include "Vyr/Effects/Reverbs/Vadav.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
namespace vadavcases
{
using vyr::BloomDsp;
using vyr::String;
using vyr::Vadav;
using vyr::VadavState;
using vyr::test::effects::EffectHarness;

// Registers the element types first, then makes a reverb with its default settings. Each call
// gives a new object, so tests share no parameter values.
std::shared_ptr<Vadav> VadavMade()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Vadav>();
}

vyr::ParameterId Id(const char* name)
{
    return Vadav::GetIdByName(name);
}

// The element goes along with the value because some texts depend on its other settings: a decay
// multiplier, for example, is shown in seconds that follow the room size.
std::string Text(Vadav& reverb, const char* name, float value)
{
    return vyr::ParameterRegistry::Instance().Find<float>(Id(name))->ValueToText(&reverb, value).CStr();
}

// Returns whether the text was accepted; the number itself arrives in `value`.
bool Parse(Vadav& reverb, const char* name, const char* text, float& value)
{
    return vyr::ParameterRegistry::Instance().Find<float>(Id(name))->TextToValue(&reverb, String(text), value);
}

// Silence with a single 1 at frame `at`, which has to be below `frames`.
std::vector<float> UnitImpulse(std::size_t frames, std::size_t at = 0)
{
    std::vector<float> x(frames, 0.0f);
    x[at] = 1.0f;
    return x;
}

// Sums squares over [begin, end), cut at the end of the signal, so a last window that is too long
// is simply shorter. The sum is kept in double because small tail values would vanish beside a
// large float sum.
double Energy(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t n = begin; n < std::min(end, x.size()); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return sum;
}

/** The decay time to -60 dB of an impulse response: the backward-integrated energy's fall from -5 to -35 dB,
    doubled. */
double MeasuredDecaySeconds(const std::vector<float>& response, float rate)
{
    // One entry more than the response, left at zero, so that the backward sum can read `n + 1` at
    // the last frame.
    std::vector<double> curve(response.size() + 1, 0.0);
    for (std::size_t n = response.size(); n-- > 0;)
        curve[n] = curve[n + 1] + static_cast<double>(response[n]) * response[n];
    const double total = curve[0];
    std::size_t at5 = 0, at35 = 0;
    for (std::size_t n = 0; n < response.size(); ++n)
    {
        // `curve[n]` is the energy still to come from frame n on, so this level starts at 0 dB and
        // can only fall. -5 dB is reached when about 31.6 % of the energy remains, -35 dB at about
        // 0.03 %.
        const double db = 10.0 * std::log10(curve[n] / total);
        // Zero means "not found yet", so only the first crossing is kept.
        if (at5 == 0 && db <= -5.0)
            at5 = n;
        if (db <= -35.0)
        {
            at35 = n;
            break;
        }
    }
    // A fall of 30 dB is measured and doubled for 60 dB: if it takes 48000 frames at 48000 Hz, the
    // result is 2 s. Starting at -5 dB keeps the onset out of the slope.
    return 2.0 * static_cast<double>(at35 - at5) / rate;
}

// Returns the length of the signal when nothing exceeds the level, so silence cannot be mistaken
// for an early onset.
std::size_t FirstAbove(const std::vector<float>& x, float level)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > level)
            return n;
    return x.size();
}

TEST(Vadav, RegistersItsTwentyParametersInOrderAndIsMadeByTheFactory)
{
    vyr::RegisterEffectElementTypes();
    auto made = vyr::ElementFactory::Instance().Create(String("Vadav"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeName().Get(), String("Vadav"));
    // Neighbouring ids must differ by exactly 1, so the ids form one unbroken run in registration
    // order.
    for (std::size_t k = 0; k + 1 < Vadav::kParameterCount; ++k)
        EXPECT_EQ(Vadav::GetParameterIdAt(k + 1) - Vadav::GetParameterIdAt(k), 1u) << k;
    // The order matters: entry k is the name that the generic id k must resolve to on this
    // element, so moving a name breaks the pairing.
    const char* generic[] = {"DecayTime", "RoomSize", "Shape", "Diffusion", "Rise", "DecayLow", "FreqLow",
                             "DecayHigh", "FreqHigh", "Freeze", "ModDepth", "ModRate", "Rolloff", "Mix", "Width",
                             "PreDelay", "StructuralMode", "TapoutMode", "TapAmount", "ReverbGain"};
    for (std::uint32_t k = 0; k < std::size(generic); ++k)
        EXPECT_EQ(made->ResolveParameterId(vyr::Element::GetGenericIds().GetId(k)), Id(generic[k])) << generic[k];
    const auto& registry = vyr::ParameterRegistry::Instance();
    struct Case
    {
        const char* name;
        const char* display;
        float min, max, value;
    };
    // Each row holds the name, the shown name, the range and the default. The defaults are read
    // from the made element, not from the description, so this also checks that construction
    // applies them.
    const Case cases[] = {{"ReverbGain", "Reverb Gain", -20.0f, 20.0f, 0.0f}, {"ModDepth", "Modulation", 0.0f, 20.0f, 4.0f},
                          {"ModRate", "Mod. Rate", 0.1f, 10.0f, 1.0f},        {"RoomSize", "Room Size", 4.0f, 50.0f, 20.0f},
                          {"FreqLow", "Bass Xover", 10.0f, 1000.0f, 250.0f},  {"Shape", "Shape", 0.0f, 1.0f, 0.3f},
                          {"PreDelay", "Pre Delay", 0.0f, 250.0f, 0.0f},      {"Rolloff", "Rolloff", 2000.0f, 20000.0f, 20000.0f}};
    for (const Case& c : cases)
    {
        const auto* d = registry.Find<float>(Id(c.name));
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->displayName, String(c.display));
        EXPECT_EQ(d->ownerType, String("Vadav"));
        EXPECT_FLOAT_EQ(d->min, c.min) << c.name;
        EXPECT_FLOAT_EQ(d->max, c.max) << c.name;
        EXPECT_FLOAT_EQ(made->GetParameter<float>(Id(c.name)), c.value) << c.name;
    }
    EXPECT_EQ(made->GetParameter<std::int32_t>(Id("TapoutMode")), 1);
    EXPECT_EQ(registry.Find<std::int32_t>(Id("StructuralMode"))->ValueToText(made.get(), 2), String("Serial"));
    EXPECT_EQ(registry.Find<std::int32_t>(Id("TapoutMode"))->ValueToText(made.get(), 4), String("Depth"));
}

TEST(Vadav, DefaultLengthsAreSortedPrimesDealtToTheTwoTanks)
{
    auto reverb = VadavMade();
    EffectHarness harness(reverb, vyr::ChannelLayout::Stereo, 44100.0f);
    // A reference into the harness's live state, not a copy, so it shows what the running network
    // holds at the time of each check.
    const BloomDsp& dsp = harness.LiveState<VadavState>().dsp;
    const std::uint64_t expected[16] = {1213, 1319, 1439, 1571, 1721, 1871, 2053, 2237,
                                        2437, 2657, 2903, 3167, 3461, 3779, 4127, 4507};
    for (std::size_t set = 0; set < 2; ++set)
    {
        for (std::size_t i = 0; i < BloomDsp::kLines; ++i)
        {
            EXPECT_EQ(dsp.GetLineLength(set, 0, i), expected[2 * i]) << "left line " << i;
            EXPECT_EQ(dsp.GetLineLength(set, 1, i), expected[2 * i + 1]) << "right line " << i;
        }
        EXPECT_FLOAT_EQ(dsp.GetMainLength(set, 0), 4127.0f);
        EXPECT_FLOAT_EQ(dsp.GetMainLength(set, 1), 4507.0f);
    }
}

TEST(Vadav, StructuresShareTheirLinesTapsAndModulationAsDesigned)
{
    auto reverb = VadavMade();
    // Set before the harness is built, so the network is prepared as serial from the start.
    reverb->SetParameter(Id("StructuralMode"), 2);
    EffectHarness harness(reverb, vyr::ChannelLayout::Stereo, 44100.0f);
    const BloomDsp& dsp = harness.LiveState<VadavState>().dsp;
    std::uint32_t lengths[32];
    ASSERT_EQ(BloomDsp::ComputeDelayLengths(true, 20.0, 0.3, 44100.0, lengths), 32u);
    for (std::size_t set = 0; set < 2; ++set)
        for (std::size_t tank = 0; tank < 2; ++tank)
        {
            for (std::size_t i = 0; i < BloomDsp::kLines; ++i)
                EXPECT_EQ(dsp.GetLineLength(set, tank, i), lengths[2 * set + 4 * i + tank]);
            EXPECT_FLOAT_EQ(dsp.GetMainLength(set, tank), static_cast<float>(lengths[2 * set + 28 + tank]));
        }
    for (std::size_t tap = 0; tap < BloomDsp::kTaps; ++tap)
    {
        EXPECT_EQ(dsp.GetTap(0, 0, tap), 0.0f) << "serial: set A has no taps of its own";
        EXPECT_GT(dsp.GetTap(1, 0, tap), 0.0f) << "serial: the output is set B's";
    }

    reverb->SetParameter(Id("StructuralMode"), 1);
    // A changed parameter reaches the live network when a block is processed, so a short silent
    // run comes before the checks.
    harness.Run({std::vector<float>(64, 0.0f)});
    for (std::size_t set = 0; set < 2; ++set)
        for (std::size_t tank = 0; tank < 2; ++tank)
        {
            EXPECT_EQ(dsp.GetModAmplitude(set, tank), 0.0f) << "parallel: no modulation";
            for (std::size_t i = 0; i < BloomDsp::kLines; ++i)
                EXPECT_EQ(dsp.GetLineDepth(set, tank, i), 0.0f);
        }
    reverb->SetParameter(Id("StructuralMode"), 0);
    reverb->SetParameter(Id("TapoutMode"), 2);
    harness.Run({std::vector<float>(64, 0.0f)});
    EXPECT_GT(dsp.GetModAmplitude(0, 0), 0.0f);
    // The expected depth is the default of ModDepth, 4.
    EXPECT_FLOAT_EQ(dsp.GetLineDepth(0, 1, 3), 4.0f);
    for (std::size_t tap = 0; tap < BloomDsp::kLines; ++tap)
        EXPECT_EQ(dsp.GetTap(0, 0, tap), 0.0f) << "tail: no tap before the last line";
    EXPECT_GT(dsp.GetTap(0, 0, BloomDsp::kLines), 0.0f);
}

// Takes the largest room at a high sample rate over the ends and a middle value of the shape. A
// line cut down to a buffer that is too small would report a length other than the computed one.
TEST(Vadav, TheLargestRoomsFitTheLinesSizedAtPrepare)
{
    for (const double shape : {0.0, 0.37, 1.0})
        for (const std::int32_t structure : {0, 2})
        {
            auto reverb = VadavMade();
            reverb->SetParameter(Id("RoomSize"), 50.0f);
            reverb->SetParameter(Id("Shape"), static_cast<float>(shape));
            reverb->SetParameter(Id("StructuralMode"), structure);
            EffectHarness harness(reverb, vyr::ChannelLayout::Stereo, 96000.0f);
            const BloomDsp& dsp = harness.LiveState<VadavState>().dsp;
            std::uint32_t lengths[32];
            // The shape passes through float as it does in the parameter. 0.37 has no exact float,
            // and computing from the unrounded double could round a length differently.
            BloomDsp::ComputeDelayLengths(structure == 2, 50.0, static_cast<float>(shape), 96000.0, lengths);
            const bool serial = structure == 2;
            // Serial spreads 32 lengths over both sets; the other structure has 16, which both
            // sets share, so its index does not contain `set`.
            for (std::size_t set = 0; set < 2; ++set)
                for (std::size_t tank = 0; tank < 2; ++tank)
                {
                    for (std::size_t i = 0; i < BloomDsp::kLines; ++i)
                        EXPECT_EQ(dsp.GetLineLength(set, tank, i),
                                  lengths[serial ? 2 * set + 4 * i + tank : 2 * i + tank])
                            << "shape " << shape << ", structure " << structure;
                    EXPECT_EQ(dsp.GetMainLength(set, tank),
                              static_cast<float>(lengths[serial ? 2 * set + 28 + tank : 14 + tank]));
                }
        }
}

TEST(Vadav, TheTailDecaysInTheDesignedTimeAndParallelSwellsFirst)
{
    struct Case
    {
        std::int32_t structure;
        float room, decay;
    };
    for (const Case c : {Case{0, 20.0f, 1.0f}, Case{0, 10.0f, 3.0f}, Case{0, 40.0f, 0.5f}})
    {
        auto reverb = VadavMade();
        reverb->SetParameter(Id("Mix"), 1.0f);
        reverb->SetParameter(Id("StructuralMode"), c.structure);
        reverb->SetParameter(Id("RoomSize"), c.room);
        reverb->SetParameter(Id("DecayTime"), c.decay);
        EffectHarness harness(reverb, vyr::ChannelLayout::Mono);
        // The decay setting multiplies a time given by the room, a tenth of a second per metre: 20
        // m x 1 gives 2 s, 10 m x 3 gives 3 s and 40 m x 0.5 gives 2 s.
        const double designed = c.decay * c.room * 0.1;
        // One and a half times the designed time is a fall of about 90 dB. That leaves the -35 dB
        // point well inside the response, where the cut end hardly changes the backward sum.
        auto out = harness.RunMono(UnitImpulse(static_cast<std::size_t>(48000 * designed * 1.5)), 512);
        // Measured below the roll-off, which takes the highest octave down faster on every round trip.
        for (int pass = 0; pass < 4; ++pass)
        {
            // A one-pole low-pass, run four times for a steeper slope. Its memory starts at zero
            // on each pass, and each frame is replaced by the filter's new state.
            float y = 0.0f;
            for (float& v : out)
                v = y += (v - y) * 0.1f;
        }
        EXPECT_NEAR(MeasuredDecaySeconds(out, 48000.0f), designed, 0.1 * designed)
            << "structure " << c.structure << ", " << c.room << " m, x " << c.decay;
    }
    auto bloom = VadavMade();
    bloom->SetParameter(Id("Mix"), 1.0f);
    bloom->SetParameter(Id("StructuralMode"), 1);
    EffectHarness harness(bloom, vyr::ChannelLayout::Mono);
    const auto out = harness.RunMono(UnitImpulse(96000), 512);
    // Splits the response into windows of 2400 frames, 40 of them for 96000, so the swell is
    // judged by energy over time and not by single peaks.
    std::vector<double> windows;
    for (std::size_t w = 0; w < out.size(); w += 2400)
        windows.push_back(Energy(out, w, w + 2400));
    const auto peak = std::max_element(windows.begin(), windows.end());
    EXPECT_GT(peak - windows.begin(), 0) << "the bloom swells after its start";
    // A peak after the first window could still be a small ripple; a start below 30 % of the peak
    // shows a real swell.
    EXPECT_LT(windows[0], 0.3 * *peak);
    EXPECT_LT(windows.back(), 1e-3 * *peak) << "and then decays";
}

TEST(Vadav, MixIsEqualPowerAndAOneChannelBusHearsBothTanks)
{
    // Renders the same input anew for each mix and layout. With all else equal, the results can be
    // compared frame by frame.
    const auto render = [](float mix, vyr::ChannelLayout layout)
    {
        auto reverb = VadavMade();
        reverb->SetParameter(Id("Mix"), mix);
        reverb->SetParameter(Id("Width"), 0.6f);
        EffectHarness harness(reverb, layout);
        // Sound in the first 400 frames and silence after, so the render holds both input and pure
        // tail.
        std::vector<float> x(6000, 0.0f);
        for (std::size_t n = 0; n < 400; ++n)
            x[n] = std::sin(0.05f * static_cast<float>(n * n % 977));
        return std::make_pair(x, harness.Run({x}, 128));
    };
    const auto [x, dry] = render(0.0f, vyr::ChannelLayout::Stereo);
    EXPECT_EQ(dry[0], x) << "Mix 0 passes the input";
    const auto wet = render(1.0f, vyr::ChannelLayout::Stereo).second;
    const auto half = render(0.5f, vyr::ChannelLayout::Stereo).second;
    const auto mono = render(1.0f, vyr::ChannelLayout::Mono).second;
    // Equal power means that the squares of the two gains add up to 1: at half mix, dry and wet
    // are each scaled by about 0.707, not 0.5.
    const float h = std::sqrt(0.5f);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        ASSERT_NEAR(half[0][n], h * x[n] + h * wet[0][n], 1e-5f) << n;
        // One channel carries the mean of the pair, so neither tank is lost on a mono bus.
        ASSERT_NEAR(mono[0][n], 0.5f * (wet[0][n] + wet[1][n]), 1e-5f) << n;
    }
    // Without this check, an effect that renders silence would pass the comparisons above.
    EXPECT_GT(Energy(wet[0], 0, x.size()), 0.01);
}

TEST(Vadav, ChannelsBeyondTheStereoPairPassUnchanged)
{
    auto reverb = VadavMade();
    // Fully wet, so a dry share cannot hide whether the extra channels were processed.
    reverb->SetParameter(Id("Mix"), 1.0f);
    EffectHarness harness(reverb, vyr::ChannelLayout::Quad);
    const auto x = UnitImpulse(4096, 10);
    const auto out = harness.Run({x}, 128);
    EXPECT_EQ(out[2], x);
    EXPECT_EQ(out[3], x);
    EXPECT_NE(out[0], x) << "the pair hears the reverb";
}

TEST(Vadav, PreDelayMovesTheOnsetAndFollowsTheHostTempo)
{
    // Finds the first audible frame for a pre-delay in milliseconds. 100 ms at 48000 Hz is 4800
    // frames; a silent result would give 8192.
    const auto onset = [](float preDelay)
    {
        auto reverb = VadavMade();
        reverb->SetParameter(Id("Mix"), 1.0f);
        reverb->SetParameter(Id("PreDelay"), preDelay);
        EffectHarness harness(reverb, vyr::ChannelLayout::Mono);
        return FirstAbove(harness.RunMono(UnitImpulse(8192), 100), 1e-6f);
    };
    EXPECT_EQ(onset(0.0f), 0u) << "a pre-delay of 0 passes the chunk itself";
    EXPECT_EQ(onset(100.0f), 4800u);

    auto reverb = VadavMade();
    EffectHarness harness(reverb, vyr::ChannelLayout::Stereo);
    auto& live = harness.LiveState<VadavState>();
    // Switching to host sync turns the stored value from milliseconds into beats. The shortest
    // step is 1/24 beat: a 1/64 note is 1/16 beat, and its triplet is two thirds of that.
    reverb->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(Id("PreDelay")), 1.0f / 24.0f) << "0 ms snaps to 1/64 tri";
    reverb->SetParameter(Id("PreDelay"), 1.0f);
    struct Case
    {
        float tempo, ms;
    };
    // At tempo 60 one beat lasts 1000 ms and is held at the maximum of 250 ms. At 240 it lasts
    // 60000 / 240 = 250 ms, which the float calculation meets just below.
    for (const Case c : {Case{60.0f, 250.0f}, Case{240.0f, 249.99998f}})
    {
        harness.Context().tempo = c.tempo;
        harness.Run({std::vector<float>(64, 0.0f)});
        EXPECT_FLOAT_EQ(live.preDelay, 1.0f) << "the live state holds beats too";
        EXPECT_FLOAT_EQ(live.dsp.preDelay, c.ms) << "at " << c.tempo;
    }
    harness.Context().tempo = 120.0f;
    // Runs a block at the new tempo before sync is switched off, because the switch itself is
    // given no tempo. At 120 a beat is 500 ms, so 1/24 beat becomes 20.83 ms.
    harness.Run({std::vector<float>(64, 0.0f)});
    reverb->SetParameter(Id("PreDelay"), 1.0f / 24.0f);
    reverb->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(reverb->GetParameter<float>(Id("PreDelay")), 20.833332f, 1e-4f) << "not back to 0";
    reverb->SetParameter(Id("PreDelay"), 250.0f);
    reverb->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // 250 ms at 500 ms per beat is half a beat, an eighth note.
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(Id("PreDelay")), 0.5f) << "1/8";
    harness.Run({std::vector<float>(64, 0.0f)});
    EXPECT_FLOAT_EQ(live.preDelay, 0.5f) << "the live state takes the converted value";
    reverb->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    // Back to milliseconds the value is a hair below 250, so the way there and back is not exact
    // to the last bit.
    EXPECT_FLOAT_EQ(reverb->GetParameter<float>(Id("PreDelay")), 249.99998f);
}

TEST(Vadav, TextsShowSecondsForTheRoomAndMultipliers)
{
    auto reverb = VadavMade();
    EXPECT_EQ(Text(*reverb, "DecayTime", 1.0f), "2.00 s");
    // The same multiplier of 1 reads 2.00 s in the default room of 20 m and 5.00 s in one of 50 m.
    reverb->SetParameter(Id("RoomSize"), 50.0f);
    EXPECT_EQ(Text(*reverb, "DecayTime", 1.0f), "5.00 s");
    // Back to 20 m, because parsing a decay time further down also depends on the room.
    reverb->SetParameter(Id("RoomSize"), 20.0f);
    EXPECT_EQ(Text(*reverb, "RoomSize", 20.0f), "20.00 m");
    EXPECT_EQ(Text(*reverb, "ModRate", 1.0f), "x 1.00");
    float value = 0.0f;
    EXPECT_TRUE(Parse(*reverb, "ModRate", "x 2", value));
    EXPECT_FLOAT_EQ(value, 2.0f);
    // Cleared, because the next text gives 2 as well and the old result would hide a parser that
    // writes nothing.
    value = 0.0f;
    EXPECT_TRUE(Parse(*reverb, "DecayHigh", "2", value));
    EXPECT_FLOAT_EQ(value, 2.0f);
    // The prefix is accepted in lower case only.
    EXPECT_FALSE(Parse(*reverb, "ModRate", "X 2", value));
    // The typed number means seconds: 2 s in a room of 20 m, where 1 stands for 2 s, gives the
    // multiplier 1.
    EXPECT_TRUE(Parse(*reverb, "DecayTime", "2", value));
    EXPECT_FLOAT_EQ(value, 1.0f);
    // A decay text with its unit is refused, although a bare number is taken.
    EXPECT_FALSE(Parse(*reverb, "DecayTime", "2.00 s", value));
}

TEST(Vadav, TailLengthFollowsDecayPreDelayAndFreezeAndFreezeIsNotSaved)
{
    auto reverb = VadavMade();
    EffectHarness harness(reverb);
    EXPECT_EQ(reverb->GetTailLength(harness.Context()), 192000);
    reverb->SetParameter(Id("DecayLow"), 0.5f);
    reverb->SetParameter(Id("DecayHigh"), 0.2f);
    EXPECT_EQ(reverb->GetTailLength(harness.Context()), 192000) << "multipliers below 1 count as 1";
    reverb->SetParameter(Id("DecayHigh"), 3.0f);
    reverb->SetParameter(Id("PreDelay"), 100.0f);
    // The high multiplier stretches the tail to 3 x 192000 = 576000 frames, and the pre-delay of
    // 100 ms adds 4800.
    EXPECT_EQ(reverb->GetTailLength(harness.Context()), 4800 + 576000);
    reverb->SetParameter(Id("Freeze"), true);
    // -1 takes the place of a frame count for a tail without an end.
    EXPECT_EQ(reverb->GetTailLength(harness.Context()), -1);
    EXPECT_EQ(VadavMade()->GetTailLength(harness.Context()), -1) << "unprepared";

    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    // Freeze is on at this moment, so its missing attribute shows that it is left out on purpose
    // and not for being at its default. DecayHigh, changed as well, must be there.
    reverb->SaveState(&document, saving);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Attribute("Freeze"), nullptr);
    EXPECT_NE(node->Attribute("DecayHigh"), nullptr);
}

TEST(Vadav, FreezingASilentTailKeepsItRinging)
{
    auto reverb = VadavMade();
    reverb->SetParameter(Id("Mix"), 1.0f);
    // Smallest room and short decay: 0.2 x 4 x 0.1 is 0.08 s, or 3840 frames. The freeze comes
    // after 1024 frames, while the tail still sounds.
    reverb->SetParameter(Id("RoomSize"), 4.0f);
    reverb->SetParameter(Id("DecayTime"), 0.2f);
    EffectHarness harness(reverb, vyr::ChannelLayout::Mono);
    harness.RunMono(UnitImpulse(1024), 64);
    reverb->SetParameter(Id("Freeze"), true);
    // One second of silent input is more than twelve times the decay, so an unfrozen tail would be
    // far below the level asked for. Only the stretch after it is measured.
    harness.RunSilence(48000);
    const auto late = harness.RunSilence(4800);
    EXPECT_GT(Energy(late[0], 0, 4800), 1e-8) << "the frozen tail must not be put to sleep";
}

TEST(Vadav, ModulatedSettingsOutsideTheirRangesStayFiniteAndAllocateNothing)
{
    auto reverb = VadavMade();
    EffectHarness harness(reverb);
    // The setters are called on the live network itself, past the parameters and their ranges, as
    // a modulation could drive them.
    auto& live = harness.LiveState<VadavState>();
    std::vector<float> block(256);
    for (std::size_t n = 0; n < block.size(); ++n)
        block[n] = std::sin(static_cast<float>(n) * 0.3f);
    std::vector<float> other = block;
    float* channels[2] = {block.data(), other.data()};
    bool silent = false;
    vyr::MemoryPool pool(1 << 24);
    // The buffers and the pool are made above this line, so the check sees only what the setters,
    // the processing and the voice's copy request.
    vyr::test::ScopedAllocationCheck check;
    // NaN is among the values because each ordered comparison with it is false, so a plain range
    // check can let it through.
    const float values[] = {-5.0f, 0.0f, 1000.0f, std::nanf(""), 50.0f, 4.0f};
    // 7 and -1 name no structure, and adding 2 for the tap mode gives 9 for one of them, which is
    // no mode either.
    for (std::int32_t structure : {2, 1, 0, 7, -1})
        for (float v : values)
        {
            live.dsp.SetRoomSize(v);
            live.dsp.SetShape(v);
            live.dsp.SetDecayTime(v);
            live.dsp.SetDecayLow(v);
            live.dsp.SetRise(v);
            live.dsp.SetModRate(v);
            live.dsp.SetTapAmount(v);
            live.dsp.SetStructuralMode(structure);
            live.dsp.SetTapoutMode(structure + 2);
            // Works in place, so each output block is the next input. One value that is not finite
            // would carry over into the following rounds.
            reverb->Process(harness.Context(), live, 256, channels, silent);
            for (float y : block)
                ASSERT_TRUE(std::isfinite(y)) << v << " in structure " << structure;
        }
    // The copy lives in the pool's memory, as a voice's state does.
    auto* voice = static_cast<VadavState*>(live.Clone(pool));
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->dsp.IsPrepared()) << "a clone owns no network of its source";
    // The copy is unusable for sound until it is prepared; this gives it a network of its own,
    // separate from the source's.
    voice->Prepare(512, 48000.0f);
    EXPECT_TRUE(voice->dsp.IsPrepared()) << "its network comes from the voice's arena";
    reverb->Process(harness.Context(), *voice, 256, channels, silent);
    // The destructor is called by hand because the pool owns the memory: `delete` would hand it to
    // the wrong allocator. It must run while the pool still exists.
    voice->~VadavState();
}
} // namespace vadavcases
} // namespace
