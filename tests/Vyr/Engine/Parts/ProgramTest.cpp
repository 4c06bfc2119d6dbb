// A program and its layers: adopted layers are named, get the program's settings and their index, and follow
// later changes; "@" sources are made where connections name them; the stored passwords and the layers
// survive a save and a load.
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Parts/ProgramPassword.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Utils/Base64.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr::test::parts
{
namespace
{
/** Records the layers the program announces. */
struct LayerLog : Trackable
{
    void OnAdded(Program*, BasicSynthElement* layer) { added.push_back(layer); }
    void OnRemoved(Program* program, BasicSynthElement* layer)
    {
        removed.push_back(layer);
        layersWhenRemoved = program->GetLayers().size();
    }
    std::vector<BasicSynthElement*> added;
    std::vector<BasicSynthElement*> removed;
    std::size_t layersWhenRemoved = 0;
};

tinyxml2::XMLElement* Save(Element& element, tinyxml2::XMLDocument& document)
{
    ElementIOContext context;
    element.SaveState(&document, context);
    return document.FirstChildElement();
}

std::string Text(const tinyxml2::XMLDocument& document)
{
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}
} // namespace

TEST(ProgramTest, AdoptedLayersAreNamedAndGetTheProgramsSettings)
{
    auto program = Make<Program>();
    LayerLog log;
    program->LayerAdded.Connect(&log, &LayerLog::OnAdded);
    program->SetParameter(Program::GetPolyphonyId(), std::int32_t{8});
    program->SetParameter(Program::GetNotePolyphonyId(), std::int32_t{2});
    program->SetParameter(Program::GetStreamingId(), false);

    auto* first = new TestLayer();
    auto* named = new TestLayer(String("Pads"));
    auto* third = new TestLayer();
    for (TestLayer* layer : {first, named, third})
        ASSERT_TRUE(program->AddLayer(layer));

    EXPECT_EQ(first->GetName().Get(), "Layer 0");
    EXPECT_EQ(named->GetName().Get(), "Pads");
    EXPECT_EQ(third->GetName().Get(), "Layer 1");
    EXPECT_EQ(program->GetLayers(), (std::vector<BasicSynthElement*>{first, named, third}));
    EXPECT_EQ(log.added, program->GetLayers());
    std::int32_t index = 0;
    for (TestLayer* layer : {first, named, third})
    {
        EXPECT_EQ(layer->program, program.get());
        EXPECT_EQ(layer->voiceLimit, 8);
        EXPECT_EQ(layer->noteVoiceLimit, 2);
        EXPECT_FALSE(layer->streaming);
        EXPECT_EQ(layer->layerIndex, index++);
        EXPECT_EQ(layer->GetParent(), program.get());
    }
    EXPECT_FALSE(program->AddLayer(first)) << "a layer is listed once";
    auto notALayer = Make<synth::TestSynthElement>("Other");
    EXPECT_FALSE(program->AddLayer(notALayer.get()));
    EXPECT_EQ(program->GetLayers().size(), 3u);
}

TEST(ProgramTest, SettingsReachEveryLayerWhenTheyChange)
{
    TestLayer* first = nullptr;
    auto program = MakeProgramWithLayer(&first);
    auto* second = new TestLayer();
    program->AddLayer(second);
    EXPECT_EQ(first->voiceLimit, Program::kDefaultPolyphony);
    EXPECT_EQ(first->noteVoiceLimit, 0);
    EXPECT_TRUE(first->streaming);

    program->SetParameter(Program::GetPolyphonyId(), std::int32_t{4});
    program->SetParameterDeferred(Program::GetNotePolyphonyId(), std::int32_t{3}, true);
    program->ApplyPendingParameters();
    program->SetParameter(Program::GetStreamingId(), false);
    for (TestLayer* layer : {first, second})
    {
        EXPECT_EQ(layer->voiceLimit, 4);
        EXPECT_EQ(layer->noteVoiceLimit, 3);
        EXPECT_FALSE(layer->streaming);
    }
    program->SetParameter(Program::GetPolyphonyId(), std::int32_t{100000});
    EXPECT_EQ(second->voiceLimit, Program::kMaxPolyphony) << "limits stay in their range";
}

TEST(ProgramTest, RemovingALayerRenumbersTheOthersAndLetsItGo)
{
    TestLayer* first = nullptr;
    auto program = MakeProgramWithLayer(&first);
    auto* second = new TestLayer();
    program->AddLayer(second);
    LayerLog log;
    program->LayerRemoved.Connect(&log, &LayerLog::OnRemoved);
    std::weak_ptr<Element> watch = first->GetSharedPointer();

    program->RemoveLayer(first);
    EXPECT_EQ(log.removed, (std::vector<BasicSynthElement*>{first}));
    EXPECT_EQ(log.layersWhenRemoved, 1u) << "announced after the list changed";
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(program->GetLayers(), (std::vector<BasicSynthElement*>{second}));
    EXPECT_EQ(second->layerIndex, 0);
    program->RemoveLayer(first);
    EXPECT_EQ(log.removed.size(), 1u);
}

TEST(ProgramTest, MakesTheSourcesThatConnectionsBelowItName)
{
    TestLayer* layer = nullptr;
    auto program = MakeProgramWithLayer(&layer);
    EXPECT_EQ(program->FindControlSignalSource(String("@Random"), true), nullptr) << "no maker installed";

    SourceMakers makers;
    EXPECT_EQ(program->FindControlSignalSource(String("@Random"), false), nullptr)
        << "only made when asked to";
    ControlSignalSource* random = program->FindControlSignalSource(String("@Random"), true);
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(program->FindControlSignalSource(String("@Random"), true), random) << "made once";
    EXPECT_FALSE(random->IsSavedWithParent()) << "made again on first use, never saved";
    EXPECT_EQ(program->FindControlSignalSource(String("@Unknown"), true), nullptr);

    ModulationRequest request;
    request.parameterId = BasicSynthElement::GetGainId();
    request.source = String("@MIDI CC 1");
    layer->AddConnection(request, false);
    const auto& sources = program->GetControlSignalSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1]->GetName().Get(), "@MIDI CC 1") << "the connection's source lives in the program";

    std::vector<String> names;
    program->GetControlSignalSourceNames(names);
    ASSERT_EQ(names.size(), 130u);
    EXPECT_EQ(names.front(), "@MIDI CC 0");
    EXPECT_EQ(names[127], "@MIDI CC 127");
    EXPECT_EQ(names.back(), "@ChanAfterTouch");
}

