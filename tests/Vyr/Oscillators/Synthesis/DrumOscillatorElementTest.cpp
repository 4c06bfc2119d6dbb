// The drum oscillator as an element: its parameters in registration order with their defaults and the
// values a new element starts from, the generic positions, the texts of its values, the frequency parser
// and the knob mappings of the rate, the filter Q and the times.
#include "Vyr/Oscillators/DrumOscillator.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using vyr::DrumOscillator;
using vyr::ParameterRegistry;
using vyr::String;
using D = vyr::DrumOscillator;

// Checks what the drum oscillator presents to the parameter system and the user interface, without
// rendering sound. The tests find a parameter's description in the shared registry through DrumId,
// then ask it for texts, parsed values or knob mappings. The drum goes along into those calls
// because some answers depend on its state: the rate's text and knob follow the PitchModType
// stored in it, so a test sets that first. DrumId registers the element types before each lookup,
// so no test needs another to have run, and repeated registration must leave the ids as they were.
vyr::ParameterId DrumId(D::Parameter parameter)
{
    vyr::RegisterOscillatorElementTypes();
    return D::GetParameterId(parameter);
}

// The value goes to the formatter as an argument and is not stored in the drum, which serves as
// context. The parameter has to be a float one, since the option parameters are found as
// std::int32_t.
std::string FloatText(DrumOscillator* drum, D::Parameter parameter, float value)
{
    return ParameterRegistry::Instance().Find<float>(DrumId(parameter))->ValueToText(drum, value).ToStdString();
}

TEST(DrumOscillatorElement, RegistersTwentyOneParametersInOrder)
{
    vyr::RegisterOscillatorElementTypes();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("DrumOscillator"));
    // The pointer borrows from made, which keeps the element alive until the test ends.
    auto* drum = dynamic_cast<DrumOscillator*>(made.get());
    ASSERT_NE(drum, nullptr);
    EXPECT_EQ(String(drum->GetDisplayType()), "Drum");
    EXPECT_EQ(drum->GetNumChannels(), 2);
    EXPECT_TRUE(drum->KeepsSoundingAfterStop());

    // What is expected of one parameter: registered is the default in its description, constructed
    // the value a new drum holds. They differ for PitchModRate (1 against 5) and NoiseFilterFreq
    // (1000 against 20000). For option parameters, low and registered are not compared.
    struct Row
    {
        const char* name;
        float low;
        float high;
        float registered;
        float constructed;
    };
    // Row p stands for the parameter with enum value p, so the order of the rows is itself under
    // test.
    const Row rows[] = {{"Mix", 0, 1, 0.5f, 0.5f},
                        {"EqFreq", 20, 20000, 1000, 1000},
                        {"EqGain", -40, 40, 0, 0},
                        {"Volume", -40, 40, 0, 0},
                        {"Distortion", 0, 1, 0, 0},
                        {"Waveform", 0, 3, 0, 0},
                        {"OscFreq", 20, 20000, 1000, 1000},
                        {"PitchModType", 0, 2, 0, 0},
                        {"PitchModAmount", -96, 96, 0, 0},
                        {"PitchModRate", 0, 20000, 1, 5},
                        {"OscAttack", 0, 10, 0, 0},
                        {"OscDecay", 0.01f, 10, 0.1f, 0.1f},
                        {"NoiseFilterMode", 0, 2, 0, 0},
                        {"NoiseFilterFreq", 20, 20000, 1000, 20000},
                        {"NoiseFilterQ", 0.1f, 10000, 0.7f, 0.7f},
                        {"NoiseEnvType", 0, 1, 0, 0},
                        {"NoiseAttack", 0, 10, 0, 0},
                        {"NoiseDecay", 0.005f, 10, 0.1f, 0.1f},
                        {"OscVelSens", 0, 1, 0, 0},
                        {"NoiseVelSens", 0, 1, 0, 0},
                        {"ModVelSens", 0, 1, 0, 0}};
    // A parameter added to the enum without a row stops the build here, before the loop could read
    // past the table.
    static_assert(std::size(rows) == D::kParameterCount);
    auto& registry = ParameterRegistry::Instance();
    for (std::uint32_t p = 0; p < D::kParameterCount; ++p)
    {
        const Row& row = rows[p];
        const vyr::ParameterId id = DrumId(static_cast<D::Parameter>(p));
        SCOPED_TRACE(row.name);
        if (p > 0)
            EXPECT_EQ(id, DrumId(static_cast<D::Parameter>(p - 1)) + 1);
        EXPECT_EQ(registry.GetDescription(id).name, row.name);
        EXPECT_EQ(registry.GetDescription(id).displayName, row.name);
        // A lookup with the wrong type gives null, which is how the loop tells float parameters
        // from option parameters.
        if (const auto* f = registry.Find<float>(id))
        {
            EXPECT_FLOAT_EQ(f->min, row.low);
            EXPECT_FLOAT_EQ(f->max, row.high);
            EXPECT_FLOAT_EQ(f->defaultValue, row.registered);
            EXPECT_FLOAT_EQ(drum->GetParameter<float>(id), row.constructed);
        }
        else
        {
            const auto* i = registry.Find<std::int32_t>(id);
            ASSERT_NE(i, nullptr);
            EXPECT_EQ(i->max, static_cast<std::int32_t>(row.high));
            EXPECT_EQ(i->widgetKind, vyr::ParameterWidget::OptionList);
            EXPECT_EQ(drum->GetParameter<std::int32_t>(id), static_cast<std::int32_t>(row.constructed));
        }
    }
}

