#include "Vyr/Effects/EffectHelpers.h"

#include <new>

#include "Vyr/DSP/MeterFifo.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <optional>

namespace vyr
{
void WriteConvertedValue(Element& element, ParameterId id, float& field, float value)
{
    field = value;
    // The holders copy the prototype's values into the states that process once the revision moves.
    element.RaiseParametersChanged();
    element.EmitParameterChanged(element, id);
}

float* TakeStateFloats(MemoryPool* pool, std::unique_ptr<float[]>& heap, std::size_t& heapFloats, std::size_t floats)
{
    if (pool != nullptr)
        return pool->AllocateArray<float>(floats);
    if (heapFloats < floats)
    {
        heap.reset(new (std::nothrow) float[floats]);
        heapFloats = heap != nullptr ? floats : 0;
    }
    return heap.get();
}

bool LoadLegacyFloat(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                     ParameterId id)
{
    const std::optional<float> value = node != nullptr ? XmlGetOptionalFloat(node, attribute) : std::nullopt;
    if (!value)
        return false;
    element.Element::SetParameter(id, *value);
    return true;
}

void WriteMeter(const std::weak_ptr<MeterFifo>& meter, const float* values, std::uint32_t n) noexcept
{
    if (const std::shared_ptr<MeterFifo> fifo = meter.lock())
        fifo->Write(values, n);
}

void WriteMeterConstant(const std::weak_ptr<MeterFifo>& meter, std::uint32_t n, float value) noexcept
{
    if (const std::shared_ptr<MeterFifo> fifo = meter.lock())
        fifo->WriteConstant(n, value);
}

void ResizeMeter(const std::weak_ptr<MeterFifo>& meter, float sampleRate)
{
    if (const std::shared_ptr<MeterFifo> fifo = meter.lock())
        fifo->Resize(sampleRate > 0.0f ? static_cast<std::uint32_t>(sampleRate) : 0u);
}
} // namespace vyr
