/*
 * Multiplies every channel of the element's output bus by one gain held in the state. The gain
 * arrives through a single parameter, registered once with separate mappers for its value and its
 * travel, and Render limits it before use. No sample is carried over from one block to the next.
 */
#include "Vyr/Effects/Multiband/DummyGain.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/LevelMaths.h"

#include <mutex>

namespace vyr
{
namespace
{
ParameterId volumeId = 0;
std::once_flag dummyGainRegistered;
} // namespace

void DummyGain::RegisterParameters()
{
    std::call_once(
        dummyGainRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            const ParameterRange range{0.0f, DecibelsToGain(12.0f)};
            ParameterDescription<float> volume("Volume", range, ParameterUnit::LinearGain,
                                               std::make_shared<DummyMapper>(range), 1.0f);
            volume.ownerType = "DummyGain";
            // 0 dB is a gain of 1, which leaves the last fifth of the travel for the boost up to
            // about 3.98.
            const auto curve = std::make_shared<CurveMapper>(range, CurvePoint{0.8f, DecibelsToGain(0.0f)});
            volume.normalisingMapper = curve;
            volume.sourceMapper = curve;
            volume.modulationType = std::make_shared<MultiplicativeParameterModulation>();
            volume.multiplicative = 1;
            volumeId = ParameterRegistry::Instance().Register(volume);
        });
}

ParameterId DummyGain::GetVolumeId() noexcept
{
    return volumeId;
}

DummyGain::DummyGain(const String& elementName) : ProcessingElement("DummyGain", elementName)
{
    RegisterParameters();
    SetStates(new DummyGainState(this), new DummyGainState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(volumeId, this, &DummyGain::GetVolume, &DummyGain::SetVolume));
    AddParameterInfos(std::move(infos));
}

void DummyGain::Render(RenderContext&, std::uint32_t frames, ProcessingElementState& base)
{
    Bus* bus = GetOutputBus(0);
    if (bus == nullptr || bus->IsSilent())
        return;
    float* const* channels = bus->GetWritePointers();
    if (channels == nullptr)
        return;
    // The setter stores without limits, so a value of 5 is held to about 3.98 here, and a negative
    // one to 0 instead of inverting the signal.
    const float gain = HeldInRange(static_cast<DummyGainState&>(base).gain, 0.0f, DecibelsToGain(12.0f));
    const int count = bus->GetNumChannels();
    // A negative frame count is raised to 0 before the cast; as unsigned, -1 would become
    // 4294967295 and the loop would run over all of `frames`.
    const auto n =
        std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(std::max(bus->GetNumFrames(), 0)));
    for (int c = 0; c < count; ++c)
        for (std::uint32_t i = 0; i < n; ++i)
            channels[c][i] *= gain;
}

std::int32_t DummyGain::GetTailLength(RenderContext&)
{
    return 0;
}
} // namespace vyr
