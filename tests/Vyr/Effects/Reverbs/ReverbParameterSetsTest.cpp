// The parameter vocabularies of the further reverb designs, read back through the registry: texts, parsers,
// band names, tables, defaults, ranges and mapper ends.

#include "Vyr/Effects/Reverbs/ReverbParameterSets.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Registers the types on each call, so a test finds its parameters whichever test runs first or
// alone.
const vyr::ParameterRegistry& Registry()
{
    vyr::RegisterEffectElementTypes();
    return vyr::ParameterRegistry::Instance();
}

// Finds a plate parameter by name among the float descriptions. Switches and table choices have
// other value types, so the tests look those up themselves with Find<bool> or Find<std::int32_t>.
const vyr::ParameterDescription<float>& PlateFloat(const char* name)
{
    const auto* d = Registry().Find<float>(vyr::GetPlateParameterId(name));
    EXPECT_NE(d, nullptr) << name;
    return *d;
}

// Passes no element, so it suits only texts that depend on the value alone.
std::string Text(const vyr::ParameterDescription<float>& d, float value)
{
    return d.ValueToText(nullptr, value).CStr();
}

TEST(PlateParameters, DecayAndMultiplierTextsAndTheirParsers)
{
    const auto& decay = PlateFloat("Decay");
    // Values below one second are shown in milliseconds. From there the decimals shrink as the
    // value grows, keeping about three digits: 9.99, 10.0, 100. 9999.4 still rounds to 9999, while
    // 9999.5 would round up to the 10000 maximum and is shown as endless.
    const std::pair<float, const char*> shown[] = {{0.25f, "250 ms"},  {0.5f, "500 ms"}, {1.0f, "1.00 s"},
                                                   {9.99f, "9.99 s"},  {10.0f, "10.0 s"}, {99.9f, "99.9 s"},
                                                   {100.0f, "100 s"},  {9999.4f, "9999 s"}, {9999.5f, "+oo"},
                                                   {10000.0f, "+oo"}};
    for (const auto& [value, text] : shown)
        EXPECT_EQ(Text(decay, value), text) << value;
    // The space before the unit is optional and a bare number counts as seconds, so "3" is 3 s.
    // "+oo" reads back as 10000, the top of the range.
    const std::pair<const char*, float> typed[] = {{"250 ms", 0.25f}, {"250ms", 0.25f}, {"2.5 s", 2.5f},
                                                   {"+oo", 10000.0f}, {"3", 3.0f}};
    for (const auto& [text, expected] : typed)
    {
        // Starts at -1, which no row expects, so a parser that returned true without writing a
        // value would fail the comparison.
        float value = -1.0f;
        ASSERT_TRUE(decay.TextToValue(nullptr, vyr::String(text), value)) << text;
        EXPECT_FLOAT_EQ(value, expected) << text;
    }
    float untouched = 7.0f;
    EXPECT_FALSE(decay.TextToValue(nullptr, vyr::String("fast"), untouched));
    // A text that contains "ms" is judged by the millisecond rule alone. "2 ms s" fails there and
    // is not tried again as seconds, although it also ends in "s".
    EXPECT_FALSE(decay.TextToValue(nullptr, vyr::String("2 ms s"), untouched)) << "\"ms\" text: that branch only";

    const auto& multiplier = PlateFloat("ThermalDampMult");
    // Factors below one are written as divisions by their reciprocal: 0.25 becomes "/ 4.00" and
    // 0.5 becomes "/ 2.00". One itself counts as a multiplication. Zero has no reciprocal and gets
    // a word of its own.
    const std::pair<float, const char*> factors[] = {{0.0f, "None"}, {0.25f, "/ 4.00"}, {1.0f, "x 1.00"},
                                                     {2.5f, "x 2.50"}, {0.5f, "/ 2.00"}};
    for (const auto& [value, text] : factors)
        EXPECT_EQ(Text(multiplier, value), text) << value;
    // The way back: "/ 4.00" is 1 / 4 = 0.25, and a number without a sign is taken as the factor
    // itself.
    const std::pair<const char*, float> read[] = {{"None", 0.0f}, {"/ 4.00", 0.25f}, {"x 2.50", 2.5f}, {"2", 2.0f}};
    for (const auto& [text, expected] : read)
    {
        float value = -1.0f;
        ASSERT_TRUE(multiplier.TextToValue(nullptr, vyr::String(text), value)) << text;
        EXPECT_FLOAT_EQ(value, expected) << text;
    }
    float value = 3.0f;
    EXPECT_FALSE(multiplier.TextToValue(nullptr, vyr::String("/ 0"), value)) << "no division by zero";
}

