/*
 * Helpers that change an effect's parameters on its behalf and look after its buffers and meters.
 * The legacy loaders and the tempo switch both end in the element's parameters: the loaders go
 * through the base setter, while the switch writes its converted value straight into the field and
 * then announces it. The meter functions share nothing with these and work on whatever meter is
 * still alive.
 */
#include "Vyr/Effects/EffectHelpers.h"

#include <new>

#include "Vyr/DSP/MeterFifo.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <new>
#include <optional>

namespace vyr
{
void WriteConvertedValue(Element& element, ParameterId id, float& field, float value)
{
    // Stored before the revision moves, otherwise a holder could copy the old value.
    field = value;
    // The holders copy the prototype's values into the states that process once the revision moves.
    element.RaiseParametersChanged();
    element.EmitParameterChanged(element, id);
}

bool LoadLegacyFloat(Element& element, const tinyxml2::XMLElement* node, const char* attribute,
                     ParameterId id)
{
    const std::optional<float> value = node != nullptr ? XmlGetOptionalFloat(node, attribute) : std::nullopt;
    if (!value)
        return false;
    // The qualified name bypasses virtual dispatch, so an override of SetParameter in the effect
    // does not run.
    element.Element::SetParameter(id, *value);
    return true;
}

bool LoadLegacyInt(Element& element, const tinyxml2::XMLElement* node, const char* attribute, ParameterId id)
{
    const std::optional<std::int32_t> value = node != nullptr ? XmlGetOptionalInt(node, attribute) : std::nullopt;
    if (!value)
        return false;
    element.Element::SetParameter(id, *value);
    return true;
}

void SwitchSyncedRate(Element& element, TempoSync& tempo, bool on, ParameterId id, float& rate, float minimum,
                      float maximum)
{
    // The field holds Hz or beats depending on the mode, so converting without a mode change would
    // misread its unit.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    const float converted = on ? TempoSync::RateToDivisionBeats(tempo.lastTempo, rate)
                               : TempoSync::BeatsToRate(tempo.lastTempo, rate, minimum, maximum);
    WriteConvertedValue(element, id, rate, converted);
}

void LoadLegacyWetMix(Element& element, const tinyxml2::XMLElement* node, ParameterId id)
{
    const std::optional<float> wet = node != nullptr ? XmlGetOptionalFloat(node, "WetMix") : std::nullopt;
    // 35 becomes 0.35, while exactly 1 stays fully wet and 1.5 becomes 0.015.
    float mix = wet ? *wet : 1.0f;
    if (mix > 1.0f)
        mix *= 0.01f;
    element.Element::SetParameter(id, mix);
}

float* StateBufferMemory::Take(std::size_t floats)
{
    try
    {
        // On the heap path every call refills the same vector, so a pointer from an earlier call
        // must not be used afterwards.
        return StateMemory(voicePool, heap, floats);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void WriteMeter(const std::weak_ptr<MeterFifo>& meter, const float* values, std::uint32_t n) noexcept
{
    // The locked pointer keeps the meter alive until the write returns; an expired one skips it.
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
    // 44100 Hz gives 44100 values; a zero, negative or NaN rate gives 0, as converting a negative
    // float to unsigned is undefined.
    if (const std::shared_ptr<MeterFifo> fifo = meter.lock())
        fifo->Resize(sampleRate > 0.0f ? static_cast<std::uint32_t>(sampleRate) : 0u);
}
} // namespace vyr
