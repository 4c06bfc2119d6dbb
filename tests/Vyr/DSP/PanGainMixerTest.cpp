#include "MixTestBus.h"
#include "support/AllocationCounter.h"

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::Bus;
using vyr::ChannelLayout;
using vyr::PanGainMixer;
using vyr::test::MixTestBus;

// Past two of the mixer's 64-frame chunks, with a remainder that is not a multiple of four.
constexpr int kFrames = 131;

float SourceSample(int channel, int frame)
{
    return channel == 0 ? 0.3f + 0.01f * static_cast<float>(frame)
                        : -0.5f + 0.007f * static_cast<float>(frame);
}

float PriorSample(int channel, int frame)
{
    return 0.05f * static_cast<float>(channel + 1) - 0.002f * static_cast<float>(frame);
}

// The gain ramp a caller renders for a gain change within the block.
std::vector<float> GainRamp()
{
    vyr::LinearRamp ramp(0.25f);
    ramp.SetTarget(kFrames, 1.25f);
    std::vector<float> gains(kFrames);
    ramp.Render(gains.data(), kFrames);
    return gains;
}

struct PanCase
{
    const char* name;
    ChannelLayout source;
    std::uint32_t law;
    float pan;
    float left;  // factor on the left output (from the left source channel for stereo)
    float right; // factor on the right output
};

// The factors of each law at the edges, the centre and between; values between the quoted ones are the
// laws' own curves: linear 0.5 -+ 0.5 sin(p pi/2), equal power sin(pi/4 -+ p pi/4), balance a raised cosine.
const PanCase kPanCases[] = {
    {"LinearHardLeft", ChannelLayout::Mono, PanGainMixer::kLinearLaw, -1.0f, 1.0f, 0.0f},
    {"LinearHalfLeft", ChannelLayout::Mono, PanGainMixer::kLinearLaw, -0.5f, 0.8535534f, 0.14644662f},
    {"LinearCentre", ChannelLayout::Mono, PanGainMixer::kLinearLaw, 0.0f, 0.5f, 0.5f},
    {"LinearQuarterRight", ChannelLayout::Mono, PanGainMixer::kLinearLaw, 0.25f, 0.30865827f, 0.6913417f},
    {"LinearHalfRight", ChannelLayout::Mono, PanGainMixer::kLinearLaw, 0.5f, 0.14644662f, 0.8535534f},
    {"LinearHardRight", ChannelLayout::Mono, PanGainMixer::kLinearLaw, 1.0f, 0.0f, 1.0f},
    {"EqualPowerHardLeft", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, -1.0f, 1.0f, 0.0f},
    {"EqualPowerHalfLeft", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, -0.5f, 0.9238795f, 0.38268343f},
    {"EqualPowerCentre", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, 0.0f, 0.70710677f, 0.70710677f},
    {"EqualPowerHalfRight", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, 0.5f, 0.38268343f, 0.9238795f},
    {"EqualPowerHardRight", ChannelLayout::Mono, PanGainMixer::kEqualPowerLaw, 1.0f, 0.0f, 1.0f},
    {"BalanceHardLeft", ChannelLayout::Stereo, PanGainMixer::kLinearLaw, -1.0f, 1.0f, 0.0f},
    {"BalanceHalfLeft", ChannelLayout::Stereo, PanGainMixer::kLinearLaw, -0.5f, 1.0f, 0.49999997f},
    {"BalanceQuarterLeft", ChannelLayout::Stereo, PanGainMixer::kEqualPowerLaw, -0.25f, 1.0f, 0.8535534f},
    {"BalanceCentre", ChannelLayout::Stereo, PanGainMixer::kLinearLaw, 0.0f, 1.0f, 1.0f},
    {"BalanceQuarterRight", ChannelLayout::Stereo, PanGainMixer::kLinearLaw, 0.25f, 0.8535534f, 1.0f},
    {"BalanceHalfRight", ChannelLayout::Stereo, PanGainMixer::kEqualPowerLaw, 0.5f, 0.49999997f, 1.0f},
    {"BalanceHardRight", ChannelLayout::Stereo, PanGainMixer::kLinearLaw, 1.0f, 0.0f, 1.0f},
};

struct Form
{
    const char* name;
    bool panCurve;
    bool gainCurve;
    bool silentDestination;
};