TEST(DrumOscillatorElement, GenericPositionsFollowTheirOrder)
{
    DrumOscillator drum;
    const auto& generic = vyr::Element::GetGenericIds();
    // The generic order is not the registration order: Mix is registered first but stands at
    // position 2, while Waveform, registered sixth, stands at position 0.
    const D::Parameter order[] = {D::kWaveform,     D::kVolume,         D::kMix,           D::kEqFreq,
                                  D::kEqGain,       D::kDistortion,     D::kOscFreq,       D::kPitchModType,
                                  D::kPitchModAmount, D::kPitchModRate, D::kOscAttack,     D::kOscDecay,
                                  D::kNoiseFilterMode, D::kNoiseFilterFreq, D::kNoiseFilterQ, D::kNoiseEnvType,
                                  D::kNoiseAttack,  D::kNoiseDecay,     D::kOscVelSens,    D::kNoiseVelSens,
                                  D::kModVelSens};
    for (std::uint32_t k = 0; k < std::size(order); ++k)
        EXPECT_EQ(drum.ResolveParameterId(generic.GetId(k)), DrumId(order[k])) << k;
    // The drum fills positions 0 to 20. Position 21 is the first beyond them and comes back
    // unchanged instead of resolving to a parameter.
    EXPECT_EQ(drum.ResolveParameterId(generic.GetId(21)), generic.GetId(21));
}

TEST(DrumOscillatorElement, FrequencyMixAmountAndOptionTexts)
{
    DrumOscillator drum;
    EXPECT_EQ(FloatText(&drum, D::kOscFreq, 440.0f), "440.0 Hz (A3 +0 cents)");
    // Octaves are numbered so that 440 Hz is A3. 1000 Hz lies 14.21 semitones above it: 14
    // semitones lead to B4, and 21 cents remain.
    EXPECT_EQ(FloatText(&drum, D::kEqFreq, 1000.0f), "1.00 kHz (B4 +21 cents)");
    // On the MIDI scale this would be about note 135, above the top note 127, and the text has no
    // note name.
    EXPECT_EQ(FloatText(&drum, D::kNoiseFilterFreq, 20000.0f), "20.00 kHz");
    // The exact distance from G1 is 34.996 cents, so the expected 34 means the fraction is cut
    // off, not rounded.
    EXPECT_EQ(FloatText(&drum, D::kOscFreq, 100.0f), "100.0 Hz (G1 +34 cents)");
    // Each path stays at 0 dB up to the middle of the range and fades only beyond it. A silent
    // path reads -400 dB, a finite floor in place of minus infinity.
    EXPECT_EQ(FloatText(&drum, D::kMix, 0.0f), "OSC: 0.00 dB / NOISE: -400.00 dB");
    EXPECT_EQ(FloatText(&drum, D::kMix, 0.5f), "OSC: 0.00 dB / NOISE: 0.00 dB");
    EXPECT_EQ(FloatText(&drum, D::kMix, 1.0f), "OSC: -400.00 dB / NOISE: 0.00 dB");
    EXPECT_EQ(FloatText(&drum, D::kPitchModAmount, -12.5f), "-12.50 sm");

    auto& registry = ParameterRegistry::Instance();
    const auto text = [&](D::Parameter parameter, std::int32_t value)
    { return registry.Find<std::int32_t>(DrumId(parameter))->ValueToText(&drum, value).ToStdString(); };
    EXPECT_EQ(text(D::kWaveform, 3), "Pulse");
    EXPECT_EQ(text(D::kPitchModType, 2), "Noise");
    EXPECT_EQ(text(D::kNoiseFilterMode, 1), "Bandpass");
    EXPECT_EQ(text(D::kNoiseEnvType, 1), "Linear");
}

