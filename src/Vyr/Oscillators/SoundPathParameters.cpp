// The sound-path parameter set: a text "SoundPath" and a rate "Speed", registered without an element.
#include "Vyr/Oscillators/UnboundOscillatorParameters.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 2> soundPathIds{};
std::once_flag soundPathRegistered;

void RegisterSoundPathSet()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    // Held by its owner, not by a live state: the prototype's value only.
    ParameterDescription<String> path("SoundPath", String("?????"), false, true);
    path.widgetKind = ParameterWidget::NoWidget;
    path.SetFlag(ParameterFlag::modulatable, false);
    path.SetFlag(ParameterFlag::serialize, true);
    soundPathIds[0] = registry.Add(path);

    const ParameterRange range{0.01f, 10.0f};
    ParameterDescription<float> speed("Speed", range, ParameterUnit::Generic, nullptr, 1.0f);
    speed.SetLogMapper(range, 0.1f);
    soundPathIds[1] = registry.Register(speed);
}
} // namespace

void RegisterSoundPathParameters()
{
    std::call_once(soundPathRegistered, RegisterSoundPathSet);
}

const std::array<ParameterId, 2>& GetSoundPathParameterIds() noexcept
{
    return soundPathIds;
}
} // namespace vyr
