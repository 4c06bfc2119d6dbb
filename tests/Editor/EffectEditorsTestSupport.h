#pragma once

// Shared by the tests of the effect chain editors, the keygroup insert setters and the modulation label: a
// program of noise keygroups with their envelopes and LFOs in the first part, and effects made by type.

#include "Editor/EditorTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Oscillators/NoiseOscillator.h"

#include <memory>
#include <string>
#include <vector>

namespace tzr::test
{
inline constexpr const char* kFxFirstPartPath = "/vyr/Part 0";
inline constexpr const char* kFxKeygroupsPath = "/vyr/Selected Part/Program/Layer*/Keygroup*";

/** A keygroup of white noise through "Amp. Env", with "Filter Env", "LFO1" and "LFO2" as sources. */
inline vyr::Keygroup* AddFxNoiseKeygroup(vyr::Layer& layer, const char* name)
{
    auto* keygroup = new vyr::Keygroup(vyr::String(name));
    layer.AddKeygroup(keygroup);
    keygroup->AddOscillator(std::make_shared<vyr::NoiseOscillator>(vyr::String("Noise")));
    keygroup->AddControlSignalSource(vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env")).release());
    keygroup->AddControlSignalSource(vyr::DAHDSR::CreateDefault(vyr::String("Filter Env")).release());
    keygroup->AddControlSignalSource(new vyr::LFO(vyr::String("LFO1")));
    keygroup->AddControlSignalSource(new vyr::LFO(vyr::String("LFO2")));
    vyr::ModulationRequest request;
    request.name = "AmpEnvMod";
    request.parameterId = vyr::Keygroup::GetGainId();
    request.source = "Amp. Env";
    keygroup->AddConnection(request, true);
    return keygroup;
}

/** A noise program in each of the first `parts` parts, part i listening to channel i + 1 only. */
inline void InstallNoiseProgramPerChannel(Tessorin& product, int parts)
{
    auto* synth = dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
    for (int index = 0; index < parts; ++index)
    {
        auto* part = dynamic_cast<vyr::Part*>(synth->GetParts()[static_cast<std::size_t>(index)]);
        auto* program = new vyr::Program();
        auto* layer = new vyr::Layer(vyr::String("Layer"));
        program->AddLayer(layer);
        AddFxNoiseKeygroup(*layer, "Keygroup");
        part->SetProgram(program);
        part->SetParameterDeferred(vyr::Part::GetMidiInputId(), std::int32_t{-1}, false);
        part->SetParameterDeferred(vyr::Part::GetMidiChannelId(), static_cast<std::int32_t>(index), false);
    }
}

/** Two layers of one keygroup each ("Layer 1/Keygroup 1", "Layer 2/Keygroup 1"), installed in the first part. */
inline vyr::Program& InstallFxProgram(Tessorin& product)
{
    Tessorin::RegisterTypesOnce();
    auto* program = new vyr::Program();
    for (const char* layerName : {"Layer 1", "Layer 2"})
    {
        auto* layer = new vyr::Layer(vyr::String(layerName));
        program->AddLayer(layer);
        AddFxNoiseKeygroup(*layer, "Keygroup 1");
    }
    EditorFirstPart(product).SetProgram(program);
    return *program;
}

/** A new effect of the type, named; null when the factory cannot make it. */
inline std::shared_ptr<vyr::ProcessingElement> MakeFxEffect(const char* type, const char* name)
{
    auto effect = std::dynamic_pointer_cast<vyr::ProcessingElement>(vyr::ElementFactory::Instance().Create(vyr::String(type)));
    if (effect != nullptr && name != nullptr)
        effect->SetName(vyr::String(name));
    return effect;
}

/** The names of a chain's slots, "-" for an empty one. */
inline std::vector<std::string> FxChainNames(const vyr::HasInsertEffectsInterface& chain)
{
    std::vector<std::string> names;
    for (const vyr::ProcessingElement* effect : chain.GetInsertEffects())
        names.push_back(effect != nullptr ? std::string(effect->GetName().CStr()) : std::string("-"));
    return names;
}
} // namespace tzr::test