TEST(PlateParameters, FrequencyPercentAndSwitchTexts)
{
    // The unit changes at exactly 1000: 999 stays in Hz, 1000 is divided down to 1.00 kHz. The kHz
    // form keeps two decimals up to 20000, unlike the decay text, which drops them.
    const auto& fmax = PlateFloat("Fmax");
    EXPECT_EQ(Text(fmax, 999.0f), "999 Hz");
    EXPECT_EQ(Text(fmax, 1000.0f), "1.00 kHz");
    EXPECT_EQ(Text(fmax, 20000.0f), "20.00 kHz");
    const auto& mix = PlateFloat("Mix");
    // The stored mix runs from 0 to 1 and is shown times 100. Results of ten and more get one
    // decimal, smaller ones two, and zero none.
    EXPECT_EQ(Text(mix, 0.3f), "30.0 %");
    EXPECT_EQ(Text(mix, 1.0f), "100.0 %");
    EXPECT_EQ(Text(mix, 0.05f), "5.00 %");
    EXPECT_EQ(Text(mix, 0.0f), "0 %");
    // This parameter already holds a percentage: 0.2 reads as 0.20 %, where the mix's scaling
    // would make it 20.0 %.
    EXPECT_EQ(Text(PlateFloat("Anisotropy"), 0.2f), "0.20 %") << "unscaled";
    EXPECT_EQ(Text(PlateFloat("Area"), 2.0f), "2.00");
    // Tension is shown without decimals, whereas Area just above keeps two.
    EXPECT_EQ(Text(PlateFloat("Tension"), 1.0f), "1");
    const auto* lowcut = Registry().Find<bool>(vyr::GetPlateParameterId("EnableLowcut"));
    ASSERT_NE(lowcut, nullptr);
    EXPECT_EQ(std::string(lowcut->ValueToText(nullptr, true).CStr()), "on");
    EXPECT_EQ(std::string(lowcut->ValueToText(nullptr, false).CStr()), "off");
}

