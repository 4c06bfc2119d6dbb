// The dual 20-type filter: a wide band passes with its polarity, DC is blocked, both cutoffs follow the key,
// construction against load, its own descriptions, fresh cores per voice, and bad values.
#include "CircuitFilterSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/AnalogFilters/MS20.h"
#include "Vyr/Effects/AnalogFilters/MS20Dual.h"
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

namespace ms20_dual_test
{
using vyr::FilterParameters;
using vyr::MS20Dual;
using vyr::MS20DualState;
using vyr::test::effects::EffectHarness;

constexpr float kRate = 48000.0f;
// Half a second at 48 kHz, so a tone at a multiple of 2 Hz fills the window with whole cycles;
// 1000 Hz gives 500.
constexpr std::size_t kWindow = 24000;

// Sets both cutoffs and both resonances through the element's parameters, with the resonances at
// zero unless a test asks for them. The effect types are registered before the ids are used.
std::shared_ptr<MS20Dual> MakeDual(float freq, float freqHP, float q = 0.0f, float qHP = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<MS20Dual>();
    filter->SetParameter(FilterParameters::FreqId(), freq);
    filter->SetParameter(MS20Dual::GetFreqHPId(), freqHP);
    filter->SetParameter(FilterParameters::QId(), q);
    filter->SetParameter(MS20Dual::GetQHPId(), qHP);
    return filter;
}

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    return vyr::test::circuit::Sine(hertz, length, amplitude, kRate);
}

// Measures one tone over kWindow samples starting at from. Callers pass two windows of signal and
// start at the second, which leaves the first half second for the filter to settle.
std::complex<double> Phasor(const std::vector<float>& signal, float hertz, std::size_t from)
{
    return vyr::test::circuit::TonePhasor(signal, hertz, from, kWindow, kRate);
}

// With corners at 20 Hz and 20 kHz, 1 kHz lies far from both, so the gain should be close to +1.
// The magnitude alone would also accept an inverted signal, so the real part is checked as well.
TEST(MS20DualTest, AWideBandPassesWithItsPolarityAndDirectCurrentIsBlocked)
{
    EffectHarness harness(MakeDual(20000.0f, 20.0f), vyr::ChannelLayout::Mono, kRate);
    const std::vector<float> in = Sine(1000.0f, 2 * kWindow, 0.01f);
    // Input and output are measured over the same samples, so the quotient cancels the sine's own
    // level and phase and leaves the filter's complex gain.
    const std::complex<double> gain =
        Phasor(harness.RunMono(in, 256), 1000.0f, kWindow) / Phasor(in, 1000.0f, kWindow);
    EXPECT_NEAR(std::abs(gain), 1.0, 0.03);
    EXPECT_GT(gain.real(), 0.9) << "the high-pass point is driven with the input itself";

    // The high-pass corner is raised to 100 Hz, whose time constant is under 2 ms. One second of
    // constant input is then ample for the last sample to fall to zero.
    EffectHarness dc(MakeDual(20000.0f, 100.0f), vyr::ChannelLayout::Mono, kRate);
    const std::vector<float> out = dc.RunMono(std::vector<float>(48000, 0.5f));
    EXPECT_NEAR(out.back(), 0.0f, 1e-4f);
}

TEST(MS20DualTest, BothCutoffsFollowTheKey)
{
    EffectHarness harness(MakeDual(4000.0f, 400.0f), vyr::ChannelLayout::Stereo, kRate);
    harness.Effect().SetParameter(FilterParameters::KeyTrackingId(), 1.0f);
    MS20DualState& state = harness.LiveState<MS20DualState>();
    // Note 48 is an octave below the neutral note 60, so full tracking multiplies by 2^(-12/12) =
    // 0.5: 4000 Hz becomes 2000 and 400 Hz becomes 200.
    state.note = 48.0f;
    // The note is written straight into the state, so the flag is set by hand to have the next run
    // work out the cores' coefficients again.
    state.dirty = true;
    harness.Run({vyr::test::effects::Noise(64, 1, 0.1f)});
    // One low-pass and one high-pass core per channel; the sizes are asserted before the cores are
    // indexed.
    ASSERT_EQ(state.lowPass.size(), 2u);
    ASSERT_EQ(state.highPass.size(), 2u);
    EXPECT_NEAR(state.lowPass[0].cutoff, 2000.0, 0.01);
    EXPECT_NEAR(state.highPass[0].cutoff, 200.0, 0.01);
}

