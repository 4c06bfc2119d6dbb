#include "Vyr/Modulation/SpeedRangeParameters.h"

#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
SpeedRangeParameterIds speedRangeParametersIds;
std::once_flag speedRangeParametersIdsRegistered;
} // namespace

void RegisterSpeedRangeParameters()
{
    std::call_once(
        speedRangeParametersIdsRegistered,
        []
        {
            using lfo::Register;
            const ParameterRange speedRange{0.1f, 10.0f};
            ParameterDescription<float> speed("Speed", speedRange, ParameterUnit::Generic,
                                              std::make_shared<CurveMapper>(speedRange, CurvePoint{0.5f, 1.0f}),
                                              1.0f);
            speedRangeParametersIds.speed = Register(speed);

            ParameterDescription<float> range("Range", ParameterRange{1.0f, 48.0f}, ParameterUnit::SemiTones,
                                              nullptr, 12.0f, false, true);
            range.SetFlag(ParameterFlag::modulatable, false);
            speedRangeParametersIds.range = Register(range);

            speedRangeParametersIds.depth = Register(lfo::MakeDepthDescription(true));

            ParameterDescription<bool> loop("Loop", false, false, true);
            loop.SetFlag(ParameterFlag::modulatable, false);
            speedRangeParametersIds.loop = Register(loop);

            const ParameterRange smoothRange{0.0f, 1.0f};
            ParameterDescription<float> smooth("SmoothTime", smoothRange, ParameterUnit::Seconds, nullptr, 0.0f);
            smooth.displayName = "Smooth";
            const auto display = std::make_shared<CurveMapper>(smoothRange, CurvePoint{0.5f, 0.1f});
            smooth.normalisingMapper = display;
            smooth.sourceMapper = display;
            speedRangeParametersIds.smoothTime = Register(smooth);
        });
}

const SpeedRangeParameterIds& GetSpeedRangeParameterIds() noexcept
{
    return speedRangeParametersIds;
}
} // namespace vyr