TEST(PlateParameters, BandNamesDefaultsAndRanges)
{
    const char* decayNames[] = {"Decay 0",   "Decay 31", "Decay 62", "Decay 125", "Decay 250", "Decay 500",
                                "Decay 1k",  "Decay 2k", "Decay 4k", "Decay 8k",  "Decay 16k", "Decay 20k"};
    // Band parameters are named by index, from BandDecay0 to BandDecay11, while the display names
    // carry the band labels. The order of the table above therefore fixes which index belongs to
    // which label.
    for (int i = 0; i < 12; ++i)
    {
        const auto& band = PlateFloat(("BandDecay" + std::to_string(i)).c_str());
        EXPECT_EQ(std::string(band.displayName.CStr()), decayNames[i]);
        // The default is the decay maximum, which the text shows as "+oo", so each band starts
        // with an endless decay.
        EXPECT_FLOAT_EQ(band.defaultValue, 10000.0f);
        EXPECT_EQ(Text(band, band.defaultValue), "+oo");
        EXPECT_FALSE(band.smoothed);
        const auto& gain = PlateFloat(("BandGain" + std::to_string(i)).c_str());
        // Dropping the six characters of "Decay " leaves the band label, so "Decay 31" yields
        // "Gain 31". The gain bands must use the same labels in the same order as the decay bands.
        EXPECT_EQ(std::string(gain.displayName.CStr()), "Gain " + std::string(decayNames[i]).substr(6));
        EXPECT_FLOAT_EQ(gain.min, -40.0f);
        EXPECT_FLOAT_EQ(gain.max, 20.0f);
    }
    // One expected description: lookup name, shown name, range, default (held in value) and
    // whether changes are smoothed.
    struct Case
    {
        const char* name;
        const char* display;
        float min, max, value;
        bool smoothed;
    };
    // Lookup names and shown names may differ, as with "Gain" and "Reverb Gain" or "RadiationDamp"
    // and "Air damp". Among these rows only the reverb gain and the low-cut frequency are
    // smoothed.
    const Case cases[] = {{"PreDelay", "Pre Delay", 0.0f, 1000.0f, 0.0f, false},
                          {"Decay", "Decay", 0.2f, 10000.0f, 2.0f, false},
                          {"Area", "Area", 0.6f, 6.0f, 2.0f, false},
                          {"AspectRatio", "Aspect Ratio", 0.05f, 20.0f, 2.0f, false},
                          {"Gain", "Reverb Gain", -20.0f, 20.0f, 0.0f, true},
                          {"RightMicrophoneX", "Right Mic. X", 0.0f, 1.0f, 0.84f, false},
                          {"LeftInputY", "Left In. Y", 0.0f, 1.0f, 0.585f, false},
                          {"RadiationDamp", "Air damp", 0.0f, 1.0f, 1.0f, false},
                          {"LowCutFreq", "Lowcut Freq", 10.0f, 200.0f, 50.0f, true}};
    for (const Case& c : cases)
    {
        const auto& d = PlateFloat(c.name);
        EXPECT_EQ(std::string(d.displayName.CStr()), c.display);
        EXPECT_FLOAT_EQ(d.min, c.min) << c.name;
        EXPECT_FLOAT_EQ(d.max, c.max) << c.name;
        EXPECT_FLOAT_EQ(d.defaultValue, c.value) << c.name;
        EXPECT_EQ(d.smoothed, c.smoothed) << c.name;
        // MapToValue works in place: it takes a normalised position and overwrites it with the
        // parameter value, so 0 must become the minimum and 1 the maximum.
        float low = 0.0f, high = 1.0f;
        d.MapToValue(nullptr, low);
        d.MapToValue(nullptr, high);
        // The tolerance is a thousandth of the range, since mapping curves need not hit their ends
        // exactly. For PreDelay that allows 1, for AspectRatio about 0.02.
        EXPECT_NEAR(low, c.min, 1e-3f * (c.max - c.min)) << c.name << " mapper's lower end";
        EXPECT_NEAR(high, c.max, 1e-3f * (c.max - c.min)) << c.name << " mapper's upper end";
    }
}

TEST(PlateParameters, QualityAndMaterialTablesAndTheirBoundedTexts)
{
    const auto* quality = Registry().Find<std::int32_t>(vyr::GetPlateParameterId("Quality"));
    const auto* material = Registry().Find<std::int32_t>(vyr::GetPlateParameterId("Material"));
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(material, nullptr);
    // The default is an index into the quality table, and index 1 is the entry shown as "Medium".
    EXPECT_EQ(quality->defaultValue, 1);
    EXPECT_EQ(std::string(quality->ValueToText(nullptr, 1).CStr()), "Medium");
    EXPECT_EQ(std::string(quality->ValueToText(nullptr, 5).CStr()), "Insane");
    EXPECT_EQ(std::string(material->ValueToText(nullptr, 1).CStr()), "Au");
    EXPECT_EQ(std::string(material->ValueToText(nullptr, 0).CStr()), "");
    // Indices just outside the table (-1 and 6) and far outside it must give a fixed word instead
    // of reading beyond the entries. The last quality index is 5.
    for (std::int32_t outside : {-1, 6, 1000})
        EXPECT_EQ(std::string(quality->ValueToText(nullptr, outside).CStr()), "Unknown") << outside;
    // The material table is one entry shorter, so 5 is already outside here although it is a valid
    // quality.
    for (std::int32_t outside : {-3, 5, 99})
        EXPECT_EQ(std::string(material->ValueToText(nullptr, outside).CStr()), "Unknown") << outside;
    EXPECT_EQ(vyr::GetPlateQualities()[3].maxModes, 12000);
    const auto& gold = vyr::GetPlateMaterials()[1];
    // The quotient is formed in single precision and then widened, which gives 666.66668… and not
    // the double quotient 666.66666…. The comparison is exact, so working it out in double would
    // fail and would change the constant the plate is built from.
    EXPECT_EQ(gold.c4, static_cast<double>(2000.0f / 3.0f));
    EXPECT_EQ(gold.c4, 666.6666870117188);
    EXPECT_EQ(vyr::GetPlateMaterials()[4].youngsModulus, 7e10);
}

