#include "Vyr/Modulation/DAHDSR.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/EnvelopeParameterDescriptions.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vyr
{
namespace
{
DAHDSR::ParameterIds dahdsrIds;
std::once_flag dahdsrIdsRegistered;

const char* const kDAHDSRTypeName = "DAHDSR";
const char* const kLegacyTypeName = "AHDSR";
const char* const kAmpEnvelopeName = "Amp. Env";
const char* const kPitchEnvelopeName = "Pitch Env";

constexpr std::int32_t kSustainPoint = 3;
constexpr std::int32_t kReleaseStep = 4;
// The curves and velocity response the system's amplitude envelope has always had: a soft attack (a quarter
// of the way at half time), decays and releases that cover 98.5 % of the way in their first half, and the
// softest note about 15.4 dB below the loudest.
constexpr float kDefaultAttackCurve = 0.5f;
constexpr float kDefaultFallCurve = -0.97f;
constexpr float kDefaultVelocityAmount = 0.83f;
// What legacy documents meant when they left these out.
constexpr float kLegacyReleaseTime = 0.05f;
constexpr float kLegacyVelocityAmount = 0.8f;

const std::vector<std::pair<ParameterId, ParameterId>>& DAHDSRStepAliases()
{
    static const std::vector<std::pair<ParameterId, ParameterId>> aliases = []
    {
        const MultiPointEnvelope::ParameterIds& step = MultiPointEnvelope::GetParameterIds();
        return std::vector<std::pair<ParameterId, ParameterId>>{
            {step.stepTime[0], dahdsrIds.delayTime},     {step.stepTime[1], dahdsrIds.attackTime},
            {step.stepCurve[1], dahdsrIds.attackCurve},  {step.stepTime[2], dahdsrIds.holdTime},
            {step.stepTime[3], dahdsrIds.decayTime},     {step.stepCurve[3], dahdsrIds.decayCurve},
            {step.stepLevel[3], dahdsrIds.sustainLevel}, {step.stepTime[4], dahdsrIds.releaseTime},
            {step.stepCurve[4], dahdsrIds.releaseCurve},
        };
    }();
    return aliases;
}

bool IsNamed(const Element& element, const char* name)
{
    return element.GetName().Get() == name;
}
} // namespace

void DAHDSR::RegisterParameters()
{
    std::call_once(
        dahdsrIdsRegistered,
        []
        {
            MultiPointEnvelope::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            const auto add = [&registry](ParameterDescription<float> description)
            { return registry.Register(description); };

            auto delay =
                MakeEnvelopeTimeDescription("DelayTime", "Delay Time", 10.0f, 0.0f, kDAHDSRTypeName, false);
            // Unlike the other times, modulation moves the delay along the same curve the slider does.
            delay.mapper = delay.normalisingMapper;
            dahdsrIds.delayTime = registry.Register(delay);
            dahdsrIds.attackTime =
                add(MakeEnvelopeTimeDescription("AttackTime", "Attack Time", 10.0f, 0.0f, kDAHDSRTypeName, true));
            dahdsrIds.attackCurve = add(MakeEnvelopeCurveDescription("AttackCurve", "Attack Curve", kDAHDSRTypeName));
            dahdsrIds.holdTime =
                add(MakeEnvelopeTimeDescription("HoldTime", "Hold Time", 10.0f, 0.0f, kDAHDSRTypeName, true));
            dahdsrIds.decayTime =
                add(MakeEnvelopeTimeDescription("DecayTime", "Decay Time", 30.0f, 0.0f, kDAHDSRTypeName, true));
            dahdsrIds.decayCurve = add(MakeEnvelopeCurveDescription("DecayCurve", "Decay Curve", kDAHDSRTypeName));

            ParameterDescription<float> sustain("SustainLevel", ParameterRange{0.0f, 1.0f},
                                                ParameterUnit::Generic, nullptr, 1.0f);
            sustain.unit = ParameterUnit::PercentNormalized;
            sustain.displayName = "Sustain Level";
            sustain.ownerType = kDAHDSRTypeName;
            dahdsrIds.sustainLevel = registry.Register(sustain);

            dahdsrIds.releaseTime = add(
                MakeEnvelopeTimeDescription("ReleaseTime", "Release Time", 20.0f, 0.05f, kDAHDSRTypeName, true));
            dahdsrIds.releaseCurve = add(MakeEnvelopeCurveDescription("ReleaseCurve", "Release Curve", kDAHDSRTypeName));
        });
}

const DAHDSR::ParameterIds& DAHDSR::GetParameterIds() noexcept
{
    return dahdsrIds;
}

std::unique_ptr<DAHDSR> DAHDSR::CreateDefault(const String& elementName)
{
    auto envelope = std::make_unique<DAHDSR>(elementName);
    envelope->SetParameter(dahdsrIds.attackCurve, kDefaultAttackCurve);
    envelope->SetParameter(dahdsrIds.decayCurve, kDefaultFallCurve);
    envelope->SetParameter(dahdsrIds.releaseCurve, kDefaultFallCurve);
    envelope->SetParameter(MultiPointEnvelope::GetParameterIds().velocityAmount, kDefaultVelocityAmount);
    return envelope;
}

DAHDSR::DAHDSR(const String& elementName) : MultiPointEnvelope(String(kDAHDSRTypeName), elementName)
{
    AddPoint(0.0f, 0.0f, 0.0f);
    AddPoint(0.0f, 1.0f, 0.0f);
    AddPoint(0.0f, 1.0f, 0.0f);
    AddPoint(0.0f, 1.0f, 0.0f);
    AddPoint(0.05f, 0.0f, 0.0f);
    SetLoopStart(kSustainPoint);
    SetLoopEnd(kSustainPoint);
    SetReleaseStep(kReleaseStep, true);

    const MultiPointEnvelope::ParameterIds& base = MultiPointEnvelope::GetParameterIds();
    SetGenericIdTable({base.velocityAmount, base.velocitySensitivity, dahdsrIds.delayTime, dahdsrIds.attackCurve,
                       dahdsrIds.attackTime, dahdsrIds.holdTime, dahdsrIds.decayTime, dahdsrIds.decayCurve, dahdsrIds.sustainLevel,
                       dahdsrIds.releaseTime, dahdsrIds.releaseCurve, base.retrigger, base.noteOffRetrigger});
    BindStepParameters(5);
}

void DAHDSR::SetReleaseEnabled(bool enabled)
{
    SetReleaseStep(kReleaseStep, enabled);
}

void DAHDSR::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr)
        return;
    const tinyxml2::XMLElement* before = parentNode->LastChildElement();
    Element::SaveState(parentNode, context);
    tinyxml2::XMLElement* node = parentNode->LastChildElement();
    if (node == nullptr || node == before || !context.legacyFormat)
        return;
    node->SetName(kLegacyTypeName);
    if (const char* retrigger = node->Attribute("Retrigger"))
    {
        const std::string text(retrigger);
        node->SetAttribute("EnableReTrigger", text.c_str());
    }
    node->DeleteAttribute("Retrigger");
    node->SetAttribute("Version", "1");
    node->DeleteAttribute("ShouldFakeHalvaneReleaseTriggerBug");
}

