#include "Vyr/Engine/Parts/Program.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parts/ProgramLayerInterface.h"
#include "Vyr/Engine/Parts/ProgramPassword.h"
#include "Vyr/Engine/Synth/SynthBuiltInSources.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
struct ProgramIds
{
    ParameterId streaming = 0;
    ParameterId polyphony = 0;
    ParameterId notePolyphony = 0;
    ParameterId loopProgram = 0;
    ParameterId programPath = 0;
};

ProgramIds programIds;
std::once_flag programIdsRegistered;

const char* const kLayersTag = "Layers";
/** The older sampler's documents list layers straight in the program's node under this tag. */
const char* const kLegacyLayerTag = "Layer";
const char* const kLayerNamePrefix = "Layer ";
const char* const kSelectedLayersAlias = "Selected Layers";
const char* const kAllLayersPattern = "Layer*";
// The stored lock passwords: the older form enciphered with the document key, the current one in a form
// this build keeps as it is.
const char* const kPasswordAttribute = "Password";
const char* const kPasswordV2Attribute = "PasswordV2";

constexpr IntParameterRange kPolyphonyRange{1, Program::kMaxPolyphony};
constexpr IntParameterRange kNotePolyphonyRange{0, Program::kMaxPolyphony};

void RegisterProgramParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();

    ParameterDescription<bool> streaming("Streaming", true, false, true);
    streaming.SetFlag(ParameterFlag::modulatable, false);
    // Switching it silences every voice of the layers: an edit, never a deferred value for the audio thread.
    streaming.SetFlag(ParameterFlag::immediate, true);
    programIds.streaming = registry.Register(streaming);

    ParameterDescription<std::int32_t> polyphony("Polyphony", Program::kDefaultPolyphony, kPolyphonyRange,
                                                 ParameterUnit::Generic, false, true);
    polyphony.SetFlag(ParameterFlag::modulatable, false);
    polyphony.widgetKind = ParameterWidget::Spinner;
    programIds.polyphony = registry.Register(polyphony);

    ParameterDescription<std::int32_t> notePolyphony("NotePolyphony", 0, kNotePolyphonyRange,
                                                     ParameterUnit::Generic, false, true);
    notePolyphony.SetFlag(ParameterFlag::modulatable, false);
    notePolyphony.widgetKind = ParameterWidget::Spinner;
    programIds.notePolyphony = registry.Register(notePolyphony);

    ParameterDescription<bool> loopProgram("LoopProgram", false, false, true);
    loopProgram.SetFlag(ParameterFlag::modulatable, false);
    programIds.loopProgram = registry.Register(loopProgram);

    programIds.programPath = registry.Add(ParameterDescription<String>("ProgramPath", String(""), false, true));
}

ProgramLayerInterface* AsLayer(BasicSynthElement* element)
{
    return dynamic_cast<ProgramLayerInterface*>(element);
}
} // namespace

void Program::RegisterParameters()
{
    std::call_once(programIdsRegistered,
                   []
                   {
                       BasicSynthElement::RegisterParameters();
                       RegisterProgramParameters();
                   });
}

ParameterId Program::GetStreamingId() noexcept
{
    return programIds.streaming;
}
ParameterId Program::GetPolyphonyId() noexcept
{
    return programIds.polyphony;
}
ParameterId Program::GetNotePolyphonyId() noexcept
{
    return programIds.notePolyphony;
}
ParameterId Program::GetLoopProgramId() noexcept
{
    return programIds.loopProgram;
}
ParameterId Program::GetProgramPathId() noexcept
{
    return programIds.programPath;
}

// ---- Construction
// -------------------------------------------------------------------------------------------

Program::Program() : Program("Program", kElementName) {}

Program::Program(const String& typeName, const String& elementName) : BasicSynthElement(typeName, elementName)
{
    RegisterSynthElementTypes();
    BindProgramParameters();
    AddChildAlias(String(kSelectedLayersAlias), String(kAllLayersPattern));
}

