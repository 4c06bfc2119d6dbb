// Program files from any volume: the loader's whole road (converters, the first entry of a ZIP archive,
// the plain document) and the bank description. A broken or hostile file gives no program, or a program
// that is not marked modified; it never crashes, hangs or allocates without bound (an archive may declare
// any size for its entry).
#include "support/FuzzTarget.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/EventProcessors/MicroTuner.h"
#include "Vyr/EventProcessors/MidiOut.h"
#include "Vyr/EventProcessors/MidiPlayer.h"
#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/SequencerTrack.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Import/BankDescription.h"
#include "Vyr/Import/VolumeElementLoader.h"
#include "Vyr/Import/ZippedProgramDocument.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ProgramFileFuzzing
{
using vyr::fuzz::Fail;

/** One file, "Bank/File.vyrp", whose bytes each input replaces; a version-1 container, so that the bank
    description is read too. */
class InputVolume : public vyr::Volume
{
  public:
    InputVolume()
        : Volume("FuzzBank.vyf", "FuzzBank.vyf", vyr::Path(), KindContainer, MediaFixedDisk, true, false)
    {
    }

    std::string file;
    std::string description;

    void List(const vyr::Path&, std::vector<vyr::Path>&) override {}
    vyr::PathAttributes GetAttributes(const vyr::Path& localPath) override
    {
        const std::string local = localPath.ToString().ToStdString();
        if (local == "Bank/File.vyrp" || local == "description.xml")
            return {true, false, true, true};
        return {};
    }
    std::unique_ptr<vyr::InputStream> CreateInputStream(const vyr::Path& localPath) override
    {
        const std::string local = localPath.ToString().ToStdString();
        const std::string* bytes = local == "Bank/File.vyrp"    ? &file
                                   : local == "description.xml" ? &description
                                                                : nullptr;
        if (bytes == nullptr)
            return nullptr;
        return std::make_unique<vyr::DefaultInputStream>(
            new juce::MemoryInputStream(bytes->data(), bytes->size(), true), true);
    }
    std::unique_ptr<vyr::OutputStream> CreateOutputStream(const vyr::Path&, bool) override { return nullptr; }
    bool CreateDirectory(const vyr::Path&, bool) override { return false; }
    bool Delete(const vyr::Path&, bool) override { return false; }
    bool IsVersionOneContainer() const override { return true; }
};

InputVolume& TheVolume()
{
    static const std::shared_ptr<InputVolume> volume = []
    {
        vyr::RegisterSynthElementTypes();
        vyr::RegisterEventProcessorElementTypes();
        auto made = std::make_shared<InputVolume>();
        made->description =
            "<BANK><PATH_NODE Name=\"Bank\"><DESCRIPTION>a<br/>b</DESCRIPTION></PATH_NODE></BANK>";
        vyr::VFSHolder::GetInstance()->Mount(made);
        return made;
    }();
    return *volume;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> entry;
    vyr::String why;
    const vyr::ZippedDocumentResult zipped = vyr::ReadFirstZipEntry(data, size, entry, why);
    if (zipped == vyr::ZippedDocumentResult::Read &&
        static_cast<std::int64_t>(entry.size()) > vyr::kMaxZippedDocumentBytes)
        Fail("a zipped entry beyond the limit was read");
    if (zipped != vyr::ZippedDocumentResult::Read && !entry.empty())
        Fail("a refused zipped entry left its bytes behind");

    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)vyr::FindBankDescription(vyr::String(text), vyr::String("Bank/File.vyrp"));

    InputVolume& volume = TheVolume();
    volume.file = text;
    std::shared_ptr<vyr::Element> program =
        vyr::LoadVolumeElement(volume, vyr::Path("Bank/File.vyrp"), true, nullptr);
    if (program != nullptr)
    {
        if (dynamic_cast<vyr::Program*>(program.get()) == nullptr)
            Fail("the loader returned an element that is no program");
        if (program->IsModified())
            Fail("a loaded program is marked modified");
    }
}

/** A layer-rule tree of every rule type, nested, each child with the attributes its parent's type reads, and
    a second tree whose children's rules do not fit their parent's type. */