// Every combination of constant or per-frame pan and gain, written over a silent destination or added.
const Form kForms[] = {
    {"ConstantPanConstantGainOverwrite", false, false, true},
    {"ConstantPanConstantGainAdd", false, false, false},
    {"ConstantPanGainRampOverwrite", false, true, true},
    {"ConstantPanGainRampAdd", false, true, false},
    {"PanCurveConstantGainOverwrite", true, false, true},
    {"PanCurveConstantGainAdd", true, false, false},
    {"PanCurveGainRampOverwrite", true, true, true},
    {"PanCurveGainRampAdd", true, true, false},
};

TEST(PanGainMixer, PanLawsGiveTheirFactorsInEveryForm)
{
    constexpr float kGain = 0.8f;
    const std::vector<float> gainRamp = GainRamp();
    vyr::MemoryPool pool(4096);
    for (const PanCase& c : kPanCases)
    {
        for (const Form& form : kForms)
        {
            SCOPED_TRACE(std::string(c.name) + " " + form.name);
            MixTestBus source(c.source, kFrames);
            source.Fill(SourceSample);
            MixTestBus destination(ChannelLayout::Stereo, kFrames);
            if (form.silentDestination)
                destination.MakeSilentOverGarbage(true);
            else
                destination.Fill(PriorSample);
            const std::vector<float> panCurve(kFrames, c.pan);

            PanGainMixer mixer;
            mixer.law = c.law;
            mixer.constantPan = !form.panCurve;
            mixer.pan = c.pan;
            mixer.panCurve = panCurve.data();
            mixer.constantGain = !form.gainCurve;
            mixer.gain = kGain;
            mixer.gainCurve = gainRamp.data();
            mixer.MixInto(*source, *destination, kFrames, pool);

            EXPECT_FALSE(destination->IsSilent());
            const int rightSource = c.source == ChannelLayout::Stereo ? 1 : 0;
            for (int i = 0; i < kFrames; ++i)
            {
                const float g = form.gainCurve ? gainRamp[static_cast<std::size_t>(i)] : kGain;
                const float prior0 = form.silentDestination ? 0.0f : PriorSample(0, i);
                const float prior1 = form.silentDestination ? 0.0f : PriorSample(1, i);
                ASSERT_NEAR(destination.At(0, i), prior0 + SourceSample(0, i) * c.left * g, 2e-6f) << i;
                ASSERT_NEAR(destination.At(1, i), prior1 + SourceSample(rightSource, i) * c.right * g, 2e-6f)
                    << i;
            }
        }
    }
}

TEST(PanGainMixer, GainFirstScalesAMonoSourceBeforeItsPanFactors)
{
    // Bit for bit what scaling the source's own bus by the gain and then mixing it at unity gives, zero
    // gains and factors included, on the baseline path and on AVX2 where the processor has it.
    const std::vector<float> gainRamp = GainRamp();
    vyr::MemoryPool pool(4096);
    const vyr::Int16ConversionPath given = vyr::GetInt16ConversionPath();
    for (const auto path : {vyr::Int16ConversionPath::Baseline, vyr::Int16ConversionPath::Avx2})
        for (const PanCase& c : kPanCases)
        {
            if (c.source != ChannelLayout::Mono || !vyr::SetInt16ConversionPath(path))
                continue;
            for (const float constantGain : {0.0f, 1.0f, 0.8f, -1.0f})
                for (const bool silentDestination : {true, false})
                {
                    const bool ramp = constantGain < 0.0f;
                    SCOPED_TRACE(std::string(c.name) + " gain " + std::to_string(constantGain) +
                                 (silentDestination ? " overwrite" : " add"));
                    const auto gainAt = [&](int i)
                    { return ramp ? gainRamp[static_cast<std::size_t>(i)] : constantGain; };
                    MixTestBus source(ChannelLayout::Mono, kFrames);
                    source.Fill(SourceSample);
                    MixTestBus scaled(ChannelLayout::Mono, kFrames);
                    scaled.Fill([&](int, int i)
                                { return gainAt(i) == 0.0f ? 0.0f : SourceSample(0, i) * gainAt(i); });
                    MixTestBus fused(ChannelLayout::Stereo, kFrames);
                    MixTestBus separate(ChannelLayout::Stereo, kFrames);
                    for (MixTestBus* destination : {&fused, &separate})
                        if (silentDestination)
                            destination->MakeSilentOverGarbage(true);
                        else
                            destination->Fill(PriorSample);

                    PanGainMixer mixer;
                    mixer.law = c.law;
                    mixer.pan = c.pan;
                    mixer.MixInto(*scaled, *separate, kFrames, pool);
                    mixer.constantGain = !ramp;
                    mixer.gain = constantGain;
                    mixer.gainCurve = gainRamp.data();
                    mixer.gainFirst = true;
                    mixer.MixInto(*source, *fused, kFrames, pool);

                    for (int i = 0; i < kFrames; ++i)
                        for (int channel = 0; channel < 2; ++channel)
                            ASSERT_EQ(fused.At(channel, i), separate.At(channel, i)) << channel << " " << i;
                }
        }
    vyr::SetInt16ConversionPath(given);
}

