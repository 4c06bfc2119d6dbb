// The synth and its part list: insertion and removal with their signals, the "Selected Part" alias, parts
// groups, solo among parts, MIDI sources and the parts' default controller connections, the XML of a multi,
// the factory's types, the engine link, and the fixed order of the parameter ids.
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parts/Metronome.h"
#include "Vyr/Engine/Parts/PartsGroup.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Parts/SamplingUnit.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vyr::test::parts
{
namespace
{
struct PartLog : Trackable
{
    void OnInserted(PartsContainer*, BasicSynthElement* part)
    {
        events.push_back("+" + part->GetName().Get().ToStdString());
    }
    void OnRemoved(PartsContainer* container, BasicSynthElement* part)
    {
        events.push_back("-" + part->GetName().Get().ToStdString());
        stillListed = std::find(container->GetParts().begin(), container->GetParts().end(), part) !=
                      container->GetParts().end();
    }
    std::vector<std::string> events;
    bool stillListed = true;
};

String SelectedName(Synth& synth)
{
    BasicSynthElement* selected = synth.GetSelectedPart();
    return selected != nullptr ? selected->GetName().Get() : String();
}

std::vector<String> SourcePaths(Element& element, ParameterId id)
{
    std::vector<String> paths;
    ElementParamEnvelope* holder = element.GetParameterModulation(id);
    for (const SignalConnection* connection : holder->GetConnectionList(0))
        paths.push_back(connection->GetSourcePath());
    return paths;
}
} // namespace

TEST(SynthTest, PartsJoinAndLeaveTheListWithTheirSignals)
{
    auto synth = Make<Synth>();
    EXPECT_EQ(synth->GetName().Get(), "vyr");
    PartLog log;
    synth->PartInserted.Connect(&log, &PartLog::OnInserted);
    synth->PartRemoved.Connect(&log, &PartLog::OnRemoved);

    auto* a = new Part(0, 0, false);
    auto* b = new Part(0, 1, false);
    auto* c = new Part(0, 2, false);
    ASSERT_TRUE(synth->AddPart(a));
    ASSERT_TRUE(synth->AddPart(b));
    ASSERT_TRUE(synth->InsertPart(c, 1));
    EXPECT_EQ(synth->GetParts(), (std::vector<BasicSynthElement*>{a, c, b}));
    EXPECT_EQ(log.events, (std::vector<std::string>{"+Part 0", "+Part 1", "+Part 2"}));
    EXPECT_EQ(synth->FindElement(String("Part 2")), c);
    EXPECT_FALSE(synth->AddPart(a)) << "listed once";
    auto notAPart = Make<Program>();
    EXPECT_FALSE(synth->AddPart(notAPart.get()));

    std::weak_ptr<Element> watch = c->GetSharedPointer();
    synth->RemovePart(c);
    EXPECT_EQ(log.events.back(), "-Part 2");
    EXPECT_FALSE(log.stillListed) << "announced after the list changed";
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(synth->GetParts(), (std::vector<BasicSynthElement*>{a, b}));
}

TEST(SynthTest, SelectedPartAlwaysNamesAPartWhileThereIsOne)
{
    auto synth = Make<Synth>();
    EXPECT_EQ(synth->GetSelectedPart(), nullptr);
    auto* a = new Part(0, 0, false);
    auto* b = new Part(0, 0, false);
    auto* c = new Part(0, 0, false);
    synth->AddPart(a);
    synth->AddPart(b);
    synth->AddPart(c);
    EXPECT_EQ(synth->GetSelectedPart(), a) << "the first part added is selected";
    a->SetProgram(Make<Program>().get());
    EXPECT_EQ(synth->FindElement(String("Selected Part/Program")), a->GetProgram());

    synth->SelectPart(*b);
    synth->RemovePart(b);
    EXPECT_EQ(SelectedName(*synth), "Part 2") << "the next part takes over";
    synth->RemovePart(c);
    EXPECT_EQ(SelectedName(*synth), "Part 0") << "the last one hands over to the one before";
    synth->RemovePart(a);
    EXPECT_EQ(synth->GetSelectedPart(), nullptr);
    String target("Selected Part");
    EXPECT_TRUE(synth->ResolveChildAlias(target));
    EXPECT_EQ(target, "Part 0") << "the only part keeps the alias when it goes";
}

TEST(SynthTest, PartsGroupsHoldPartsAndPassOnTuning)
{
    auto synth = Make<Synth>();
    auto* group = new PartsGroup();
    ASSERT_TRUE(synth->AddPart(group));
    EXPECT_EQ(group->GetName().Get(), "PartsGroup 0");
    auto* part = new Part(0, 0, false);
    ASSERT_TRUE(group->AddPart(part));
    part->SetParameter(BasicSynthElement::GetCoarseTuneId(), std::int32_t{-3});
    auto program = Make<Program>();
    part->SetProgram(program.get());
    EXPECT_FLOAT_EQ(program->GetTotalTuning(), -3.0f);
    EXPECT_NE(dynamic_cast<HandleExclusiveGroupInterface*>(group), nullptr);
    EXPECT_NE(dynamic_cast<HandleExclusiveGroupInterface*>(synth.get()), nullptr);
    EXPECT_EQ(synth->GetSelectedPart(), group) << "the synth selects among its own entries";
}

TEST(SynthTest, SoloSilencesTheOtherPartsAfterAOneBlockFade)
{
    auto synth = Make<Synth>();
    auto* soloed = new Part(0, -1, false);
    auto* other = new Part(0, -1, false);
    soloed->SetProgram(MakeProgramWithLayer(nullptr, 0.25f).get());
    other->SetProgram(MakeProgramWithLayer(nullptr, 0.5f).get());
    synth->AddPart(soloed);
    synth->AddPart(other);
    PartsRig rig(synth);
    rig.Block({Note(true, 60)});
    const float both = rig.Out(10);

    soloed->SetParameter(BasicSynthElement::GetSoloId(), true);
    rig.Block();
    EXPECT_LT(rig.Out(10), both) << "the other part fades out";
    EXPECT_GT(rig.Out(10), both / 3.0f);
    rig.Block();
    const float alone = rig.Out(10);
    EXPECT_NEAR(alone, both / 3.0f, 1e-5f) << "only the soloed part (a third of the sum) is heard";

    soloed->SetParameter(BasicSynthElement::GetSoloId(), false);
    rig.Block();
    rig.Block();
    EXPECT_NEAR(rig.Out(10), both, 1e-5f);
}

TEST(SynthTest, NewPartsConnectVolumeExpressionAndPanToTheirControllers)
{
    {
        auto bare = Make<Part>(0, 0, true);
        EXPECT_TRUE(bare->GetControlSignalSources().empty())
            << "no MIDI sources in this build: no connections";
    }
    SourceMakers makers(0.5f);
    auto part = Make<Part>(0, 0, true);
    EXPECT_EQ(SourcePaths(*part, BasicSynthElement::GetGainId()),
              (std::vector<String>{String("@MIDI CC 7"), String("@MIDI CC 11")}));
    EXPECT_EQ(SourcePaths(*part, BasicSynthElement::GetPanId()),
              (std::vector<String>{String("@MIDI CC 10")}));
    EXPECT_EQ(Make<Part>(0, 0, false)->GetControlSignalSources().size(), 0u);

    std::vector<String> names;
    part->GetControlSignalSourceNames(names);
    EXPECT_EQ(names.size(), 130u);
    auto synth = Make<Synth>();
    ControlSignalSource* wheel = synth->FindControlSignalSource(String("@MIDI CC 1"), true);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->GetParent(), synth.get());
    EXPECT_EQ(synth->FindControlSignalSource(String("@Random"), true), nullptr)
        << "voice sources are the program's";
}

