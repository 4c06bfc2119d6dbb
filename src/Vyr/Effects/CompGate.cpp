/*
 * Controls level from the loudest channel's peak, as a compressor or a gate built from one
 * template. Each sample goes through three steps: the peak may start an attack, the present gain
 * is applied to all channels, then the running ramp moves the gain. The end of an attack arms the
 * release. Gain, target, step and both countdowns live in the state, so ramps continue across
 * blocks.
 */
#include "Vyr/Effects/CompGate.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
CompGateParameters compGateIds;
std::once_flag compGateRegistered;

ParameterId RegisterFloat(const char* name, ParameterRange range, float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    return ParameterRegistry::Instance().Register(description);
}

/** A ramp of time x rate samples, truncated, and never shorter than one sample: a ramp of 0 samples would
    step by an infinite amount. */
std::uint32_t RampSamples(float seconds, float rate) noexcept
{
    const float samples = seconds * rate;
    // Written as a negation so that a product that is not a number also gives 1.
    if (!(samples >= 1.0f))
        return 1;
    // The cap keeps the conversion within 32 bits, beyond which its result would be undefined. An
    // attack of 0.0001 s at 44,100 Hz is 4.41, cut to 4 samples.
    return samples >= 4.0e9f ? 4'000'000'000u : static_cast<std::uint32_t>(samples);
}

template <CompGateType Type> constexpr bool kIsCompressor = Type == CompGateType::Compressor;
} // namespace

void CompGateParameters::Register()
{
    // Compressor and gate share these ids and the flag, so whichever is constructed first
    // registers the parameters for both.
    std::call_once(
        compGateRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            compGateIds.threshold = RegisterFloat("Threshold", {0.0f, 1.0f}, 0.5f, ParameterUnit::LinearGain);
            compGateIds.attack = RegisterFloat("Attack", {0.0001f, 0.1f}, 0.02f, ParameterUnit::Seconds);
            compGateIds.release = RegisterFloat("Release", {0.01f, 1.0f}, 0.05f, ParameterUnit::Seconds);
            compGateIds.ratio = RegisterFloat("Ratio", {0.0f, 1.0f}, 1.0f, ParameterUnit::Generic);
            compGateIds.makeUp = RegisterFloat("MakeUp", {1.0f, 16.0f}, 1.0f, ParameterUnit::LinearGain);
            compGateIds.mix = RegisterFloat("Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
        });
}

const CompGateParameters& GetCompGateParameterIds() noexcept
{
    return compGateIds;
}

template <CompGateType Type>
CompGate<Type>::CompGate(const String& elementName)
    : BasicProcessingElement(kIsCompressor<Type> ? "Compressor" : "Gate", elementName)
{
    CompGateParameters::Register();
    SetStates(new State(this), new State(this));
    using Self = CompGate<Type>;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(compGateIds.threshold, this, &Self::GetThreshold,
                                                           &Self::SetThreshold));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(compGateIds.attack, this, &Self::GetAttack, &Self::SetAttack));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(compGateIds.release, this, &Self::GetRelease, &Self::SetRelease));
    // The gate offers no ratio or make-up parameter, though the shared gain formula in Process
    // still multiplies by the state's make-up value.
    if constexpr (kIsCompressor<Type>)
    {
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(compGateIds.ratio, this, &Self::GetRatio, &Self::SetRatio));
        infos.push_back(
            std::make_unique<ParameterInfo<float>>(compGateIds.makeUp, this, &Self::GetMakeUp, &Self::SetMakeUp));
    }
    infos.push_back(std::make_unique<ParameterInfo<float>>(compGateIds.mix, this, &Self::GetMix, &Self::SetMix));
    AddParameterInfos(std::move(infos));
    if constexpr (kIsCompressor<Type>)
        SetGenericIdTable({compGateIds.ratio, compGateIds.threshold, compGateIds.attack, compGateIds.release, compGateIds.makeUp, compGateIds.mix});
    else
        SetGenericIdTable({compGateIds.threshold, compGateIds.attack, compGateIds.release});
}

template <CompGateType Type> std::int32_t CompGate<Type>::GetTailLength(RenderContext&)
{
    // One second of samples, as long as the longest release in the registered range.
    return static_cast<std::int32_t>(GetSampleRate());
}