TEST(PlateParameters, OnlyTheThreeSessionSwitchesAreNotSaved)
{
    const auto& registry = Registry();
    std::size_t unsaved = 0;
    // The count covers the whole plate set and the names below identify three unsaved members.
    // Together they show that there is no fourth, so a new unsaved parameter has to be added to
    // both checks.
    for (vyr::ParameterId id : vyr::GetPlateParameterIds())
        if (!registry.GetDescription(id).IsSerialized())
            ++unsaved;
    EXPECT_EQ(unsaved, 3u);
    for (const char* name : {"GeometryLock", "EnableDecayCompensation", "EnableSpatialAA"})
        EXPECT_FALSE(registry.GetDescription(vyr::GetPlateParameterId(name)).IsSerialized()) << name;
}

TEST(RoomReverbParameters, MetresGainsAndDefaults)
{
    const auto& registry = Registry();
    // The sets are addressed by position from here on, so the checks also pin the order of the
    // identifiers. Inserting a parameter in the middle shifts those behind it.
    const auto& ids = vyr::GetRoomReverbParameterIds();
    const auto* width = registry.Find<float>(ids[0]);
    EXPECT_EQ(Text(*width, 4.0f), "4.00 m");
    EXPECT_EQ(Text(*width, 12.5f), "12.50 m");
    const auto* early = registry.Find<float>(ids[12]);
    EXPECT_EQ(std::string(early->name.CStr()), "EarlyGain");
    // The stored gain is linear: 1 is shown as 0 dB, and 0, which has no finite logarithm, as "-oo
    // dB".
    EXPECT_EQ(Text(*early, 1.0f), "0.00 dB");
    EXPECT_EQ(Text(*early, 0.0f), "-oo dB");
    const auto* high = registry.Find<float>(ids[8]);
    EXPECT_FLOAT_EQ(high->defaultValue, high->min) << "FreqHigh starts at its minimum";
    // Parameters are found by name, so this spelling is part of the contract and must stay as it
    // is.
    EXPECT_EQ(std::string(registry.Find<float>(ids[4])->name.CStr()), "AbsorbtionLow");
    EXPECT_EQ(std::string(registry.Find<float>(ids[17])->displayName.CStr()), "Source Width");
}

TEST(DiffuseDelayParameters, DelayTimeMapperEndsCrossTalkAndTranspose)
{
    // The first parameter of both delay sets is the delay time, and the two must share the same
    // mapping from 0.01 to 1 without smoothing.
    const auto& registry = Registry();
    for (vyr::ParameterId delayId :
         {vyr::GetTransposingDiffuseDelayParameterIds()[0], vyr::GetNestedDiffuseDelayParameterIds()[0]})
    {
        const auto* delay = registry.Find<float>(delayId);
        float low = 0.0f, high = 1.0f;
        delay->MapToValue(nullptr, low);
        delay->MapToValue(nullptr, high);
        EXPECT_NEAR(low, 0.01f, 1e-6f);
        EXPECT_NEAR(high, 1.0f, 1e-6f);
        EXPECT_FALSE(delay->smoothed);
    }
    EXPECT_EQ(std::string(registry.Find<float>(vyr::GetNestedDiffuseDelayParameterIds()[0])->displayName.CStr()),
              "Delay");
    const auto* crossTalk = registry.Find<float>(vyr::GetTransposingDiffuseDelayParameterIds()[5]);
    EXPECT_FLOAT_EQ(crossTalk->min, -1.0f);
    EXPECT_FLOAT_EQ(crossTalk->defaultValue, 0.5f);
    // Cross-talk goes down to -1, so its text has to keep the sign. Only the first character is
    // checked, not the number's format.
    EXPECT_EQ(Text(*crossTalk, -0.5f).front(), '-');
    EXPECT_FLOAT_EQ(registry.Find<float>(vyr::GetNestedDiffuseDelayParameterIds()[6])->defaultValue, 0.0f);
    // Transpose is a whole-number parameter, so it is looked up as an integer; the float lookup
    // used for its neighbours is for another value type.
    const auto* transpose = registry.Find<std::int32_t>(vyr::GetTransposingDiffuseDelayParameterIds()[8]);
    ASSERT_NE(transpose, nullptr);
    EXPECT_EQ(transpose->defaultValue, 12);
}