TEST(SynthTest, TheControllersScaleThePartsVolume)
{
    SourceMakers makers(0.5f);
    auto synth = Make<Synth>();
    auto* connected = new Part(0, 0, true);
    connected->RemoveConnection(BasicSynthElement::GetPanId(), String("SignalConnection 0"), false);
    connected->SetProgram(MakeProgramWithLayer(nullptr, 0.25f).get());
    synth->AddPart(connected);
    auto plainSynth = Make<Synth>();
    auto* plain = new Part(0, 0, false);
    plain->SetProgram(MakeProgramWithLayer(nullptr, 0.25f).get());
    plainSynth->AddPart(plain);
    PartsRig rig(synth);
    PartsRig plainRig(plainSynth);
    for (int i = 0; i < 3; ++i)
    {
        rig.Block({Note(true, 60)});
        plainRig.Block({Note(true, 60)});
    }
    EXPECT_NEAR(rig.Out(10), plainRig.Out(10) * 0.25f, 1e-5f) << "volume and expression at half each";
}

TEST(SynthTest, AMultiSurvivesASaveAndALoad)
{
    auto synth = Make<Synth>();
    synth->SetDisplayName(String("Master"));
    auto* first = new Part(0, 0, false);
    first->SetProgram(MakeProgramWithLayer().get());
    synth->AddPart(first);
    first->SetParameter(Part::GetMidiChannelId(), std::int32_t{5});
    first->SetParameter(Part::GetLowKeyId(), std::int32_t{36});
    first->SetParameter(Part::GetRestrictKeyRangeId(), true);
    auto* group = new PartsGroup();
    synth->AddPart(group);
    group->AddPart(new Part(0, 1, false));

    tinyxml2::XMLDocument document;
    ElementIOContext io;
    synth->SaveState(&document, io);
    const tinyxml2::XMLElement* node = document.FirstChildElement("Synth");
    ASSERT_NE(node, nullptr);

    auto loaded = Make<Synth>();
    ASSERT_TRUE(loaded->LoadState(node, ElementLoadContext(), DocumentFormat::current));
    ASSERT_EQ(loaded->GetParts().size(), 2u);
    auto* part = dynamic_cast<Part*>(loaded->GetParts()[0]);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetName().Get(), "Part 0");
    EXPECT_EQ(part->GetMidiChannel(), 5);
    EXPECT_EQ(part->GetLowKey(), 36);
    EXPECT_TRUE(part->GetRestrictKeyRange());
    ASSERT_NE(part->GetProgram(), nullptr);
    EXPECT_EQ(part->GetProgram()->GetLayers().size(), 1u);
    auto* loadedGroup = dynamic_cast<PartsGroup*>(loaded->GetParts()[1]);
    ASSERT_NE(loadedGroup, nullptr);
    EXPECT_EQ(loadedGroup->GetParts().size(), 1u);
    EXPECT_EQ(loaded->GetDisplayName(), "Master");
    EXPECT_EQ(loaded->GetSelectedPart(), part);

    // The older sampler's documents list the parts straight in the synth's node.
    tinyxml2::XMLDocument legacy;
    ASSERT_EQ(
        legacy.Parse("<Synth Name=\"vyr\"><Part Name=\"Lead\" MidiChannel=\"2\"><Program Name=\"P\"/></Part>"
                     "<Part Name=\"Bass\"/></Synth>"),
        tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(loaded->LoadState(legacy.FirstChildElement(), ElementLoadContext(), DocumentFormat::legacy));
    ASSERT_EQ(loaded->GetParts().size(), 2u);
    EXPECT_EQ(loaded->GetParts()[0]->GetName().Get(), "Lead");
    EXPECT_NE(static_cast<Part*>(loaded->GetParts()[0])->GetProgram(), nullptr);
    EXPECT_EQ(static_cast<Part*>(loaded->GetParts()[1])->GetProgram(), nullptr);
    EXPECT_EQ(SelectedName(*loaded), "Lead") << "a selection naming no part moves to the first";
}