TEST(DrumOscillatorElement, RateTextFollowsTheModulationType)
{
    DrumOscillator drum;
    struct Case
    {
        std::int32_t type;
        float rate;
        const char* text;
    };
    // Type 0 shows the rate as a time, 1 / rate: 5 Hz gives 200 ms and 0.5 Hz gives 2 s, while
    // exactly one second still reads in milliseconds. A rate of 0 has no period and stays in Hz,
    // as does 0.0005 Hz, whose period would be 2000 s.
    const Case cases[] = {{1, 5.0f, "5.00 Hz"},    {2, 5.0f, "5.00 Hz"},       {2, 2500.0f, "2.50 kHz"},
                          {0, 5.0f, "200.00 ms"},  {0, 0.5f, "2.00 s"},        {0, 0.0f, "0 Hz"},
                          {0, 0.0005f, "0.0005 Hz"}, {0, 1.0f, "1000.00 ms"}};
    for (const Case& c : cases)
    {
        drum.SetParameter(DrumId(D::kPitchModType), c.type);
        EXPECT_EQ(FloatText(&drum, D::kPitchModRate, c.rate), c.text) << c.type << " " << c.rate;
    }
}

TEST(DrumOscillatorElement, FrequencyFieldsReadNumbersAndNoteNames)
{
    DrumOscillator drum;
    const auto* freq = ParameterRegistry::Instance().Find<float>(DrumId(D::kOscFreq));
    struct Case
    {
        const char* text;
        float hertz;
    };
    const Case cases[] = {{"440", 440.0f}, {"A3", 440.0f}, {"A4", 880.0f}, {"C3", 261.62558f}, {"1234.5", 1234.5f}};
    for (const Case& c : cases)
    {
        // Cleared for each case, so a parser that reports success without writing cannot pass on
        // the previous result.
        float value = 0.0f;
        EXPECT_TRUE(freq->TextToValue(&drum, String(c.text), value)) << c.text;
        EXPECT_NEAR(value, c.hertz, 0.01f) << c.text;
    }
    float value = 0.0f;
    EXPECT_FALSE(freq->TextToValue(&drum, String("loud"), value));
}

TEST(DrumOscillatorElement, KnobsAtHalfTravel)
{
    DrumOscillator drum;
    auto& registry = ParameterRegistry::Instance();
    const auto* rate = registry.Find<float>(DrumId(D::kPitchModRate));
    struct Case
    {
        std::int32_t type;
        float hertz;
    };
    // With type 0 the middle of the knob is a glide of one second, 1 / 1 Hz. The same description
    // serves all three types, as its mapping reads the type from the drum at each call.
    for (const Case c : {Case{0, 1.0f}, Case{1, 100.0f}, Case{2, 1000.0f}})
    {
        drum.SetParameter(DrumId(D::kPitchModType), c.type);
        float value = 0.5f;
        // The mapping works in place: value enters as a knob position and leaves in Hz, and
        // MapFromValue then has to bring back 0.5.
        rate->MapToValue(&drum, value);
        EXPECT_NEAR(value, c.hertz, c.hertz * 1e-4f) << c.type;
        rate->MapFromValue(&drum, value);
        EXPECT_NEAR(value, 0.5f, 1e-4f) << c.type;
    }
    // The glide time's knob: the shortest time (the top rate) at the bottom, ten seconds at the top.
    drum.SetParameter(DrumId(D::kPitchModType), std::int32_t{0});
    float bottom = 0.0f;
    rate->MapToValue(&drum, bottom);
    EXPECT_NEAR(bottom, 20000.0f, 1.0f);
    float top = 1.0f;
    rate->MapToValue(&drum, top);
    EXPECT_NEAR(top, 0.1f, 1e-5f);
    // Modulation moves the rate linearly in Hz.
    float linear = 0.5f;
    // The mapper spans 0 to 20000 Hz evenly, so half gives 10000 Hz, where the knob at half travel
    // gives 1 Hz for this type.
    rate->mapper->Map(&drum, linear);
    EXPECT_FLOAT_EQ(linear, 10000.0f);

    float q = 0.5f;
    registry.Find<float>(DrumId(D::kNoiseFilterQ))->MapToValue(&drum, q);
    // An even mapping of 0.1 to 10000 would give about 5000 here; the knob leaves half its travel
    // to values up to 30.
    EXPECT_NEAR(q, 30.0f, 0.01f);
    float decay = 0.5f;
    registry.Find<float>(DrumId(D::kOscDecay))->MapToValue(&drum, decay);
    // Half travel covers 5 % of the range: 0.01 + 0.05 x 9.99 is about 0.51 s.
    EXPECT_NEAR(decay, 0.01f + 0.05f * 9.99f, 0.01f);
}
} // namespace
