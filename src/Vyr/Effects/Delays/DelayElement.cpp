/*
 * Sizes the delay lines, estimates how long echoes ring, and asks the voice pool for per-voice
 * memory. That request goes out from both PrepareSecondState and SetParent, because either the
 * preparation or the move into a keygroup may come last. Its size comes from the subclass through
 * VoiceBytes.
 */
#include "Vyr/Effects/Delays/DelayElement.h"

#include "Vyr/Effects/EffectHelpers.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vyr
{
DelayElement::DelayElement(const char* typeName, const String& elementName)
    : BasicProcessingElement(typeName, elementName)
{
}

std::uint64_t DelayElement::LineCapacity(float sampleRate) noexcept
{
    // The negated test also catches NaN, so the cast below never sees it. At 48000 Hz the result
    // is 480002.
    if (!(sampleRate > 0.0f))
        return 2;
    return static_cast<std::uint64_t>(std::floor(kMaxSeconds * sampleRate)) + 2;
}

std::int32_t DelayElement::EchoTail(float seconds, float feedback, float sampleRate) noexcept
{
    if (!(feedback < 1.0f) || !std::isfinite(seconds))
        return -1;
    float t = seconds;
    if (feedback != 0.0f)
    {
        // A fall of 90 dB is 4.5 decades of amplitude, and each pass contributes log10(feedback).
        // With 0.25 s at feedback 0.5 that is about 14.95 passes, or 3.74 s. Negative feedback
        // yields NaN, which the negated comparison turns into -1.
        t = seconds * -4.5f / std::log10(feedback);
        if (!(t <= kMaxSeconds))
            return -1;
    }
    const double samples = static_cast<double>(t) * static_cast<double>(sampleRate);
    if (!(samples >= 0.0) || samples >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return -1;
    return static_cast<std::int32_t>(samples);
}

void DelayElement::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void DelayElement::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void DelayElement::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes());
}

void DelayElement::LoadLegacyMixAndCutoff(const tinyxml2::XMLElement* node, ParameterId mixId,
                                          ParameterId cutoffId)
{
    LoadLegacyWetMix(*this, node, mixId);
    LoadLegacyFloat(*this, node, "Filter", cutoffId);
}

ParameterId RegisterDelayFloat(const char* owner, const char* name, const char* displayName,
                               ParameterRange range, float defaultValue, ParameterUnit unit, bool smoothed)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = owner;
    description.smoothed = smoothed;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace vyr
