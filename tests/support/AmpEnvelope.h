#pragma once

// The amplitude envelope most keygroup tests and the voice benchmarks play through: "Amp. Env" on the
// keygroup's Gain.

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <initializer_list>
#include <memory>
#include <optional>

namespace vyr::test
{
/** The envelope's times (seconds) and sustain level; those left unset keep the envelope's defaults. */
struct AmpEnvelopeShape
{
    std::optional<float> attack;
    std::optional<float> decay;
    std::optional<float> sustain;
    std::optional<float> release;
};

/** Connects the keygroup's "Amp. Env" to one of its parameters as `name`, through `ratio`. */
inline void ConnectAmpEnvelope(Keygroup& keygroup, const char* name, ParameterId parameterId, float ratio = 1.0f)
{
    ModulationRequest request;
    request.name = name;
    request.parameterId = parameterId;
    request.source = "Amp. Env";
    request.ratio = ratio;
    keygroup.AddConnection(request, true);
}

/** Adds "Amp. Env" of the given shape to the keygroup, connected to its Gain as "AmpEnvMod"; returns it. */
inline DAHDSR& AddAmpEnvelope(Keygroup& keygroup, const AmpEnvelopeShape& shape)
{
    RegisterModulationElementTypes();
    std::unique_ptr<DAHDSR> made = DAHDSR::CreateDefault(String("Amp. Env"));
    DAHDSR& envelope = *made;
    const auto& ids = DAHDSR::GetParameterIds();
    auto set = [&](ParameterId id, const std::optional<float>& value)
    {
        if (value)
            envelope.SetParameter(id, *value);
    };
    set(ids.attackTime, shape.attack);
    set(ids.decayTime, shape.decay);
    set(ids.sustainLevel, shape.sustain);
    set(ids.releaseTime, shape.release);
    keygroup.AddControlSignalSource(made.release());
    ConnectAmpEnvelope(keygroup, "AmpEnvMod", Keygroup::GetGainId());
    return envelope;
}

/** A spare envelope in the keygroup whose release time each of the sources (paths from the spare) edits
    through an Edition connection, which nothing hears: a source with one never rests nor takes its short
    way, so it renders the general way every block. The reference of the tests on held values. */
inline void RenderEveryBlock(Keygroup& keygroup, std::initializer_list<const char*> sources)
{
    RegisterModulationElementTypes();
    std::unique_ptr<DAHDSR> spare = DAHDSR::CreateDefault(String("Spare Env"));
    DAHDSR* spareEnvelope = spare.get();
    keygroup.AddControlSignalSource(spare.release());
    for (const char* source : sources)
    {
        ModulationRequest edition;
        edition.name = String("Edit ") + String(source);
        edition.parameterId = DAHDSR::GetParameterIds().releaseTime;
        edition.source = source;
        edition.mode = 1;
        spareEnvelope->AddConnection(edition, true);
    }
}
} // namespace vyr::test