ParameterId DAHDSR::ResolveParameterId(ParameterId id) const
{
    const ParameterId resolved = MultiPointEnvelope::ResolveParameterId(id);
    if (resolved != id)
        return resolved;
    for (const auto& [from, to] : DAHDSRStepAliases())
    {
        if (from == id)
            return to;
    }
    return id;
}

ParameterId DAHDSR::GetParameterId(const char* parameterName) const
{
    if (const ParameterId id = MultiPointEnvelope::GetParameterId(parameterName))
        return id;
    if (parameterName == nullptr)
        return 0;
    // Names of the older "AHDSR" form, whose step 0 was the attack and step 2 the decay.
    if (std::strcmp(parameterName, "EnvStep0>Time") == 0)
        return dahdsrIds.attackTime;
    if (std::strcmp(parameterName, "EnvStep2>Time") == 0)
        return dahdsrIds.decayTime;
    return 0;
}

bool DAHDSR::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool loaded = MultiPointEnvelope::LoadAttributes(node, version);
    const bool pitchEnvelope = IsNamed(*this, kPitchEnvelopeName);
    if (version != -1)
    {
        if (pitchEnvelope)
            SetReleaseEnabled(false);
        return loaded;
    }

    const ParameterId velocityAmount = MultiPointEnvelope::GetParameterIds().velocityAmount;
    if (IsNamed(*this, kAmpEnvelopeName))
    {
        if (const std::optional<float> attackCurve = XmlGetOptionalFloat(node, "AttackCurve"))
            SetParameter(dahdsrIds.attackCurve, std::clamp(*attackCurve, -1.0f, 1.0f));
        SetParameter(dahdsrIds.decayCurve, kDefaultFallCurve);
        SetParameter(dahdsrIds.releaseCurve, kDefaultFallCurve);
    }
    else if (pitchEnvelope)
    {
        SetReleaseEnabled(false);
        SetParameter(dahdsrIds.sustainLevel, 0.0f);
        SetParameter(velocityAmount, 0.0f);
    }
    if (node == nullptr || node->Attribute("ReleaseTime") == nullptr)
        SetParameter(dahdsrIds.releaseTime, kLegacyReleaseTime);
    if (node == nullptr || node->Attribute("VelocityAmount") == nullptr)
        SetParameter(velocityAmount, kLegacyVelocityAmount);
    return loaded;
}
} // namespace vyr
