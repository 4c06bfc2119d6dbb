#include "Vyr/Modulation/AttackDecayEnv.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
AttackDecayEnv::ParameterIds attackDecayEnvIds;
std::once_flag attackDecayEnvIdsRegistered;

constexpr std::uint32_t kAttackDecayEnvStep = ProcessingElement::kSubBlockSize;
// Below this the voice's envelope has ended.
constexpr float kAttackDecayEnvEndLevel = 0.00001f;
// The factors bring a value from 1 to e^-3 over their time.
constexpr double kTimeConstants = 3.0;

const String& AttackDecayEnvRegistered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}

/** x^32 by five squarings. */
float Power32(float x) noexcept
{
    for (int k = 0; k < 5; ++k)
        x *= x;
    return x;
}

AttackDecayEnvState& AttackDecayEnvAsState(ControlSignalSourceState& state)
{
    return static_cast<AttackDecayEnvState&>(state);
}
} // namespace

void AttackDecayEnvState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ControlSignalSourceState::Prepare(maxBlockSize, sampleRate);
    attackValue = 0.0f;
    decayValue = 0.0f;
    AttackDecayEnv::ComputeFactors(*this, sampleRate, true);
}

void AttackDecayEnv::RegisterParameters()
{
    std::call_once(
        attackDecayEnvIdsRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterRegistry& registry = ParameterRegistry::Instance();
            ParameterDescription<float> attack("Attack", ParameterRange{0.0f, 1.0f},
                                               ParameterUnit::PercentNormalized, nullptr, 0.1f);
            attackDecayEnvIds.attack = registry.Register(attack);
            const ParameterRange decayRange{0.001f, 10.0f};
            ParameterDescription<float> decay("DecayTime", decayRange, ParameterUnit::Seconds,
                                              std::make_shared<LogMapper>(decayRange, 0.0f), 0.3f);
            decay.displayName = "Decay Time";
            attackDecayEnvIds.decayTime = registry.Register(decay);
        });
}

const AttackDecayEnv::ParameterIds& AttackDecayEnv::GetParameterIds() noexcept
{
    return attackDecayEnvIds;
}

AttackDecayEnv::AttackDecayEnv(const String& elementName)
    : ControlSignalSource(AttackDecayEnvRegistered(String("AttackDecayEnv")), elementName, kUnipolar)
{
    SetStates(new AttackDecayEnvState(this), new AttackDecayEnvState(this));
    SetActive(true);
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(attackDecayEnvIds.attack, this, &AttackDecayEnv::GetAttack,
                                                           &AttackDecayEnv::SetAttack));
    infos.push_back(std::make_unique<ParameterInfo<float>>(attackDecayEnvIds.decayTime, this, &AttackDecayEnv::GetDecayTime,
                                                           &AttackDecayEnv::SetDecayTime));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({attackDecayEnvIds.attack, attackDecayEnvIds.decayTime});
}

AttackDecayEnv::~AttackDecayEnv()
{
    ReleaseVoiceStates();
}

void AttackDecayEnv::ComputeFactors(AttackDecayEnvState& state, float sampleRate, bool fresh) noexcept
{
    // Stored values outside the ranges (documents may hold any) are limited here, where they are used.
    const float fraction = std::isfinite(state.attack) ? std::clamp(state.attack, 0.01f, 0.99f) : 0.1f;
    const float decay = std::isfinite(state.decayTime) ? state.decayTime : 0.0f;
    const float ta = fraction * decay;
    const double fs = sampleRate;
    const auto factor = [fs](float seconds)
    { return seconds > 0.0f && fs > 0.0 ? static_cast<float>(std::exp(-kTimeConstants / (seconds * fs))) : 0.0f; };
    const float ka = factor(ta);
    const float kd = factor(decay);

    float peak = 1.0f;
    // The frame where kd^n - ka^n is largest; only where both decays are real and differ.
    if (ta != 0.0f && ta != decay && ka > 0.0f && kd > 0.0f && ka < 1.0f && kd < 1.0f)
    {
        const float n = std::log(std::log(ka) / std::log(kd)) / std::log(kd / ka);
        peak = std::pow(kd, n) - std::pow(ka, n);
    }
    const float normalisation = peak > 0.0f && std::isfinite(peak) ? 1.0f / peak : 1.0f;
    state.normalisation = fresh ? normalisation : std::min(normalisation, state.normalisation);
    state.attackStepFactor = Power32(ka);
    state.decayStepFactor = Power32(kd);
}

void AttackDecayEnv::SetAttack(AttackDecayEnvState* state, float value)
{
    state->attack = value;
    if (IsPrepared())
        ComputeFactors(*state, GetSampleRate(), false);
}

void AttackDecayEnv::SetDecayTime(AttackDecayEnvState* state, float value)
{
    state->decayTime = value;
    if (IsPrepared())
        ComputeFactors(*state, GetSampleRate(), false);
}

bool AttackDecayEnv::StartsWithVoice(RenderContext&)
{
    return true;
}

bool AttackDecayEnv::ReleasesWithVoice(RenderContext&)
{
    return true;
}

void AttackDecayEnv::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    auto* state = static_cast<AttackDecayEnvState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->attackValue = 1.0f;
    state->decayValue = 1.0f;
    ComputeFactors(*state, GetSampleRate() > 0.0f ? GetSampleRate() : context.GetSampleRate(), false);
}

void AttackDecayEnv::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                   std::uint32_t frames, bool)
{
    AttackDecayEnvState& state = AttackDecayEnvAsState(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);

    float a = state.attackValue;
    float d = state.decayValue;
    const float norm = state.normalisation;
    std::uint32_t i = 0;
    std::uint32_t last = kAttackDecayEnvStep;
    for (std::uint32_t done = 0; done < frames; done += kAttackDecayEnvStep, ++i)
    {
        out[i] = (d - a) * norm;
        last = std::min(kAttackDecayEnvStep, frames - done);
        if (last == kAttackDecayEnvStep)
        {
            a *= state.attackStepFactor;
            d *= state.decayStepFactor;
        }
        else
        {
            const float part = static_cast<float>(last) / static_cast<float>(kAttackDecayEnvStep);
            a *= std::pow(state.attackStepFactor, part);
            d *= std::pow(state.decayStepFactor, part);
        }
    }
    const float p = out[i - 1];
    const float reached = (d - a) * norm;
    out[i] = p + (reached - p) * static_cast<float>(kAttackDecayEnvStep) / static_cast<float>(last);
    state.attackValue = a;
    state.decayValue = d;
    if (reached < kAttackDecayEnvEndLevel && state.GetStage() != ControlSignalSourceState::kStageEnd)
        state.End();
}
} // namespace vyr