TEST(SynthTest, TheFactoryMakesEveryTypeOfTheMulti)
{
    RegisterSynthParts();
    const ElementFactory& factory = ElementFactory::Instance();
    struct Expected
    {
        const char* type;
        const char* name;
    };
    for (const Expected& expected :
         {Expected{"Synth", "vyr"}, Expected{"PartsGroup", ""}, Expected{"Part", ""},
          Expected{"Program", "Program"}, Expected{"SamplePlayback", "SamplePlayback"},
          Expected{"Metronome", ""}, Expected{"SamplingUnit", ""}})
    {
        SCOPED_TRACE(expected.type);
        const ElementPtr made = factory.Create(String(expected.type));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeName().Get(), expected.type);
        EXPECT_EQ(made->GetName().Get(), expected.name);
    }
    const ElementPtr madePart = factory.Create(String("Part"));
    auto* part = dynamic_cast<Part*>(madePart.get());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetMidiInput(), 0);
    EXPECT_EQ(part->GetMidiChannel(), 0);
    EXPECT_TRUE(factory.FindType(String("SamplePlayback"))->IsHidden());
}

TEST(SynthTest, MetronomeAndSamplingUnitSaveLoadAndPassAudioThrough)
{
    RegisterSynthParts();
    for (const char* type : {"Metronome", "SamplingUnit"})
    {
        SCOPED_TRACE(type);
        const ElementPtr made = ElementFactory::Instance().Create(String(type));
        auto* element = dynamic_cast<ProcessingElement*>(made.get());
        ASSERT_NE(element, nullptr);
        element->SetName(String("Unit"));
        tinyxml2::XMLDocument document;
        ElementIOContext io;
        element->SaveState(&document, io);
        const ElementPtr again = ElementFactory::Instance().Create(String(type));
        ASSERT_TRUE(again->LoadState(document.FirstChildElement(type), ElementLoadContext(),
                                     DocumentFormat::current));
        EXPECT_EQ(again->GetName().Get(), "Unit");

        synth::TestBus bus;
        element->Prepare(512, 44100.0f);
        element->SetOutputBus(0, bus.bus.get());
        bus.Begin(64);
        bus.bus->GetWritePointers()[0][5] = 0.75f;
        RenderContext context;
        element->Process(context, 64);
        EXPECT_EQ(bus.At(0, 5), 0.75f);
        element->SetOutputBus(0, nullptr);
    }
}

