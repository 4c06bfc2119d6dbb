#pragma once

// What the product's render tests share: the rate and block they play at and the way to the synth and its
// first part, and the noise layer they play.

#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/NoiseOscillator.h"

#include <memory>
#include <optional>

namespace tzr::test
{
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 512;

inline vyr::Synth& SynthOf(Tessorin& product)
{
    return *dynamic_cast<vyr::Synth*>(product.GetEngine()->FindElement(vyr::String("/vyr")));
}

inline vyr::Part& FirstPart(Tessorin& product)
{
    return *dynamic_cast<vyr::Part*>(SynthOf(product).GetParts().front());
}

/** A layer of one keygroup "Keygroup 1": white noise through the default amplitude envelope, with the given
    release or, without one, the envelope's own. */
inline vyr::Layer* NoiseLayer(const char* name, std::optional<float> releaseSeconds = std::nullopt)
{
    auto* layer = new vyr::Layer(vyr::String(name));
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    layer->AddKeygroup(keygroup);
    keygroup->AddOscillator(std::make_shared<vyr::NoiseOscillator>(vyr::String("Noise")));
    std::unique_ptr<vyr::DAHDSR> envelope = vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env"));
    if (releaseSeconds)
        envelope->SetParameter(vyr::DAHDSR::GetParameterIds().releaseTime, *releaseSeconds);
    keygroup->AddControlSignalSource(envelope.release());
    vyr::ModulationRequest request;
    request.name = "AmpEnvMod";
    request.parameterId = vyr::Keygroup::GetGainId();
    request.source = "Amp. Env";
    keygroup->AddConnection(request, true);
    return layer;
}
} // namespace tzr::test