// A new element and a loaded one start from different cutoffs: 3000 Hz when constructed, 1000 Hz
// when the document leaves Freq out. Changing either value would alter one of the two cases
// without the other.
TEST(MS20DualTest, ConstructionAgainstLoadAndItsOwnDescriptions)
{
    vyr::RegisterEffectElementTypes();
    auto made = vyr::ElementFactory::Instance().Create(vyr::String("MS20Dual"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetParameter<float>(FilterParameters::FreqId()), 3000.0f);
    EXPECT_EQ(made->GetParameter<float>(MS20Dual::GetFreqHPId()), 20.0f);
    tinyxml2::XMLDocument document;
    // Only Q is given, so the cutoff read after loading comes from the loader's fallback and not
    // from the document.
    document.Parse("<MS20Dual Name=\"D\" Q=\"0.3\"/>");
    auto loaded = vyr::ElementFactory::Instance().Create(vyr::String("MS20Dual"));
    ASSERT_TRUE(loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{},
                                  vyr::DocumentFormat::current));
    EXPECT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), 1000.0f);

    // The voltage and trim are separate descriptions from the single filter's, while the cutoff,
    // resonance and key tracking use the shared filter ids.
    EXPECT_NE(MS20Dual::GetReferenceVoltageId(), vyr::MS20::GetReferenceVoltageId());
    EXPECT_NE(MS20Dual::GetResonanceTrimId(), vyr::MS20::GetResonanceTrimId());
    const auto& registry = vyr::ParameterRegistry::Instance();
    const auto* voltage = registry.FindFloat(MS20Dual::GetReferenceVoltageId());
    EXPECT_EQ(std::string(voltage->ValueToText(nullptr, 0.5f).CStr()), "500 mV");
    const auto* freqHP = registry.FindFloat(MS20Dual::GetFreqHPId());
    EXPECT_EQ(freqHP->min, 20.0f);
    EXPECT_EQ(freqHP->max, 20000.0f);
    EXPECT_EQ(freqHP->defaultValue, 20.0f);
    EXPECT_EQ(freqHP->unit, vyr::ParameterUnit::Hertz);
    EXPECT_EQ(std::string(registry.FindFloat(MS20Dual::GetQHPId())->displayName.CStr()), "Resonance HP");

    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The position in this array is the generic parameter number, so Param2 has to reach the
    // high-pass cutoff and Param6 the resonance trim.
    const vyr::ParameterId slots[] = {FilterParameters::FreqId(),        FilterParameters::QId(),
                                      MS20Dual::GetFreqHPId(),           MS20Dual::GetQHPId(),
                                      MS20Dual::GetReferenceVoltageId(), FilterParameters::KeyTrackingId(),
                                      MS20Dual::GetResonanceTrimId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(made->ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
}

TEST(MS20DualTest, ANewVoiceStartsFromSilentCores)
{
    EffectHarness harness(MakeDual(900.0f, 200.0f, 1.0f, 1.0f), vyr::ChannelLayout::Stereo, kRate);
    harness.Run({vyr::test::effects::Noise(512, 2, 0.8f)});
    // The live core must hold a non-zero state first, otherwise the zeros found in the clone would
    // prove nothing.
    ASSERT_NE(harness.LiveState<MS20DualState>().lowPass[0].s1, 0.0);
    // The pool is declared before the clone and has to outlive it, since the clone and its core
    // vectors take their memory from it.
    vyr::MemoryPool pool(16 * 1024);
    auto* clone = static_cast<MS20DualState*>(harness.LiveState<MS20DualState>().Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->freq, 900.0f);
    EXPECT_EQ(clone->freqHP, 200.0f);
    EXPECT_EQ(clone->qHP, 1.0f);
    // Parameter values are copied but the flag starts set, so the fresh cores get their
    // coefficients when the voice first runs.
    EXPECT_TRUE(clone->dirty);
    ASSERT_EQ(clone->lowPass.size(), 2u);
    ASSERT_EQ(clone->highPass.size(), 2u);
    EXPECT_EQ(clone->lowPass.get_allocator().GetPool(), &pool);
    EXPECT_EQ(clone->lowPass[1].s1, 0.0);
    EXPECT_EQ(clone->highPass[1].s1, 0.0);
    // The clone is given back through the pool's own Destroy, not with delete, while the pool
    // still exists.
    vyr::MemoryPool::Destroy(clone);
}

TEST(MS20DualTest, ExtremeAndBadValuesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The columns are both cutoffs, both resonances, a value used for the trim and the key
    // tracking alike, and the voltage. The rows hold high settings, all NaN, and values such as a
    // negative cutoff and a zero voltage.
    const float values[][6] = {{20000.0f, 20000.0f, 1.0f, 1.0f, 1.0f, 5.0f},
                               {nan, nan, nan, nan, nan, nan},
                               {-5.0f, 1e9f, 7.0f, -3.0f, 9.0f, 0.0f}};
    for (const auto& v : values)
    {
        EffectHarness harness(MakeDual(1000.0f, 100.0f), vyr::ChannelLayout::Stereo, kRate);
        MS20DualState& state = harness.LiveState<MS20DualState>();
        // The filter is built with ordinary settings and the bad values go directly into the live
        // state, so the processing code itself has to cope with them.
        state.freq = v[0];
        state.freqHP = v[1];
        state.q = v[2];
        state.qHP = v[3];
        state.resonanceTrim = v[4];
        state.referenceVoltage = v[5];
        state.keyTracking = v[4];
        state.dirty = true;
        // The ASSERT ends the whole test at the first bad sample, so later rows do not run after a
        // failure. The first cutoff is printed to identify the row.
        for (const auto& channel : harness.Run({vyr::test::effects::Noise(4096, 4, 1.0f)}))
            for (const float sample : channel)
                ASSERT_TRUE(std::isfinite(sample)) << v[0];
    }
}
} // namespace ms20_dual_test
