// The analysis elements' shared shape: three in the factory, all "Analysis"; every description its own id,
// held by the element and not modulatable; the choice-list texts, mapper midpoints, load clamping and generic
// orders; saved attributes; and audio passed sample for sample.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Analysis/DynamicAnalyzer.h"
#include "Vyr/Effects/Analysis/LoudnessMeter.h"
#include "Vyr/Effects/Analysis/Oscilloscope.h"
#include "Vyr/Effects/Analysis/PhaseMeter.h"
#include "Vyr/Effects/Analysis/SpectrogramAnalyzer.h"
#include "Vyr/Effects/Analysis/SpectrumAnalyzer.h"
#include "Vyr/Effects/Analysis/Tuner.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace analysis_elements_test
{
using vyr::ParameterId;

// Registers before it returns the registry, so a lookup made through here finds the descriptions
// whichever test runs first.
const vyr::ParameterRegistry& Registry()
{
    vyr::RegisterEffectElementTypes();
    return vyr::ParameterRegistry::Instance();
}

std::string IntText(ParameterId id, std::int32_t value, vyr::Element* element = nullptr)
{
    return Registry().Find<std::int32_t>(id)->ValueToText(element, value).CStr();
}

std::string FloatText(ParameterId id, float value)
{
    return Registry().Find<float>(id)->ValueToText(nullptr, value).CStr();
}

// MapToValue works in place: 0.5 goes in as the middle of the 0 to 1 control travel and comes back
// as the parameter's value there. Where that lands between min and max shows the mapper's shape.
float AtMiddle(ParameterId id)
{
    float value = 0.5f;
    Registry().Find<float>(id)->MapToValue(nullptr, value);
    return value;
}

std::shared_ptr<vyr::Element> Create(const char* type)
{
    Registry();
    return vyr::ElementFactory::Instance().Create(vyr::String(type));
}

// The factory's list is compared as a set, so its order doesn't matter. Three analysers can be
// made by name; the other four give null there, yet their type records carry the same kind and
// category and a creator that works when called directly.
TEST(AnalysisElementsTest, ExactlyThreeAnalysersInTheFactoryAllInAnalysis)
{
    Registry();
    const vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    std::vector<vyr::ElementTypeInfo> types;
    factory.GetTypes(types, vyr::ElementKind::Effect,
                     static_cast<std::int32_t>(vyr::EffectCategory::Analysis));
    std::set<std::string> names;
    for (const vyr::ElementTypeInfo& type : types)
        names.insert(type.GetTypeName().CStr());
    EXPECT_EQ(names, (std::set<std::string>{"PhaseMeter", "SpectrumAnalyzer", "Tuner"}));
    EXPECT_EQ(vyr::ElementFactory::GetCategoryName(vyr::ElementKind::Effect, 9), vyr::String("Analysis"));

    struct Made
    {
        const char* type;
        const char* displayType;
    };
    for (const Made& m : {Made{"PhaseMeter", "Phase Meter"}, Made{"SpectrumAnalyzer", "Spectrum Analyzer"},
                          Made{"Tuner", "Tuner"}})
    {
        // The static cast keeps null as null, so the check after it still catches a failed Create.
        const auto made = std::static_pointer_cast<vyr::ProcessingElement>(Create(m.type));
        ASSERT_NE(made, nullptr) << m.type;
        EXPECT_EQ(made->GetName(), vyr::String("")) << m.type;
        EXPECT_EQ(made->GetDisplayType().Get(), vyr::String(m.displayType)) << m.type;
    }
    for (const char* none : {"DynamicAnalyzer", "LoudnessMeter", "Oscilloscope", "SpectrogramAnalyzer"})
        EXPECT_EQ(Create(none), nullptr) << none;
    // The four without an entry still have their type records, of the same kind and category.
    for (const vyr::ElementTypeInfo* record :
         {&vyr::DynamicAnalyzer::GetTypeRecord(), &vyr::LoudnessMeter::GetTypeRecord(),
          &vyr::Oscilloscope::GetTypeRecord(), &vyr::SpectrogramAnalyzer::GetTypeRecord()})
    {
        EXPECT_EQ(record->GetKind(), vyr::ElementKind::Effect);
        EXPECT_EQ(record->GetCategory(), 9);
        EXPECT_NE(record->GetCreator()(record->GetTypeName()), nullptr);
    }
    EXPECT_EQ(vyr::Oscilloscope().GetDisplayType().Get(), vyr::String("Oscilloscope"));
    EXPECT_EQ(vyr::SpectrogramAnalyzer().GetDisplayType().Get(), vyr::String("Spectrogram"));
    EXPECT_EQ(vyr::DynamicAnalyzer().GetDisplayType().Get(), vyr::String("Dynamic Analyzer"));
    EXPECT_EQ(vyr::LoudnessMeter().GetDisplayType().Get(), vyr::String("Loudness Meter"));
}

// Several analysers use the same attribute name, so the name alone can't identify a description.
// Four `RefreshRate` descriptions have to give four ids with their own ranges; under a shared id,
// the range of one analyser would apply to another.
TEST(AnalysisElementsTest, EveryAnalyserRegistersItsOwnDescriptions)
{
    struct Refresh
    {
        ParameterId id;
        const char* owner;
        float min;
        float max;
        float defaultValue;
    };
    const Refresh refreshes[] = {
        {vyr::PhaseMeter::GetIdByName("RefreshRate"), "PhaseMeter", 20, 100, 20},
        {vyr::Tuner::GetIdByName("RefreshRate"), "Tuner", 40, 200, 100},
        {vyr::SpectrumAnalyzer::GetIdByName("RefreshRate"), "SpectrumAnalyzer", 40, 200, 100},
        {vyr::SpectrogramAnalyzer::GetIdByName("RefreshRate"), "SpectrogramAnalyzer", 20, 120, 50}};
    std::set<ParameterId> ids;
    for (const Refresh& r : refreshes)
    {
        const auto* description = Registry().Find<float>(r.id);
        ASSERT_NE(description, nullptr) << r.owner;
        // A duplicate id would collapse in the set and bring the count checked after the loop
        // below 4.
        ids.insert(r.id);
        EXPECT_EQ(description->ownerType, vyr::String(r.owner));
        EXPECT_EQ(description->displayName, vyr::String("Refresh"));
        EXPECT_EQ(description->min, r.min) << r.owner;
        EXPECT_EQ(description->max, r.max) << r.owner;
        EXPECT_EQ(description->defaultValue, r.defaultValue) << r.owner;
        EXPECT_EQ(description->unit, vyr::ParameterUnit::MilliSeconds) << r.owner;
    }
    EXPECT_EQ(ids.size(), 4u) << "four descriptions, four ids";
    EXPECT_NE(vyr::DynamicAnalyzer::GetRangeDecibelsId(),
              vyr::SpectrumAnalyzer::GetIdByName("RangeDecibels"));
    EXPECT_NE(vyr::DynamicAnalyzer::GetDecayId(), vyr::PhaseMeter::GetIdByName("Decay"));

    std::vector<ParameterId> all = {vyr::DynamicAnalyzer::GetDecayId(),
                                    vyr::DynamicAnalyzer::GetRangeDecibelsId()};
    // A braced list in a range-for needs one element type, so id lists held in different container
    // types can't share a loop and are appended in groups.
    for (const auto* group : {&vyr::PhaseMeter::GetIds(), &vyr::Tuner::GetIds()})
        all.insert(all.end(), group->begin(), group->end());
    for (const auto* group : {&vyr::SpectrumAnalyzer::GetIds(), &vyr::SpectrogramAnalyzer::GetIds()})
        all.insert(all.end(), group->begin(), group->end());
    all.insert(all.end(), vyr::Oscilloscope::GetIds().begin(), vyr::Oscilloscope::GetIds().end());
    for (const ParameterId id : all)
    {
        // Find is typed and returns null when the id belongs to a parameter of the other type, so
        // float is tried first and int32 second. An id that is neither fails the assertion.
        const vyr::ParameterDescriptionBase* base = Registry().Find<float>(id);
        if (base == nullptr)
            base = Registry().Find<std::int32_t>(id);
        ASSERT_NE(base, nullptr) << id;
        EXPECT_TRUE(base->IsElementHeld()) << base->name.CStr();
        EXPECT_FALSE(base->IsModulatable()) << base->name.CStr();
        EXPECT_TRUE(base->IsSerialized()) << base->name.CStr();
    }
}

TEST(AnalysisElementsTest, ChoiceListsAndValueTexts)
{
    const ParameterId trigger = vyr::Oscilloscope::GetIdByName("TriggerMode");
    EXPECT_EQ(IntText(trigger, 0), "Clock");
    EXPECT_EQ(IntText(trigger, 1), "Rising");
    EXPECT_EQ(IntText(trigger, 2), "Falling");
    EXPECT_EQ(IntText(trigger, 3), "None");
    EXPECT_EQ(vyr::Oscilloscope().GetParameter<std::int32_t>(trigger), 3) << "a new oscilloscope shows None";

    const ParameterId spectrumSize = vyr::SpectrumAnalyzer::GetIdByName("LogFFTSize");
    const ParameterId spectrogramSize = vyr::SpectrogramAnalyzer::GetIdByName("LogFFTSize");
    const char* sizes[] = {"1024", "2048", "4096", "8192", "16384", "32768"};
    // The stored value is the exponent and the text is the size: 10 + k shows 2^(10 + k), so 10
    // reads 1024 and 15 reads 32768. The spectrogram stops at 14, which is 16384.
    for (std::int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(IntText(spectrumSize, 10 + k), sizes[k]);
    EXPECT_EQ(Registry().Find<std::int32_t>(spectrumSize)->max, 15);
    EXPECT_EQ(Registry().Find<std::int32_t>(spectrogramSize)->max, 14);
    EXPECT_EQ(Registry().Find<std::int32_t>(spectrumSize)->displayName, vyr::String("FFT size"));

    vyr::SpectrumAnalyzer spectrum;
    // Reads the value a new element holds and hands over the element too, so what is tested is the
    // text its own default would show.
    const auto shown = [](vyr::Element& e, ParameterId id)
    { return IntText(id, e.GetParameter<std::int32_t>(id), &e); };
    EXPECT_EQ(shown(spectrum, spectrumSize), "2048");
    EXPECT_EQ(shown(spectrum, vyr::SpectrumAnalyzer::GetIdByName("GraphType")), "Line");
    EXPECT_EQ(shown(spectrum, vyr::SpectrumAnalyzer::GetIdByName("XScaleType")), "Log");
    EXPECT_EQ(shown(spectrum, vyr::SpectrumAnalyzer::GetIdByName("WindowType")), "Blackman-Harris");
    vyr::SpectrogramAnalyzer spectrogram;
    EXPECT_EQ(shown(spectrogram, spectrogramSize), "2048");
    EXPECT_EQ(shown(spectrogram, vyr::SpectrogramAnalyzer::GetIdByName("WindowType")), "Blackman-Harris");
    EXPECT_EQ(shown(spectrogram, vyr::SpectrogramAnalyzer::GetIdByName("ColorMap")), "Fire");
    EXPECT_EQ(Registry().Find<std::int32_t>(vyr::SpectrogramAnalyzer::GetIdByName("WindowType"))->displayName,
              vyr::String("Window"));

    EXPECT_EQ(IntText(vyr::PhaseMeter::GetIdByName("AmpMode"), 1), "dB");
    EXPECT_EQ(FloatText(vyr::PhaseMeter::GetIdByName("Decay"), 0.0f), "0 ms");
    EXPECT_EQ(IntText(vyr::Tuner::GetIdByName("FreqMin"), 0), "C-2");
    // Note names start at C-2 for 0, so the octave is note / 12 - 2: 60 / 12 - 2 = 3 gives C3, and
    // 127 = 10 * 12 + 7 gives the G of octave 8.
    EXPECT_EQ(IntText(vyr::Tuner::GetIdByName("FreqMin"), 24), "C0");
    EXPECT_EQ(IntText(vyr::Tuner::GetIdByName("FreqMin"), 60), "C3");
    EXPECT_EQ(IntText(vyr::Tuner::GetIdByName("FreqMax"), 127), "G8");

    const ParameterId triggerFreq = vyr::Oscilloscope::GetIdByName("TriggerFreq");
    // Searching with the leading space tells the units apart, as " Hz" doesn't occur inside "
    // kHz". The digits are left unchecked.
    EXPECT_NE(FloatText(triggerFreq, 440.0f).find(" Hz"), std::string::npos);
    EXPECT_NE(FloatText(triggerFreq, 2000.0f).find(" kHz"), std::string::npos);
}

// 632.46 is sqrt(20 * 20000), a purely logarithmic midpoint. The spectrogram's refresh runs from
// 20 to 120, where a logarithmic middle would be 48.99 and a linear one 70; 54.83 is sqrt(40 *
// 140) - 20, a logarithmic mapping with both ends shifted by 20. The spectrum's 40 to 200 gives
// the plain average, 120.
TEST(AnalysisElementsTest, MapperMidpoints)
{
    EXPECT_NEAR(AtMiddle(vyr::Oscilloscope::GetIdByName("TriggerFreq")), 632.46f, 0.01f);
    EXPECT_NEAR(AtMiddle(vyr::SpectrogramAnalyzer::GetIdByName("RefreshRate")), 54.83f, 0.01f);
    EXPECT_NEAR(AtMiddle(vyr::SpectrogramAnalyzer::GetIdByName("Duration")), 6.87f, 0.01f);
    EXPECT_NEAR(AtMiddle(vyr::DynamicAnalyzer::GetDecayId()), 31.62f, 0.01f) << "offset 0";
    EXPECT_NEAR(AtMiddle(vyr::SpectrumAnalyzer::GetIdByName("RefreshRate")), 120.0f, 1e-3f) << "linear";
}

// Loading brings a value outside the range to the nearest limit instead of refusing it: Gain 50
// becomes 40 and size 15 becomes 14, although 15 is valid for the spectrum analyser. The saving
// half compares attribute names, not their values.
TEST(AnalysisElementsTest, LoadingClampsAndSavingWritesTheParameters)
{
    tinyxml2::XMLDocument document;
    document.Parse("<Oscilloscope Gain=\"50\"/><SpectrogramAnalyzer LogFFTSize=\"15\"/>");
    vyr::Oscilloscope scope;
    scope.LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    EXPECT_EQ(scope.GetParameter<float>(vyr::Oscilloscope::GetIdByName("Gain")), 40.0f);
    vyr::SpectrogramAnalyzer spectrogram;
    spectrogram.LoadState(document.FirstChildElement()->NextSiblingElement(), vyr::ElementLoadContext{},
                          vyr::DocumentFormat::current);
    EXPECT_EQ(spectrogram.GetParameter<std::int32_t>(vyr::SpectrogramAnalyzer::GetIdByName("LogFFTSize")),
              14);

    // Saves into a fresh document and collects the attribute names of the element written there.
    // The set makes the later comparison independent of the order in which they were saved.
    const auto attributes = [](vyr::Element& element)
    {
        tinyxml2::XMLDocument saved;
        vyr::ElementIOContext context;
        element.SaveState(&saved, context);
        std::set<std::string> names;
        for (const tinyxml2::XMLAttribute* a = saved.FirstChildElement()->FirstAttribute(); a != nullptr;
             a = a->Next())
            names.insert(a->Name());
        return names;
    };
    vyr::LoudnessMeter meter;
    vyr::Tuner tuner;
    std::set<std::string> base = attributes(meter);
    std::set<std::string> withTuner = attributes(tuner);
    for (const char* own : {"RefreshRate", "FreqMin", "FreqMax"})
    {
        EXPECT_EQ(base.count(own), 0u) << own;
        // `erase` does two jobs: it returns 1 if the name was saved, and it removes the name, so
        // that what is left can be compared with the loudness meter's attributes after the loop.
        EXPECT_EQ(withTuner.erase(own), 1u) << own;
    }
    EXPECT_EQ(withTuner, base) << "the tuner adds only its three";
}

// A generic id is a position, and each type gives the positions its own order: position 0 is the
// gain on the oscilloscope, the refresh rate on the phase meter and the FFT size on the
// spectrogram. Reordering a type's list changes which control a position reaches.
TEST(AnalysisElementsTest, GenericOrders)
{
    const auto generic = vyr::Element::GetGenericIds();
    const auto at = [&generic](vyr::Element& e, std::uint32_t k)
    { return e.ResolveParameterId(generic.GetId(k)); };
    vyr::Oscilloscope scope;
    EXPECT_EQ(at(scope, 0), vyr::Oscilloscope::GetIdByName("Gain"));
    EXPECT_EQ(at(scope, 1), vyr::Oscilloscope::GetIdByName("Zoom"));
    EXPECT_EQ(at(scope, 2), vyr::Oscilloscope::GetIdByName("TriggerMode"));
    EXPECT_EQ(at(scope, 4), vyr::Oscilloscope::GetIdByName("TriggerFreq"));
    vyr::PhaseMeter phase;
    EXPECT_EQ(at(phase, 0), vyr::PhaseMeter::GetIdByName("RefreshRate"));
    EXPECT_EQ(at(phase, 1), vyr::PhaseMeter::GetIdByName("Decay"));
    vyr::Tuner tuner;
    EXPECT_EQ(at(tuner, 1), vyr::Tuner::GetIdByName("FreqMin"));
    vyr::SpectrumAnalyzer spectrum;
    EXPECT_EQ(at(spectrum, 0), vyr::SpectrumAnalyzer::GetIdByName("RefreshRate"));
    EXPECT_EQ(at(spectrum, 3), vyr::SpectrumAnalyzer::GetIdByName("LogFFTSize"));
    vyr::SpectrogramAnalyzer spectrogram;
    EXPECT_EQ(at(spectrogram, 0), vyr::SpectrogramAnalyzer::GetIdByName("LogFFTSize"));
    vyr::DynamicAnalyzer dynamic;
    EXPECT_EQ(at(dynamic, 1), vyr::DynamicAnalyzer::GetRangeDecibelsId());
}

// Starts from a description that already has an entry with value 5, so a call that appended would
// leave three entries. The new values are the label positions, and min and max follow from the
// count: 2 labels give a range of 0 to 1.
TEST(AnalysisElementsTest, MakeEnumEntriesReplacesTheList)
{
    vyr::ParameterDescription<std::int32_t> description("Mode", 0);
    description.entries.push_back({5, vyr::String("Old")});
    const char* labels[] = {"Linear", "dB"};
    vyr::MakeEnumEntries(description, labels, 2);
    ASSERT_EQ(description.entries.size(), 2u);
    EXPECT_EQ(description.entries[0].value, 0);
    EXPECT_EQ(description.entries[1].name, vyr::String("dB"));
    EXPECT_EQ(description.min, 0);
    EXPECT_EQ(description.max, 1);
}

// Analysers may look at the signal but not alter it, so the comparison has no tolerance. The seeds
// differ to make the channels distinct; swapping or summing left and right would fail. The
// elements are built directly, as four of them can't be made by the factory.
TEST(AnalysisElementsTest, EveryAnalyserPassesItsInputSampleForSample)
{
    const std::vector<float> left = vyr::test::effects::Noise(1500, 21, 0.8f);
    const std::vector<float> right = vyr::test::effects::Noise(1500, 22, 0.8f);
    std::vector<std::shared_ptr<vyr::Element>> analysers = {std::make_shared<vyr::DynamicAnalyzer>(),
                                                            std::make_shared<vyr::LoudnessMeter>(),
                                                            std::make_shared<vyr::Oscilloscope>(),
                                                            std::make_shared<vyr::PhaseMeter>(),
                                                            std::make_shared<vyr::SpectrumAnalyzer>(),
                                                            std::make_shared<vyr::SpectrogramAnalyzer>(),
                                                            std::make_shared<vyr::Tuner>()};
    for (const auto& analyser : analysers)
    {
        vyr::test::effects::EffectHarness harness(analyser, vyr::ChannelLayout::Stereo);
        const auto out = harness.Run({left, right}, 100);
        EXPECT_EQ(out[0], left) << analyser->GetTypeName().Get().CStr();
        EXPECT_EQ(out[1], right) << analyser->GetTypeName().Get().CStr();
        // The list holds Element pointers, while the tail is asked of ProcessingElement, hence the
        // cast. Zero means that the output ends with the input.
        EXPECT_EQ(static_cast<vyr::ProcessingElement&>(*analyser).GetTailLength(harness.Context()), 0);
    }
}
} // namespace analysis_elements_test
