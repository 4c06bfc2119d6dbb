// The parameter descriptions of a three-operator FM voice (operators A, B and C): registered so that the
// registry lists them, though no element of this system binds them. Stack is C into B into A, Branch B and
// C into A, Cascade B into C into A, Ring the product of B and C into A.
#include "Vyr/Oscillators/UnboundOscillatorParameters.h"

#include "Vyr/Engine/Parameters/AdditiveParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 11> threeOperatorIds{};
std::once_flag threeOperatorRegistered;

constexpr ParameterRange kUnitRange{0.0f, 1.0f};
constexpr IntParameterRange kChoiceRange{0, 3};
constexpr std::int32_t kPerSample = 1;

struct ThreeOperatorFloat
{
    const char* name;
    ParameterRange range;
    float defaultValue;
    bool perSample;
    const char* help;
};

constexpr ThreeOperatorFloat kThreeOperatorFloats[] = {
    {"Morph", kUnitRange, 0.0f, true, "Topology blend: series to parallel routing (Ring: RM to FM blend)"},
    {"Ratio", kUnitRange, 0.0f, false, "Harmonic zone: Octaves -> Odd -> Brass -> Golden -> Metallic"},
    {"Shift", {-1.0f, 1.0f}, 0.0f, false, "Left: detune for bells/inharmonic. Right: brightness multiplier"},
    {"Color", kUnitRange, 0.5f, true, "FM depth / modulation index - controls brightness and harmonic content"},
    {"Feedback", kUnitRange, 0.0f, true, "Operator self-modulation: 0-50% on C, 50-100% adds B feedback"},
    {"Balance", kUnitRange, 0.5f, true, "Output mix: carrier (A) vs modulators (B+C) - disabled in Ring mode"},
    {"Drive", kUnitRange, 0.0f, true, "Soft saturation - adds warmth and harmonics"},
    {"Punch", kUnitRange, 0.0f, false, "Attack character: smooth (phases spread) to punchy (aligned + transient boost)"},
    {"Detune", kUnitRange, 0.0f, false, "Hz offset between B and C - creates beating and movement"},
};

constexpr const char* kAlgorithmNames[] = {"Stack", "Branch", "Cascade", "Ring"};

void RegisterThreeOperatorSet()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    std::size_t next = 0;
    for (const ThreeOperatorFloat& row : kThreeOperatorFloats)
    {
        ParameterDescription<float> description(row.name, row.range, ParameterUnit::PercentNormalized, nullptr,
                                                row.defaultValue, false, false, row.perSample ? kPerSample : 32);
        description.helpText = row.help;
        description.modulationType = std::make_shared<AdditiveParameterModulation>();
        threeOperatorIds[next++] = registry.Register(description);
    }
    // The two choices are held by their owner (the prototype's value only) and not modulated.
    {
        ParameterDescription<std::int32_t> oversampling("Oversampling", 0, kChoiceRange, ParameterUnit::Generic, false, true);
        oversampling.helpText = "Oversampling: reduces aliasing at high frequencies (CPU cost)";
        oversampling.valueToText = [](ParameterOwner*, const std::int32_t& value) { return ThreeOperatorOversamplingText(value); };
        oversampling.SetFlag(ParameterFlag::modulatable, false);
        oversampling.SetFlag(ParameterFlag::serialize, true);
        threeOperatorIds[next++] = registry.Register(oversampling);
    }
    {
        ParameterDescription<std::int32_t> algorithm("Algorithm", 0, kChoiceRange, ParameterUnit::Generic, false, true);
        algorithm.helpText =
            "Operator routing: Stack (C->B->A), Branch (B,C->A), Cascade (B->C->A), Ring (B*C->A)";
        algorithm.valueToText = [](ParameterOwner*, const std::int32_t& value) { return ThreeOperatorAlgorithmText(value); };
        algorithm.SetFlag(ParameterFlag::modulatable, false);
        algorithm.SetFlag(ParameterFlag::serialize, true);
        threeOperatorIds[next++] = registry.Register(algorithm);
    }
}
} // namespace

String ThreeOperatorOversamplingText(std::int32_t value)
{
    if (value <= 0)
        return String("None");
    // Past 30 the factor would not fit: the range ends at 3 anyway.
    return String("%1x").Arg(static_cast<unsigned long>(1ul << std::min(value, 30)));
}

String ThreeOperatorAlgorithmText(std::int32_t value)
{
    return String(kAlgorithmNames[std::clamp(value, 0, 3)]);
}

void RegisterThreeOperatorFmParameters()
{
    std::call_once(threeOperatorRegistered, RegisterThreeOperatorSet);
}

const std::array<ParameterId, 11>& GetThreeOperatorFmParameterIds() noexcept
{
    return threeOperatorIds;
}
} // namespace vyr
