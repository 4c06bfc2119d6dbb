/*
 * Turns the general multi-point envelope into a fixed attack, hold and decay by giving it three
 * points and named parameters; rendering is left to the base class. Registration fills one shared
 * set of ids, which the constructor and the id lookup then read, so it has to come first. A lookup
 * asks the base class before it tries the local alias list.
 */
#include "Vyr/Modulation/AHD.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/EnvelopeParameterDescriptions.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vyr
{
namespace
{
AHD::ParameterIds ids;
std::once_flag idsRegistered;

const char* const kTypeName = "AHD";

/** Generic step id to the AHD's own; built once, after registration. */
const std::vector<std::pair<ParameterId, ParameterId>>& StepAliases()
{
    // The list copies the ids once, at the first lookup. A lookup before registration would fix
    // the AHD ids at 0 for the rest of the process.
    static const std::vector<std::pair<ParameterId, ParameterId>> aliases = []
    {
        const MultiPointEnvelope::ParameterIds& step = MultiPointEnvelope::GetParameterIds();
        return std::vector<std::pair<ParameterId, ParameterId>>{
            {step.stepTime[0], ids.attackTime},  {step.stepCurve[0], ids.attackCurve},
            {step.stepTime[1], ids.holdTime},    {step.stepTime[2], ids.decayTime},
            {step.stepCurve[2], ids.decayCurve},
        };
    }();
    return aliases;
}
} // namespace

void AHD::RegisterParameters()
{
    std::call_once(
        idsRegistered,
        []
        {
            MultiPointEnvelope::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            const auto add = [&registry](ParameterDescription<float> description)
            { return registry.Register(description); };
            ids.attackTime =
                add(MakeEnvelopeTimeDescription("AttackTime", "Attack Time", 10.0f, 0.0f, kTypeName, true));
            ids.attackCurve = add(MakeEnvelopeCurveDescription("AttackCurve", "Attack Curve", kTypeName));
            ids.holdTime =
                add(MakeEnvelopeTimeDescription("HoldTime", "Hold Time", 10.0f, 1.0f, kTypeName, true));
            ids.decayTime =
                add(MakeEnvelopeTimeDescription("DecayTime", "Decay Time", 30.0f, 0.1f, kTypeName, true));
            ids.decayCurve = add(MakeEnvelopeCurveDescription("DecayCurve", "Decay Curve", kTypeName));
        });
}

const AHD::ParameterIds& AHD::GetParameterIds() noexcept
{
    return ids;
}

AHD::AHD(const String& elementName) : MultiPointEnvelope(String(kTypeName), elementName)
{
    // The first numbers, 0, 1 and 0.1, match the fourth arguments of the attack, hold and decay
    // time descriptions, so a change belongs in both places.
    AddPoint(0.0f, 1.0f, 0.0f);
    AddPoint(1.0f, 1.0f, 0.0f);
    AddPoint(0.1f, 0.0f, 0.0f);

    const MultiPointEnvelope::ParameterIds& base = MultiPointEnvelope::GetParameterIds();
    // The position in this list is the number in the generic name: attackTime is third, so Param2
    // means it.
    SetGenericIdTable({base.velocityAmount, base.velocitySensitivity, ids.attackTime, ids.attackCurve,
                       ids.holdTime, ids.decayTime, ids.decayCurve, base.retrigger, base.noteOffRetrigger});
    BindStepParameters(3);
}

ParameterId AHD::ResolveParameterId(ParameterId id) const
{
    const ParameterId resolved = MultiPointEnvelope::ResolveParameterId(id);
    // A changed id is final; the aliases are tried just for ids the base class hands back as they
    // came.
    if (resolved != id)
        return resolved;
    for (const auto& [from, to] : StepAliases())
    {
        if (from == id)
            return to;
    }
    return id;
}
} // namespace vyr