TEST(PanGainMixer, CentredMixesAreExact)
{
    vyr::MemoryPool pool(4096);
    MixTestBus mono(ChannelLayout::Mono, kFrames);
    mono.Fill(SourceSample);
    MixTestBus stereo(ChannelLayout::Stereo, kFrames);
    stereo.Fill(SourceSample);

    // Linear law at the centre: exactly half the source times the gain, whatever the memory held.
    MixTestBus linear(ChannelLayout::Stereo, kFrames);
    linear.MakeSilentOverGarbage(false);
    PanGainMixer mixer;
    mixer.gain = 0.6f;
    mixer.MixInto(*mono, *linear, kFrames, pool);
    // Equal power at the centre and unity gain: the source times 0.70710677.
    MixTestBus equalPower(ChannelLayout::Stereo, kFrames);
    equalPower.MakeSilentOverGarbage(true);
    mixer.law = PanGainMixer::kEqualPowerLaw;
    mixer.gain = 1.0f;
    mixer.MixInto(*mono, *equalPower, kFrames, pool);
    // Stereo at the centre and unity gain: a copy.
    MixTestBus balance(ChannelLayout::Stereo, kFrames);
    balance.MakeSilentOverGarbage(true);
    mixer.MixInto(*stereo, *balance, kFrames, pool);

    for (int i = 0; i < kFrames; ++i)
    {
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(linear.At(k, i), SourceSample(0, i) * 0.5f * 0.6f);
            EXPECT_EQ(equalPower.At(k, i), SourceSample(0, i) * 0.70710677f);
            EXPECT_EQ(balance.At(k, i), SourceSample(k, i));
        }
    }
}

TEST(PanGainMixer, SweptPanKeepsEachLawsSum)
{
    // A pan sweeping from hard left to hard right within the block: the linear law's factors always sum to
    // 1, the equal-power law's squares do.
    std::vector<float> panCurve(kFrames);
    for (int i = 0; i < kFrames; ++i)
        panCurve[static_cast<std::size_t>(i)] = -1.0f + 2.0f * static_cast<float>(i) / (kFrames - 1);
    vyr::MemoryPool pool(4096);
    MixTestBus mono(ChannelLayout::Mono, kFrames);
    mono.Fill([](int, int) { return 1.0f; });

    for (const std::uint32_t law : {PanGainMixer::kLinearLaw, PanGainMixer::kEqualPowerLaw})
    {
        SCOPED_TRACE(law);
        MixTestBus out(ChannelLayout::Stereo, kFrames);
        out.MakeSilentOverGarbage(true);
        PanGainMixer mixer;
        mixer.law = law;
        mixer.constantPan = false;
        mixer.panCurve = panCurve.data();
        mixer.MixInto(*mono, *out, kFrames, pool);

        EXPECT_NEAR(out.At(0, 0), 1.0f, 1e-6f);
        EXPECT_NEAR(out.At(1, 0), 0.0f, 1e-6f);
        EXPECT_NEAR(out.At(0, kFrames - 1), 0.0f, 1e-6f);
        EXPECT_NEAR(out.At(1, kFrames - 1), 1.0f, 1e-6f);
        for (int i = 1; i < kFrames; ++i)
        {
            const float l = out.At(0, i);
            const float r = out.At(1, i);
            EXPECT_LE(l, out.At(0, i - 1));
            EXPECT_NEAR(law == PanGainMixer::kLinearLaw ? l + r : l * l + r * r, 1.0f, 2e-6f) << i;
        }
    }
}

