#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"

#include <memory>

namespace vyr::lfo
{
namespace
{
const char* const kTriggerModeLabels[] = {"No Retrigger", "Retrigger", "Legato", "Song"};
// Most of a time control's travel goes to short times: its middle gives 0.5 s of 10.
constexpr float kTimeShape = 0.9f;
} // namespace

ParameterDescription<float> MakeSecondsDescription(const char* name, const char* displayName)
{
    const ParameterRange range{0.0f, 10.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Seconds, nullptr, 0.0f);
    description.displayName = displayName;
    description.normalisingMapper = std::make_shared<CurveMapper>(range, kTimeShape);
    return description;
}

ParameterDescription<float> MakeFrequencyDescription(float maximum)
{
    const ParameterRange range{0.0f, maximum};
    ParameterDescription<float> description("Freq", range, ParameterUnit::SyncHertz, nullptr, 0.5f);
    description.displayName = "Frequency";
    const auto display = std::make_shared<LogMapper>(range, 0.01f);
    description.normalisingMapper = display;
    description.sourceMapper = display;
    return description;
}

ParameterDescription<float> MakeDepthDescription(bool multiplicative)
{
    ParameterDescription<float> description("Depth", ParameterRange{0.0f, 1.0f},
                                            ParameterUnit::PercentNormalized, nullptr, 1.0f);
    if (multiplicative)
    {
        description.modulationType = std::make_shared<MultiplicativeParameterModulation>();
        description.multiplicative = 1;
    }
    return description;
}

ParameterDescription<float> MakePlainDescription(const char* name, const char* displayName, float minimum,
                                                 float maximum, float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, ParameterRange{minimum, maximum}, unit, nullptr,
                                            defaultValue);
    description.displayName = displayName;
    return description;
}

ParameterDescription<float> MakeRateDescription(const char* name, const char* displayName, float minimum,
                                                float maximum, float defaultValue, float offset)
{
    const ParameterRange range{minimum, maximum};
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz,
                                            std::make_shared<LogMapper>(range, offset), defaultValue);
    description.displayName = displayName;
    return description;
}

ParameterDescription<float> MakeSmoothDescription()
{
    const ParameterRange range{0.0f, 1.0f};
    ParameterDescription<float> description("Smooth", range, ParameterUnit::Seconds, nullptr, 0.0f);
    const auto display = std::make_shared<CurveMapper>(range, CurvePoint{0.5f, 0.1f});
    description.normalisingMapper = display;
    description.sourceMapper = display;
    return description;
}

ParameterDescription<std::int32_t> MakeTriggerModeDescription(const char* name, int modes)
{
    ParameterDescription<std::int32_t> description(name, 1, IntParameterRange{0, modes - 1},
                                                   ParameterUnit::Generic, false, true);
    description.displayName = "Trigger Mode";
    for (int i = 0; i < modes; ++i)
        description.entries.push_back({i, String(kTriggerModeLabels[i])});
    description.setupEnum();
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}

ParameterDescription<bool> MakeFlagDescription(const char* name, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}
} // namespace vyr::lfo