TEST(ProgramTest, TotalTuningAddsThePartsTuning)
{
    auto part = Make<Part>(0, 0, false);
    part->SetParameter(BasicSynthElement::GetCoarseTuneId(), std::int32_t{2});
    part->SetParameter(BasicSynthElement::GetFineTuneId(), std::int32_t{-50});
    auto program = Make<Program>();
    part->SetProgram(program.get());
    EXPECT_FLOAT_EQ(program->GetTotalTuning(), 1.5f);
    EXPECT_FLOAT_EQ(Make<Program>()->GetTotalTuning(), 0.0f);
}

TEST(ProgramTest, PasswordTextsComeBackAsTheyWent)
{
    const String key = ProgramPassword::GetDocumentKey();
    EXPECT_EQ(key.Length(), 39u);
    for (const char* text : {"a", "1234567", "12345678", "123456789", "a longer password of 30 bytes!"})
    {
        SCOPED_TRACE(text);
        const String stored = ProgramPassword::Encode(String(text), key);
        EXPECT_FALSE(stored.Contains(text));
        EXPECT_EQ(stored.Length() % 4, 0u) << "Base64";
        EXPECT_EQ(ProgramPassword::Decode(stored, key), text);
        EXPECT_EQ(ProgramPassword::Encode(String(text), key), stored) << "the same text every time";
    }
    EXPECT_TRUE(ProgramPassword::Encode(String(""), key).IsEmpty());
    EXPECT_TRUE(ProgramPassword::Decode(String(""), key).IsEmpty());
    // Eight equal bytes give eight equal pieces: every piece starts the key stream afresh.
    const String twice = ProgramPassword::Encode(String("abcdefghabcdefgh"), key);
    std::vector<unsigned char> bytes;
    Base64::Decode(twice, bytes);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8, bytes.begin() + 8));
    // Whatever a document holds, decoding gives some text and never fails.
    EXPECT_NO_THROW(ProgramPassword::Decode(String("!!not base64~~"), key));
}