TEST(SynthTest, InsideAnEngineTheSynthFollowsItsPreparationAndMainOutput)
{
    RegisterSynthParts();
    auto engine = std::make_shared<Engine>();
    synth::TestBus main;
    engine->Prepare(256, 48000.0f);
    engine->SetOutputBus(0, main.bus.get());
    auto synth = std::make_shared<Synth>();
    engine->AddProcessingChild(synth.get());
    EXPECT_TRUE(synth->IsPrepared());
    EXPECT_EQ(synth->GetSampleRate(), 48000.0f);
    EXPECT_EQ(synth->GetOutputBus(0), main.bus.get());

    synth::TestBus other;
    engine->SetOutputBus(0, other.bus.get());
    EXPECT_EQ(synth->GetOutputBus(0), other.bus.get());
    engine->RemoveProcessingChild(synth.get());
    EXPECT_EQ(synth->GetOutputBus(0), nullptr) << "a synth that left lets go of the engine's bus";
    engine->SetOutputBus(0, nullptr);
}

TEST(SynthTest, ParameterIdsFollowTheRegistrationOrder)
{
    RegisterSynthParts();
    const ParameterId part[] = {
        Part::GetMidiInputId(),         Part::GetMidiChannelId(),         Part::GetLowKeyId(),
        Part::GetHighKeyId(),           Part::GetLowVelocityId(),         Part::GetHighVelocityId(),
        Part::GetLowKeyFadeId(),        Part::GetHighKeyFadeId(),         Part::GetLowVelocityFadeId(),
        Part::GetHighVelocityFadeId(),  Part::GetRestrictKeyRangeId(),    Part::GetRestrictVelocityRangeId(),
        Part::GetStreamingId(),         Program::GetStreamingId(),        Program::GetPolyphonyId(),
        Program::GetNotePolyphonyId(),  Program::GetLoopProgramId(),      Program::GetProgramPathId(),
        SamplePlayback::GetPlayingId(), SamplePlayback::GetSamplePathId()};
    EXPECT_GT(part[0], BasicSynthElement::GetExclusiveGroupId());
    for (std::size_t k = 0; k + 1 < std::size(part); ++k)
        EXPECT_EQ(part[k + 1], part[k] + 1) << "after position " << k;
}
} // namespace vyr::test::parts