void Program::BindProgramParameters()
{
    using Self = Program;
    std::vector<std::unique_ptr<ParameterInfoBase>> own;
    own.push_back(
        std::make_unique<ParameterInfo<bool>>(programIds.streaming, this, &Self::IsStreaming, &Self::SetStreaming));
    own.push_back(std::make_unique<ParameterInfo<std::int32_t>>(programIds.polyphony, this, &Self::GetPolyphony,
                                                                &Self::SetPolyphony));
    own.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        programIds.notePolyphony, this, &Self::GetNotePolyphony, &Self::SetNotePolyphony));
    own.push_back(std::make_unique<ParameterInfo<bool>>(programIds.loopProgram, this, &Self::IsLoopProgram,
                                                        &Self::SetLoopProgram));
    own.push_back(std::make_unique<ParameterInfo<String>>(programIds.programPath, this, &Self::GetProgramPathValue,
                                                          &Self::SetProgramPathValue));
    own.push_back(std::make_unique<ParameterInfo<float>>(Element::GetMemorySizeId(), this,
                                                         &Element::GetSubtreeMemorySize, nullptr));
    namespace P = SynthElementParameter;
    BindCommonParameters(P::gain | P::pan | P::panLaw | P::displayName | P::outputName | P::transposition,
                         std::move(own));
}

Program::~Program()
{
    destroying = true;
    // Layers that somebody else still holds outlive the program: they must not point back at it.
    for (BasicSynthElement* layer : layers)
        AsLayer(layer)->SetProgram(nullptr);
    layers.clear();
}

// ---- Layers
// ---------------------------------------------------------------------------------------------------

bool Program::AddLayer(BasicSynthElement* layer)
{
    ProgramLayerInterface* settings = AsLayer(layer);
    if (settings == nullptr || std::find(layers.begin(), layers.end(), layer) != layers.end())
        return false;
    {
        ScopedRecursiveLock guard(lock);
        if (layer->GetName().Get().IsEmpty())
            layer->SetName(MakeUniqueName(String(kLayerNamePrefix), 0));
        layers.push_back(layer);
        AddChild(layer);
        UpdateSoloState();
        settings->SetProgram(this);
        settings->SetStreaming(IsStreaming());
        settings->SetVoiceLimit(GetPolyphony());
        settings->SetNoteVoiceLimit(GetNotePolyphony());
        RenumberLayers();
    }
    LayerAdded.Emit(this, layer);
    return true;
}

void Program::RemoveLayer(BasicSynthElement* layer)
{
    const auto place = std::find(layers.begin(), layers.end(), layer);
    if (place == layers.end())
        return;
    ScopedRecursiveLock guard(lock);
    layers.erase(place);
    RenumberLayers();
    LayerRemoved.Emit(this, layer);
    AsLayer(layer)->SetProgram(nullptr);
    RemoveChild(layer);
    UpdateSoloState();
}

void Program::RemoveAllLayers()
{
    while (!layers.empty())
        RemoveLayer(layers.back());
}

void Program::RenumberLayers()
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        AsLayer(layers[i])->SetLayerIndex(static_cast<std::int32_t>(i));
}

// ---- Settings
// -------------------------------------------------------------------------------------------------

void Program::SetStreaming(bool on)
{
    streaming.store(on, std::memory_order_relaxed);
    for (BasicSynthElement* layer : layers)
        AsLayer(layer)->SetStreaming(on);
}

void Program::SetPolyphony(std::int32_t voices)
{
    const std::int32_t limit = std::clamp(voices, kPolyphonyRange.min, kPolyphonyRange.max);
    polyphony.store(limit, std::memory_order_relaxed);
    for (BasicSynthElement* layer : layers)
        AsLayer(layer)->SetVoiceLimit(limit);
}

void Program::SetNotePolyphony(std::int32_t voices)
{
    const std::int32_t limit = std::clamp(voices, kNotePolyphonyRange.min, kNotePolyphonyRange.max);
    notePolyphony.store(limit, std::memory_order_relaxed);
    for (BasicSynthElement* layer : layers)
        AsLayer(layer)->SetNoteVoiceLimit(limit);
}

bool Program::IsPasswordEmpty() const noexcept
{
    return password.IsEmpty() && storedPasswordV2.IsEmpty();
}

// ---- Audio thread
// -----------------------------------------------------------------------------------------------