void AddRuleTrees(vyr::Program& program)
{
    const char* trees[] = {
        R"(<Dimension><DimensionNode Type="2"><Children>)"
        R"(<DimensionNode Key="24" Type="1" CC="1"><Children><DimensionNode Min="0" Max="63" Type="3"><Children>)"
        R"(<DimensionNode Min="-8192" Max="-1" Type="5"><Children><DimensionNode Min="0" Max="20" Type="6"><Children>)"
        R"(<DimensionNode Min="0" Max="10" Type="7"><Children><DimensionNode Type="8"><Children><DimensionNode)"
        R"( Type="10"><Children><DimensionNode Type="4"><Children><DimensionNode/></Children></DimensionNode>)"
        R"(</Children></DimensionNode></Children></DimensionNode></Children></DimensionNode></Children>)"
        R"(</DimensionNode></Children></DimensionNode></Children></DimensionNode></Children></DimensionNode>)"
        R"(</Children></DimensionNode></Dimension>)",
        R"(<Dimension><DimensionNode Type="9"><Children><DimensionNode Level="0"/><DimensionNode Level="2"/>)"
        R"(<DimensionNode Level="-200"/></Children></DimensionNode></Dimension>)",
    };
    for (const char* text : trees)
    {
        tinyxml2::XMLDocument document;
        document.Parse(text);
        auto* rule = new vyr::Dimension();
        rule->LoadState(document.FirstChildElement(), vyr::ElementLoadContext(),
                        vyr::DocumentFormat::current);
        program.AddEventProcessor(rule);
    }
    // The editors may change a type under children that keep their rules.
    auto* changed = new vyr::Dimension();
    tinyxml2::XMLDocument document;
    document.Parse(trees[1]);
    changed->LoadState(document.FirstChildElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current);
    changed->GetRoot().SetType(vyr::DimensionNode::kMidiCCMaster);
    program.AddEventProcessor(changed);
}

/** A MIDI player with every kind of entry, one whose times, lengths and channels are out of range, a micro
    tuner whose pitches leave the keyboard, and MIDI outputs on the incoming channels and on channel 16. */
void AddPlayers(vyr::Program& program)
{
    const char* phrases[] = {
        R"(<MidiPlayer Loop="1"><Sequence Length="4"><Event Time="0" Channel="0" Type="0" Note="60" Velocity="90")"
        R"( Length="0.5"/><Event Time="1" Channel="1" Type="1" CC="64" Value="100"/><Event Time="2" Channel="2")"
        R"( Type="2" Value="9000"/><Event Time="3" Channel="3" Type="3" Value="40"/></Sequence></MidiPlayer>)",
        R"(<MidiPlayer AutoPlay="1"><Sequence Length="1e-12"><Event Time="nan" Channel="200" Type="0" Note="300")"
        R"( Length="inf"/><Event Time="1e300" Type="7"/></Sequence></MidiPlayer>)",
        R"(<MicroTuner Tuning="0 100 x 300,5 1e9 nan -100 12750 6050"/>)",
    };
    for (const char* text : phrases)
    {
        tinyxml2::XMLDocument document;
        document.Parse(text);
        const tinyxml2::XMLElement* node = document.FirstChildElement();
        vyr::EventProcessor* processor = nullptr;
        if (std::string(node->Name()) == "MicroTuner")
            processor = new vyr::MicroTuner();
        else
            processor = new vyr::MidiPlayer();
        processor->LoadState(node, vyr::ElementLoadContext(), vyr::DocumentFormat::current);
        program.AddEventProcessor(processor);
    }
    for (const std::int32_t channel : {0, 16})
    {
        auto* out = new vyr::MidiOut();
        out->SetMidiChannel(channel);
        program.AddEventProcessor(out);
    }
}

/** A song manager in Song mode with two scenes and a song, and a phrase track that registers with it, its
    phrases holding notes, controllers and bends (one over its loop end, one of no length). */