TEST(ProgramTest, StoredPasswordsSurviveASaveAndALoad)
{
    const String stored = ProgramPassword::Encode(String("secret"), ProgramPassword::GetDocumentKey());
    const std::string document = std::string("<Program Name=\"Program\" Password=\"") + stored.CStr() +
                                 "\" PasswordV2=\"opaqueStoredForm==\"/>";
    tinyxml2::XMLDocument source;
    ASSERT_EQ(source.Parse(document.c_str()), tinyxml2::XML_SUCCESS);
    auto program = Make<Program>();
    EXPECT_TRUE(program->IsPasswordEmpty());
    ASSERT_TRUE(
        program->LoadState(source.FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    EXPECT_FALSE(program->IsPasswordEmpty());

    tinyxml2::XMLDocument saved;
    tinyxml2::XMLElement* node = Save(*program, saved);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(String(node->Attribute("Password")), stored);
    EXPECT_STREQ(node->Attribute("PasswordV2"), "opaqueStoredForm==");
    EXPECT_EQ(Text(saved).find("secret"), std::string::npos) << "never written in clear";

    tinyxml2::XMLDocument onlyCurrent;
    ASSERT_EQ(onlyCurrent.Parse("<Program PasswordV2=\"x\"/>"), tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(
        program->LoadState(onlyCurrent.FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    EXPECT_FALSE(program->IsPasswordEmpty());
    tinyxml2::XMLDocument none;
    ASSERT_EQ(none.Parse("<Program/>"), tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(program->LoadState(none.FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    EXPECT_TRUE(program->IsPasswordEmpty()) << "a load replaces the passwords";
}

TEST(ProgramTest, LayersAndSettingsSurviveASaveAndALoad)
{
    auto program = Make<Program>();
    program->SetParameter(Program::GetPolyphonyId(), std::int32_t{6});
    program->SetParameter(Program::GetLoopProgramId(), true);
    program->SetParameter(Program::GetProgramPathId(), String("/Banks/Strings.vyrp"));
    program->AddLayer(new TestLayer(String("Low")));
    program->AddLayer(new TestLayer(String("High")));
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = Save(*program, document);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->FirstChildElement("Layers"), nullptr);

    auto loaded = Make<Program>();
    ElementLoadContext context;
    context.SetStreamingOverride(false);
    ASSERT_TRUE(loaded->LoadState(node, context, DocumentFormat::current));
    ASSERT_EQ(loaded->GetLayers().size(), 2u);
    EXPECT_EQ(loaded->GetLayers()[0]->GetName().Get(), "Low");
    EXPECT_EQ(loaded->GetLayers()[1]->GetName().Get(), "High");
    auto* high = dynamic_cast<TestLayer*>(loaded->GetLayers()[1]);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->voiceLimit, 6);
    EXPECT_EQ(high->layerIndex, 1);
    EXPECT_FALSE(high->streaming) << "the load's streaming override reaches the layers";
    EXPECT_FALSE(loaded->IsStreaming());
    EXPECT_TRUE(loaded->IsLoopProgram());
    EXPECT_EQ(loaded->GetProgramPath().ToString(), "/Banks/Strings.vyrp");
    EXPECT_GT(loaded->GetParameter<float>(Element::GetMemorySizeId()), 0.0f);

    // Loading again replaces the layers rather than adding to them.
    ASSERT_TRUE(loaded->LoadState(node, context, DocumentFormat::current));
    EXPECT_EQ(loaded->GetLayers().size(), 2u);
}

TEST(ProgramTest, TheBrowserPreviewKeepsItsSampleAndItsSwitch)
{
    auto preview = Make<SamplePlayback>(String("BrowserPreview"));
    auto* layer = new TestLayer();
    preview->AddLayer(layer);
    EXPECT_TRUE(preview->GetSamplePath().IsEmpty());

    preview->SetParameter(SamplePlayback::GetSamplePathId(), String("$Bank/Loops/a.wav"));
    EXPECT_EQ(preview->GetSamplePath(), "$Bank/Loops/a.wav");
    EXPECT_EQ(layer->kills, 1) << "the voices of the old sample stop";
    preview->SetSamplePath(String("$Bank/Loops/a.wav"));
    EXPECT_EQ(layer->kills, 1) << "the same sample again changes nothing";
    preview->SetParameter(SamplePlayback::GetPlayingId(), true);
    EXPECT_TRUE(preview->IsPlaying());

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = Save(*preview, document);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Attribute("Playing"), nullptr) << "an audition is never stored playing";
    EXPECT_STREQ(node->Attribute("SamplePath"), "$Bank/Loops/a.wav");

    preview->SetSamplePath(String());
    EXPECT_TRUE(preview->GetSamplePath().IsEmpty());
    EXPECT_EQ(layer->kills, 2);
}
} // namespace vyr::test::parts