void Program::ReceiveEvents(RenderContext& context, const Event* events, std::size_t count,
                            std::uint32_t frames)
{
    parking.ReceiveUnderLock(lock, context, events, count,
                             [&](const Event* taken, std::size_t takenCount)
                             { BasicSynthElement::ReceiveEvents(context, taken, takenCount, frames); });
}

void Program::Process(RenderContext& context, std::uint32_t frames)
{
    ScopedRecursiveTryLock guard(lock);
    if (guard.IsLocked())
        BasicSynthElement::Process(context, frames);
}

// ---- Element operations
// -------------------------------------------------------------------------------------------

float Program::GetTotalTuning() const
{
    return GetOwnTuning() + GetTuningAbove();
}

ControlSignalSource* Program::FindControlSignalSource(const String& path, bool create)
{
    using SynthBuiltInSources::Family;
    if (ControlSignalSource* source =
            SynthBuiltInSources::FindOrCreate(*this, path, create, {Family::Voice, Family::Midi}))
        return source;
    return BasicSynthElement::FindControlSignalSource(path, create);
}

void Program::GetControlSignalSourceNames(std::vector<String>& names)
{
    SynthBuiltInSources::AppendMidiSourceNames(names);
}

bool Program::ReleaseVoiceStatesOf(const Element& element)
{
    if (destroying)
        return false;
    for (BasicSynthElement* layer : layers)
        layer->ReleaseVoiceStatesOf(element);
    return true;
}

void Program::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    BasicSynthElement::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before || layers.empty())
        return;
    tinyxml2::XMLElement* target = context.legacyFormat ? node : node->InsertNewChildElement(kLayersTag);
    for (BasicSynthElement* layer : layers)
        if (layer->IsSavedWithParent())
            layer->SaveState(target, context);
}

bool Program::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                        int documentFormat)
{
    if (node == nullptr)
        return false;
    bool result = BasicSynthElement::LoadState(node, context, documentFormat);
    // Before the layers come: each takes the flag as it is added.
    if (context.hasStreaming)
        SetStreaming(context.streaming);
    RemoveAllLayers();
    // The layers and their oscillators load before they are the program's: they take its flag from the load,
    // so that a streamed program's samples read only their heads here (a host's project restore among them)
    // instead of being read whole and streamed later.
    ElementLoadContext layerContext = context;
    layerContext.SetStreamingOverride(IsStreaming());

    const bool legacy = documentFormat == DocumentFormat::legacy;
    const tinyxml2::XMLElement* list = legacy ? node : node->FirstChildElement(kLayersTag);
    if (list == nullptr)
        return result;
    for (const tinyxml2::XMLElement* child = list->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        if (legacy && std::strcmp(child->Name(), kLegacyLayerTag) != 0)
            continue;
        const ElementPtr made = ElementFactory::Instance().Create(String(child->Name()));
        auto* layer = dynamic_cast<BasicSynthElement*>(made.get());
        if (layer == nullptr || AsLayer(layer) == nullptr)
            continue;
        if (!made->LoadState(child, layerContext, documentFormat))
        {
            result = false;
            continue;
        }
        AddLayer(layer);
    }
    return result;
}

void Program::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    BasicSynthElement::SaveAttributes(node, version);
    if (node == nullptr)
        return;
    if (password.IsNotEmpty())
        node->SetAttribute(kPasswordAttribute,
                           ProgramPassword::Encode(password, ProgramPassword::GetDocumentKey()).CStr());
    if (storedPasswordV2.IsNotEmpty())
        node->SetAttribute(kPasswordV2Attribute, storedPasswordV2.CStr());
}

bool Program::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool result = BasicSynthElement::LoadAttributes(node, version);
    password = String();
    storedPasswordV2 = String();
    if (node == nullptr)
        return result;
    if (const char* stored = node->Attribute(kPasswordAttribute))
        password = ProgramPassword::Decode(String(stored), ProgramPassword::GetDocumentKey());
    if (const char* stored = node->Attribute(kPasswordV2Attribute))
        storedPasswordV2 = String(stored);
    return result;
}
void Program::SilenceLayers()
{
    for (BasicSynthElement* layer : layers)
    {
        ProgramLayerInterface* voices = AsLayer(layer);
        voices->KillAllVoices();
        voices->ForgetKeys();
    }
}
} // namespace vyr