TEST(FurtherReverbParameters, GranularModalPedalAndTheTwoSmallSets)
{
    const auto& registry = Registry();
    struct Case
    {
        vyr::ParameterId id;
        const char* name;
        float min, max, value;
        vyr::ParameterUnit unit;
    };
    // Each row picks a parameter by its position in its set and also gives the name expected
    // there, so a reordered set fails on the name before its ranges are compared.
    const Case cases[] = {
        {vyr::GetGranularReverbParameterIds()[0], "Decay", 0.1f, 1000.0f, 1.0f, vyr::ParameterUnit::Seconds},
        {vyr::GetGranularReverbParameterIds()[8], "Jitter", 0.0f, 0.5f, 0.0f, vyr::ParameterUnit::PercentNormalized},
        {vyr::GetModalReverbParameterIds()[0], "Decay", 0.1f, 20.0f, 1.0f, vyr::ParameterUnit::Seconds},
        {vyr::GetModalReverbParameterIds()[2], "FreqMin", 10.0f, 20000.0f, 20.0f, vyr::ParameterUnit::Hertz},
        {vyr::GetModalReverbParameterIds()[4], "ModalDensity", 0.01f, 0.1f, 0.1f, vyr::ParameterUnit::Hertz},
        {vyr::GetPedalResonanceParameterIds()[1], "DecayTime", 1.0f, 120.0f, 30.0f, vyr::ParameterUnit::Seconds},
        {vyr::GetPedalResonanceParameterIds()[3], "Mix", 0.0f, 1.0f, 0.15f, vyr::ParameterUnit::PercentNormalized},
        {vyr::GetDecayDelayCutoffParameterIds()[1], "Delay", 5.0f, 200.0f, 52.0f, vyr::ParameterUnit::MilliSeconds},
        {vyr::GetDecayDelayCutoffParameterIds()[2], "Cutoff", 1000.0f, 5000.0f, 3600.0f, vyr::ParameterUnit::Hertz},
        {vyr::GetDurationDensityParameterIds()[1], "Density", 10.0f, 3000.0f, 1000.0f, vyr::ParameterUnit::Generic},
        {vyr::GetDurationDensityParameterIds()[3], "Shape", -1.0f, 1.0f, 0.0f, vyr::ParameterUnit::PercentNormalized},
    };
    for (const Case& c : cases)
    {
        const auto* d = registry.Find<float>(c.id);
        // Stops the test here, because the checks that follow read through the pointer.
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(std::string(d->name.CStr()), c.name);
        EXPECT_FLOAT_EQ(d->min, c.min) << c.name;
        EXPECT_FLOAT_EQ(d->max, c.max) << c.name;
        EXPECT_FLOAT_EQ(d->defaultValue, c.value) << c.name;
        EXPECT_EQ(d->unit, c.unit) << c.name;
    }
    // This set has no separate shown names; the registry must give the plain name for each of its
    // parameters.
    for (vyr::ParameterId id : vyr::GetDurationDensityParameterIds())
        EXPECT_EQ(registry.GetDisplayName(id), registry.Find<float>(id)->name) << "display name is the name";
    const auto* cutoff = registry.Find<float>(vyr::GetDecayDelayCutoffParameterIds()[2]);
    float middle = 0.5f;
    cutoff->MapToValue(nullptr, middle);
    // Halfway along a logarithmic mapper lies the geometric mean of the ends: the root of 1000
    // times 5000, about 2236 Hz. A linear mapper would give 3000 and fail.
    EXPECT_NEAR(middle, std::sqrt(1000.0f * 5000.0f), 0.5f) << "logarithmic";
}
} // namespace