void AddPhrases(vyr::Program& program)
{
    auto* manager = new vyr::SequenceableManager();
    manager->SetName(vyr::String("Songs"));
    manager->SetMode(vyr::SequenceableManager::kSong);
    manager->AddScene(1, vyr::String("Verse"));
    manager->AddScene(2);
    manager->AddSongEntry(0, 0.0, 4.0);
    manager->AddSongEntry(1, 4.0, 2.5);
    program.AddEventProcessor(manager);
    auto* track = new vyr::SequencerTrack();
    track->SetName(vyr::String("Phrases"));
    track->SetSequenceableManagerPath(vyr::String("../Songs"));
    vyr::Sequence& phrase = *track->GetSequence(0);
    phrase.SetLength(4.0);
    phrase.AddEvent(vyr::SequenceEvent(60, 0.0, 0.5, 0.8));
    phrase.AddEvent(vyr::SequenceEvent(64, 3.5, 1.0, 1.0));
    vyr::SequenceEvent controller;
    controller.SetControlChange(74, 1.25, 0.5);
    phrase.AddEvent(controller);
    phrase.AddEvent(vyr::SequenceEvent(2.0, -0.75));
    track->GetSequence(1)->SetName(vyr::String("Empty"));
    track->GetSequence(1)->SetLength(0.0);
    track->GetSequence(1)->AddEvent(vyr::SequenceEvent(48, 0.0, 1.0, 1.0));
    program.AddEventProcessor(track);
    manager->AddSequenceable(track);
}

/** A program document, with a small step sequencer (steps with fills, shifts and a short track) when asked,
    with rule trees of every type, MIDI players and a micro tuner when asked, with a song manager and a phrase
    track when asked; with legacy, the older sampler's
    wrapper around it, needing a bank. */
std::string Document(bool legacy = false, bool withSequencer = false, bool withProcessors = false,
                     bool withPhrases = false)
{
    vyr::RegisterSynthElementTypes();
    vyr::RegisterEventProcessorElementTypes();
    auto program = std::make_shared<vyr::Program>();
    program->SetDisplayName(vyr::String("Seed"));
    if (withSequencer)
    {
        auto* sequencer = new vyr::stepseq::StepSequencer(16, 2, 2);
        vyr::stepseq::Track& track = *sequencer->GetPattern(0)->GetTrack(1);
        track.SetCurrentNumSteps(12);
        *track.GetStep(0) = vyr::stepseq::Step(true, 3, 3, 0.75, -0.5, 12.0, 0.25);
        *track.GetStep(11) = vyr::stepseq::Step(true, 0, 1, 1.0, 0.0, 0.0, -1.0);
        sequencer->GetPattern(1)->SetName("Fill");
        program->AddEventProcessor(sequencer);
    }
    if (withProcessors)
    {
        AddRuleTrees(*program);
        AddPlayers(*program);
    }
    if (withPhrases)
        AddPhrases(*program);
    std::vector<char> bytes;
    vyr::ElementIOContext context;
    context.legacyFormat = legacy;
    vyr::SaveElementDocument(*program, bytes, context);
    if (legacy)
    {
        const std::string needed = "<NeededFS Source=\"/nowhere/Bank.hvb\"/>";
        const std::string text(bytes.begin(), bytes.end());
        return std::string("\xEF\xBB\xBF") + text.substr(0, text.size() - 18) + needed +
               text.substr(text.size() - 18);
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string Zipped(const std::string& document, int compression)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(document.data(), document.size(), true), compression,
                     "Program.vyrp", juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

std::vector<std::string> Seeds()
{
    const std::string document = Document();
    return {document,
            Document(true),
            Document(false, true),
            Document(false, false, true),
            Document(false, false, false, true),
            Zipped(document, 0),
            Zipped(document, 9),
            std::string("mult\x00\x00\x00\x03", 8),
            "<BANK><DESCRIPTION>top</DESCRIPTION><PATH_NODE Name=\"Bank\"/></BANK>"};
}
} // namespace ProgramFileFuzzing

VYR_FUZZ_TARGET(ProgramFile, ProgramFileFuzzing::Run, ProgramFileFuzzing::Seeds)
