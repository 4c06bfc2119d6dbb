/*
 * Multiplies every channel of the element's output bus by one volume, in place. For each audible
 * block the render asks for the volume, passing the gain stored in the state, and gets back either
 * one constant or a curve with a value per sample. A curve is multiplied in directly, while a
 * constant is approached by a ramp from the gain on which the last rendered block ended. That end
 * gain lives in the state, so both paths must record it for the next block.
 */
#include "Vyr/Effects/Utility/Gain.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/LevelMaths.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId gainVolumeId = 0;
std::once_flag gainRegistered;
} // namespace

// The copied `reached` belongs to the original's last block; with `fresh` set, the clone ignores
// it instead of ramping from it. A null clone is handed on to the caller.
ElementState* GainState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->fresh = true;
    return clone;
}

void ApplyGainGlide(float* samples, std::size_t n, float from, float to) noexcept
{
    if (from == to)
    {
        VecScaleInPlace(n, samples, to);
        return;
    }
    // From here n must be at least 1, since it divides the step and n - 1 would wrap at 0; Render
    // returns early for zero frames. From 0 to 1 over four samples the step is 0.25 and the
    // factors are 0.25, 0.5, 0.75 and 1.
    const float step = (to - from) / static_cast<float>(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        samples[i] *= from + step * static_cast<float>(i + 1);
    // Uses `to` itself rather than a sum of steps, so rounding leaves no jump to the next block,
    // which starts from exactly `to`.
    samples[n - 1] *= to;
}

void Gain::RegisterParameters()
{
    // The constructor comes through here as well, so the id is set before an instance uses it;
    // later calls do nothing.
    std::call_once(gainRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const ParameterRange range{0.0f, DecibelsToGain(12.0f)};
                       ParameterDescription<float> volume("Volume", range, ParameterUnit::LinearGain,
                                                          std::make_shared<DummyMapper>(range), 1.0f);
                       volume.modulationType = std::make_shared<MultiplicativeParameterModulation>();
                       volume.multiplicative = 1;
                       // One value per sample, read by the render itself.
                       volume.modulationResolution = 1;
                       // Modulation and typed values may pass +12 dB; loading keeps them.
                       volume.SetFlag(ParameterFlag::bounded, false);
                       // 80 % of a control's travel is unity.
                       auto curve = std::make_shared<CurveMapper>(range, CurvePoint{0.8f, 1.0f});
                       volume.normalisingMapper = curve;
                       volume.sourceMapper = curve;
                       gainVolumeId = ParameterRegistry::Instance().Add(volume);
                   });
}

ParameterId Gain::GetVolumeId() noexcept
{
    return gainVolumeId;
}

Gain::Gain(const String& elementName) : ProcessingElement("Gain", elementName)
{
    RegisterParameters();
    SetStates(new GainState(this), new GainState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(gainVolumeId, this, &Gain::GetVolume, &Gain::SetVolume));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({gainVolumeId});
    // Can be looked up only after AddParameterInfos has taken the infos over.
    volume = GetParameterInfo<float>(gainVolumeId);
}

std::int32_t Gain::GetTailLength(RenderContext&)
{
    return 0;
}

void Gain::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& base)
{
    Bus* bus = GetOutputBus(0);
    // A skipped block leaves `reached` and `fresh` alone, so a volume changed during silence ramps
    // in over the next audible block.
    if (bus == nullptr || bus->IsSilent() || frames == 0)
        return;
    auto& state = static_cast<GainState&>(base);
    const detail::PerSampleValue value =
        detail::ReadPerSampleParameter(context, volume, state.subBlockOffset, state.gain);
    const auto n = static_cast<std::size_t>(frames);
    if (!value.constant)
    {
        float* const* channels = bus->GetWritePointers();
        for (int c = 0; channels != nullptr && c < bus->GetNumChannels(); ++c)
            VecMulInPlace(n, value.curve, channels[c]);
        // A constant block that follows a modulated one starts its ramp from the curve's last
        // value.
        state.reached = value.curve[n - 1];
        state.fresh = false;
        return;
    }
    // A value that is not a number counts as unity.
    const float target = value.value == value.value ? value.value : 1.0f;
    const float from = state.fresh ? target : state.reached;
    // Recorded ahead of the unity shortcut, which returns without touching a sample.
    state.reached = target;
    state.fresh = false;
    // Unity held over the block leaves the samples as they are.
    if (from == 1.0f && target == 1.0f)
        return;
    float* const* channels = bus->GetWritePointers();
    for (int c = 0; channels != nullptr && c < bus->GetNumChannels(); ++c)
        ApplyGainGlide(channels[c], n, from, target);
}
} // namespace vyr