TEST(PanGainMixer, SilentSourceChangesNothing)
{
    vyr::MemoryPool pool(4096);
    MixTestBus source(ChannelLayout::Mono, kFrames);
    source.Fill(SourceSample);
    source->SetSilent(true);
    MixTestBus destination(ChannelLayout::Stereo, kFrames);
    destination.MakeSilentOverGarbage(true);
    const auto before = destination.Snapshot();

    PanGainMixer().MixInto(*source, *destination, kFrames, pool);

    EXPECT_EQ(destination.Snapshot(), before);
    EXPECT_EQ(destination->GetFlags(), Bus::kSilent | Bus::kClearOnFirstWrite);
}

TEST(PanGainMixer, DestinationKeepsItsClearOnFirstWriteFlag)
{
    // Overwriting routes (mono, stereo) write a silent destination without clearing it; the others zero it
    // first. Either way the flag is as it was.
    struct Route
    {
        const char* name;
        ChannelLayout source;
        ChannelLayout destination;
    };
    const Route routes[] = {{"MonoToMono", ChannelLayout::Mono, ChannelLayout::Mono},
                            {"MonoToStereo", ChannelLayout::Mono, ChannelLayout::Stereo},
                            {"StereoToStereo", ChannelLayout::Stereo, ChannelLayout::Stereo},
                            {"Matrix", ChannelLayout::Stereo, ChannelLayout::Lrc},
                            {"Surround", ChannelLayout::Mono, ChannelLayout::Surround51},
                            {"ChannelByChannel", ChannelLayout::Ambisonic, ChannelLayout::Ambisonic}};
    vyr::MemoryPool pool(4096);
    for (const Route& route : routes)
    {
        for (const bool clearOnFirstWrite : {false, true})
        {
            SCOPED_TRACE(std::string(route.name) + (clearOnFirstWrite ? " clear" : " keep"));
            MixTestBus source(route.source, kFrames);
            source.Fill([](int, int) { return 0.0f; });
            MixTestBus destination(route.destination, kFrames);
            destination.MakeSilentOverGarbage(clearOnFirstWrite);

            PanGainMixer().MixInto(*source, *destination, kFrames, pool);

            EXPECT_FALSE(destination->IsSilent());
            EXPECT_EQ(destination->ClearsOnFirstWrite(), clearOnFirstWrite);
            // A silent source of zeros leaves no trace of the garbage in any route.
            for (const auto& channel : destination.Snapshot())
                for (const float v : channel)
                    ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(PanGainMixer, OtherLayoutsTakeTheMatrixOrChannelByChannel)
{
    vyr::MemoryPool pool(4096);
    PanGainMixer mixer;
    mixer.gain = 0.5f;
    mixer.pan = 0.75f; // ignored by these routes

    {
        SCOPED_TRACE("stereo into mono: both sides at 0.70710677");
        MixTestBus source(ChannelLayout::Stereo, kFrames);
        source.Fill(SourceSample);
        MixTestBus destination(ChannelLayout::Mono, kFrames);
        destination.MakeSilentOverGarbage(false);
        mixer.MixInto(*source, *destination, kFrames, pool);
        for (int i = 0; i < kFrames; ++i)
            ASSERT_NEAR(destination.At(0, i), (SourceSample(0, i) + SourceSample(1, i)) * 0.70710677f * 0.5f,
                        1e-6f);
    }
    {
        SCOPED_TRACE("mono into L R C: the centre alone");
        MixTestBus source(ChannelLayout::Mono, kFrames);
        source.Fill(SourceSample);
        MixTestBus destination(ChannelLayout::Lrc, kFrames);
        destination.MakeSilentOverGarbage(false);
        mixer.MixInto(*source, *destination, kFrames, pool);
        for (int i = 0; i < kFrames; ++i)
        {
            ASSERT_EQ(destination.At(0, i), 0.0f);
            ASSERT_EQ(destination.At(1, i), 0.0f);
            ASSERT_EQ(destination.At(2, i), SourceSample(0, i) * 0.5f);
        }
    }
    {
        SCOPED_TRACE("ambisonic into ambisonic: channel by channel, added");
        MixTestBus source(ChannelLayout::Ambisonic, kFrames);
        source.Fill(SourceSample);
        MixTestBus destination(ChannelLayout::Ambisonic, kFrames);
        destination.Fill(PriorSample);
        mixer.MixInto(*source, *destination, kFrames, pool);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < kFrames; ++i)
                ASSERT_EQ(destination.At(k, i), PriorSample(k, i) + SourceSample(k, i) * 0.5f);
    }
    {
        SCOPED_TRACE("ambisonic into stereo: the channels both have");
        MixTestBus source(ChannelLayout::Ambisonic, kFrames);
        source.Fill(SourceSample);
        MixTestBus destination(ChannelLayout::Stereo, kFrames);
        destination.MakeSilentOverGarbage(true);
        mixer.MixInto(*source, *destination, kFrames, pool);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < kFrames; ++i)
                ASSERT_EQ(destination.At(k, i), SourceSample(k, i) * 0.5f);
    }
    {
        SCOPED_TRACE("mono into ambisonic: no matrix, nothing happens");
        MixTestBus source(ChannelLayout::Mono, kFrames);
        source.Fill(SourceSample);
        MixTestBus destination(ChannelLayout::Ambisonic, kFrames);
        destination.MakeSilentOverGarbage(true);
        const auto before = destination.Snapshot();
        mixer.MixInto(*source, *destination, kFrames, pool);
        EXPECT_EQ(destination.Snapshot(), before);
        EXPECT_TRUE(destination->IsSilent());
    }
}

TEST(PanGainMixer, ZeroGainAddsNothing)
{
    vyr::MemoryPool pool(4096);
    PanGainMixer mixer;
    mixer.gain = 0.0f;
    for (const ChannelLayout layout : {ChannelLayout::Mono, ChannelLayout::Stereo, ChannelLayout::Ambisonic})
    {
        SCOPED_TRACE(static_cast<int>(layout));
        MixTestBus source(layout, kFrames);
        source.Fill([](int, int) { return INFINITY; });
        MixTestBus destination(layout, kFrames);
        destination.Fill(PriorSample);
        const auto before = destination.Snapshot();
        mixer.MixInto(*source, *destination, kFrames, pool);
        EXPECT_EQ(destination.Snapshot(), before);
    }
}

TEST(PanGainMixer, FrameCountIsClampedToBothBuses)
{
    vyr::MemoryPool pool(4096);
    MixTestBus source(ChannelLayout::Mono, 10);
    source.Fill(SourceSample);
    MixTestBus destination(ChannelLayout::Stereo, 20);
    destination.Fill(PriorSample);
    PanGainMixer().MixInto(*source, *destination, 1000, pool);
    EXPECT_NE(destination.At(0, 9), PriorSample(0, 9));
    EXPECT_EQ(destination.At(0, 10), PriorSample(0, 10));
}

TEST(PanGainMixer, MixingAllocatesNothing)
{
    const std::vector<float> gainRamp = GainRamp();
    std::vector<float> panCurve(kFrames, 0.1f);
    vyr::MemoryPool pool(1024);
    const ChannelLayout layouts[] = {ChannelLayout::Mono, ChannelLayout::Stereo, ChannelLayout::Lrc,
                                     ChannelLayout::Surround71, ChannelLayout::Ambisonic};
    const auto mixAll = [&](bool checked)
    {
        for (const ChannelLayout from : layouts)
        {
            for (const ChannelLayout to : layouts)
            {
                for (const bool curves : {false, true})
                {
                    MixTestBus source(from, kFrames);
                    source.Fill(SourceSample);
                    MixTestBus destination(to, kFrames);
                    PanGainMixer mixer;
                    mixer.law = PanGainMixer::kEqualPowerLaw;
                    mixer.constantPan = !curves;
                    mixer.panCurve = panCurve.data();
                    mixer.constantGain = !curves;
                    mixer.gainCurve = gainRamp.data();
                    if (checked)
                    {
                        vyr::test::ScopedAllocationCheck check;
                        mixer.MixInto(*source, *destination, kFrames, pool);
                    }
                    else
                        mixer.MixInto(*source, *destination, kFrames, pool);
                    pool.Rewind();
                }
            }
        }
    };
    mixAll(false); // warm-up: the pool reaches its working size
    mixAll(true);
}
} // namespace
