// The vocal-synthesis and pulse-shape sets: the registry holds them with their defaults and labels, and no
// element of the product binds them.
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/InstrumentTestSupport.h"
#include "Vyr/Oscillators/SynthesisParameterSets.h"
#include "Vyr/Oscillators/VosimOscillator.h"

#include <gtest/gtest.h>

namespace
{
using vyr::ParameterId;
using vyr::ParameterRegistry;

// The fallback of -1 stands for an id with no float description. It cannot pass for a real default
// here, since every default this file expects is 0 or more.
float FloatDefault(ParameterId id)
{
    const auto* description = ParameterRegistry::Instance().Find<float>(id);
    return description != nullptr ? description->defaultValue : -1.0f;
}

TEST(SynthesisParameterSetsTest, TheRegistryHoldsTheSetsWithTheirDefaultsAndLabels)
{
    vyr::test::instrument::RegisterInstrumentTypes();
    const vyr::VocalSynthesisParameterIds& vocal = vyr::GetVocalSynthesisParameterIds();
    // One row for each float parameter. The name serves twice: it is compared with the registered
    // name, and it tells in a failure message which row broke.
    const struct
    {
        ParameterId id;
        const char* name;
        float value;
    } floats[] = {{vocal.breathiness, "Breathiness", 0.05f}, {vocal.voicing, "Voicing", 0.95f},
                  {vocal.openness, "Openness", 0.3f},        {vocal.growl, "Growl", 0.0f},
                  {vocal.asymmetry, "Asymmetry", 0.85f},     {vocal.vibratoRate, "VibratoRate", 6.0f},
                  {vocal.vibratoDepth, "VibratoDepth", 50.0f},
                  {vyr::GetPulseShapeParameterIds().pulseWidth, "PulseWidth", 0.5f},
                  {vyr::GetPulseShapeParameterIds().dutyCycle, "DutyCycle", 1.0f},
                  {vyr::GetPulseShapeParameterIds().skew, "Skew", 0.5f},
                  {vyr::GetPulseShapeParameterIds().offset, "Offset", 0.0f}};
    for (const auto& row : floats)
    {
        const auto* description = ParameterRegistry::Instance().Find<float>(row.id);
        // This has to be an assertion that stops the test, because the next two lines read through
        // the pointer.
        ASSERT_NE(description, nullptr) << row.name;
        EXPECT_EQ(description->name.ToStdString(), row.name);
        EXPECT_FLOAT_EQ(description->defaultValue, row.value) << row.name;
    }
    // The phoneme is an integer choice, so it is looked up with another value type and cannot be a
    // row of the float table above.
    const auto* phonem = ParameterRegistry::Instance().Find<std::int32_t>(vocal.phonem);
    ASSERT_NE(phonem, nullptr);
    // The labels are found by index: 5 gives AXR and 23 gives H#, while 54 has no label and gives
    // an empty text instead of failing.
    EXPECT_EQ(phonem->ValueToText(nullptr, 5).ToStdString(), "AXR");
    EXPECT_EQ(phonem->ValueToText(nullptr, 23).ToStdString(), "H#");
    EXPECT_EQ(phonem->ValueToText(nullptr, 54).ToStdString(), "");
    // The VOSIM oscillator's own "Phonem" is another description.
    EXPECT_NE(vocal.phonem, vyr::VosimOscillator::GetPhonemId());
    EXPECT_FLOAT_EQ(FloatDefault(vocal.breathiness), 0.05f);
}

TEST(SynthesisParameterSetsTest, NoElementReportsThem)
{
    vyr::test::instrument::RegisterInstrumentTypes();
    const vyr::VocalSynthesisParameterIds& vocal = vyr::GetVocalSynthesisParameterIds();
    const vyr::PulseShapeParameterIds& pulse = vyr::GetPulseShapeParameterIds();
    // The same twelve ids as in the test above, listed by hand: a parameter added to either set is
    // checked only once it is added here too.
    const ParameterId unbound[] = {vocal.breathiness, vocal.voicing,     vocal.openness,  vocal.growl,
                                   vocal.asymmetry,   vocal.vibratoRate, vocal.vibratoDepth, vocal.phonem,
                                   pulse.pulseWidth,  pulse.dutyCycle,   pulse.skew,      pulse.offset};
    // The elements are made by type name through the factory, so an element type is covered only
    // if its name stands in this list.
    for (const char* type : {"PluckOscillator", "Organ", "VosimOscillator", "WaveTableOscillator", "FmOscillator",
                             "NoiseOscillator", "SamplePlayer", "MinBlepGenerator"})
    {
        std::shared_ptr<vyr::Element> element = vyr::ElementFactory::Instance().Create(vyr::String(type));
        ASSERT_NE(element, nullptr) << type;
        // A null info means that the element does not bind the id. Eight types with twelve ids
        // each make 96 checks.
        for (const ParameterId id : unbound)
            EXPECT_EQ(element->FindParameterInfo(id), nullptr) << type << " binds " << id;
    }
}
} // namespace