template <CompGateType Type>
void CompGate<Type>::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                             float* const* channels, bool&)
{
    auto& s = static_cast<State&>(base);
    const float rate = GetSampleRate();
    // Ramp lengths are worked out once per block. A ramp already running keeps the step and
    // countdown it began with, so a changed time takes effect at the next attack or release.
    const std::uint32_t attackSamples = RampSamples(s.attack, rate);
    const std::uint32_t releaseSamples = RampSamples(s.release, rate);
    const float attackInv = 1.0f / static_cast<float>(attackSamples);
    const float releaseInv = 1.0f / static_cast<float>(releaseSamples);
    const std::uint32_t count = GetChannelCount();

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // One peak across the channels gives them all the same gain, which keeps the stereo
        // balance in place.
        float peak = 0.0f;
        for (std::uint32_t c = 0; c < count; ++c)
            peak = std::max(peak, std::abs(channels[c][i]));

        if (peak > s.threshold)
        {
            if constexpr (kIsCompressor<Type>)
            {
                // With peak 1.0 and threshold 0.5, ratio 0 gives 0.4995, close to limiting at the
                // threshold, ratio 0.5 gives 0.7495 and ratio 1 gives 0.9995, almost no reduction.
                // A threshold of 0 or more means the divisor is above 0 here.
                const float g = (peak + (s.threshold - peak) * (1.001f - s.ratio)) / peak;
                // During an attack only a deeper cut restarts the ramp; an equal peak would
                // otherwise keep resetting the countdown. During a release the target is 1, so the
                // comparison with the present gain decides: the release goes on until the gain has
                // risen above what this peak calls for.
                if (g < s.targetGain && g < s.currentGain)
                {
                    s.targetGain = g;
                    s.gainStep = std::abs(g - s.currentGain) * attackInv;
                    s.attackCountdown = attackSamples;
                    s.releaseCountdown = 0;
                }
            }
            else
            {
                // Rearmed on each sample above the threshold, so while the sound stays loud the
                // gain covers 1/attackSamples of the remaining distance per sample. After the last
                // loud sample the full countdown still runs, which holds the gate open for the
                // attack time before the release begins.
                s.targetGain = 1.0f;
                s.gainStep = std::abs(1.0f - s.currentGain) * attackInv;
                s.attackCountdown = attackSamples;
                s.releaseCountdown = 0;
            }
        }

        // Blends dry and processed sound in one factor, with make-up on the processed part only:
        // gain 0.5, make-up 1.5 and mix 0.5 give 1 + 0.5 x (0.75 - 1) = 0.875.
        const float applied = 1.0f + s.mix * (s.currentGain * s.makeUp - 1.0f);
        for (std::uint32_t c = 0; c < count; ++c)
            channels[c][i] *= applied;

        // Stepped ahead of the attack, so a release armed at the end of an attack below first
        // moves on the next sample. Steps are stored as magnitudes; the sign comes from the type,
        // as a compressor recovers upwards and a gate closes downwards.
        if (s.releaseCountdown > 0)
        {
            s.currentGain += kIsCompressor<Type> ? s.gainStep : -s.gainStep;
            if (--s.releaseCountdown == 0)
            {
                // Set outright, since thousands of added steps would leave a small rounding error
                // in the gain.
                s.currentGain = s.targetGain;
                s.gainStep = 0.0f;
            }
        }
        if (s.attackCountdown > 0)
        {
            s.currentGain += kIsCompressor<Type> ? -s.gainStep : s.gainStep;
            if (--s.attackCountdown == 0)
            {
                s.currentGain = s.targetGain;
                if constexpr (kIsCompressor<Type>)
                {
                    // Recovery starts at once, with no hold. If the level stays up, the gain soon
                    // rises above the wanted value and a new attack pulls it back, so it hovers
                    // close to that value.
                    s.targetGain = 1.0f;
                    s.gainStep = std::abs(1.0f - s.currentGain) * releaseInv;
                }
                else
                {
                    s.targetGain = 0.0f;
                    // The gain has just been set to the open value, so this step takes it down to
                    // 0 over the release time.
                    s.gainStep = s.currentGain * releaseInv;
                }
                s.releaseCountdown = releaseSamples;
            }
        }
    }
}

template <CompGateType Type>
bool CompGate<Type>::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base loads first; the older attribute names are then read on top, for legacy documents
    // only.
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    LoadLegacyFloat(*this, node, "CompGateThreshold", compGateIds.threshold);
    LoadLegacyFloat(*this, node, "CompGateAttack", compGateIds.attack);
    LoadLegacyFloat(*this, node, "CompGateRelease", compGateIds.release);
    if constexpr (kIsCompressor<Type>)
    {
        LoadLegacyFloat(*this, node, "CompGateRatio", compGateIds.ratio);
        LoadLegacyFloat(*this, node, "CompGateMakeUp", compGateIds.makeUp);
    }
    return true;
}

// The member definitions are in this source file, so other sources can link only against the types
// instantiated here. A further type would need its own line, and kIsCompressor would treat it as a
// gate.
template class CompGate<CompGateType::Compressor>;
template class CompGate<CompGateType::Gate>;
} // namespace vyr
