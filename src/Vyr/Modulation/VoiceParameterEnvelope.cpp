#include "Vyr/Modulation/VoiceParameterEnvelope.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The library registers before its first element binds its parameters (a guard for tests and tools). */
const String& VoiceParameterEnvelopeRegistered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}

struct KindInfo
{
    const char* name;
    const char* displayName;
};

const KindInfo kKinds[VoiceParameterEnvelope::kKindCount] = {
    {"@VoiceParam Velocity", "Velocity"},
    {"@VoiceParam MonoVelocity", "Mono Velocity"},
    {"@VoiceParam ReleaseVelocity", "Release Velocity"},
    {"@VoiceParam Key", "Key"},
    {"@VoiceParam KeyFollow", "Key Follow"},
    {"@VoiceParam LinearKeyFollow", "Linear Key Follow"},
};

// 1/126, 1/127 and 1/60 in single precision, as the values have always been scaled.
constexpr float kVelocityScale = 0.0079365084f;
constexpr float kKeyScale = 0.007874016f;
constexpr float kFollowScale = 0.016666668f;

/** The note number plus its tune, 0..127; below 0 or not a number gives 0. */
float KeyOf(const Event& event) noexcept
{
    const float key = static_cast<float>(event.data1) + event.note.tune;
    return key > 0.0f ? std::min(key, 127.0f) : 0.0f;
}
} // namespace

VoiceParameterEnvelope* VoiceParameterEnvelope::CreateFromName(const String& name)
{
    for (std::int32_t k = 0; k < kKindCount; ++k)
        if (name == kKinds[k].name)
            return new VoiceParameterEnvelope(k);
    return nullptr;
}

const char* VoiceParameterEnvelope::NameOf(std::int32_t kind) noexcept
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].name : "";
}

VoiceParameterEnvelope::VoiceParameterEnvelope(std::int32_t sourceKind)
    : ControlSignalSource(VoiceParameterEnvelopeRegistered(String("VoiceParameterEnvelope")),
                          NameOf(std::clamp(sourceKind, 0, kKindCount - 1)), kBipolar),
      kind(std::clamp(sourceKind, 0, kKindCount - 1))
{
    SetDisplayNameValue(String(kKinds[kind].displayName));
    SetStates(new VoiceParameterEnvelopeState(this), new VoiceParameterEnvelopeState(this));
    SetPolarity(kind == kKeyFollow || kind == kLinearKeyFollow ? kBipolar : kUnipolar);
}

float VoiceParameterEnvelope::ValueFor(const Event& start, const Event& current,
                                       std::int32_t releaseVelocity) const noexcept
{
    switch (kind)
    {
    case kVelocity:
        return static_cast<float>(start.data2 - 1) * kVelocityScale;
    case kMonoVelocity:
        return static_cast<float>(current.data2 - 1) * kVelocityScale;
    case kReleaseVelocity:
        return static_cast<float>(releaseVelocity) * kKeyScale;
    case kKey:
        return KeyOf(start) * kKeyScale;
    case kKeyFollow:
    {
        const float k = KeyOf(start);
        if (k >= 60.0f)
            return std::sqrt(std::min(k, 120.0f) * kFollowScale - 1.0f);
        const float x = k * kFollowScale;
        return x * x - 1.0f;
    }
    default:
        return std::clamp(KeyOf(start) * kFollowScale - 1.0f, -1.0f, 1.0f);
    }
}

void VoiceParameterEnvelope::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    if (auto* state = static_cast<VoiceParameterEnvelopeState*>(context.GetElementState(*this)))
        state->releaseVelocity = 0;
}

void VoiceParameterEnvelope::NoteOff(RenderContext& context, const Event& event)
{
    ControlSignalSource::NoteOff(context, event);
    if (auto* state = static_cast<VoiceParameterEnvelopeState*>(context.GetElementState(*this)))
        state->releaseVelocity = event.type == EventType::NoteOff ? event.data2 : 0;
}

void VoiceParameterEnvelope::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                           std::uint32_t frames, bool wholeRange)
{
    const auto& state = static_cast<VoiceParameterEnvelopeState&>(stateBase);
    // Outside a voice there is no note: the source rests at 0.
    float value = 0.0f;
    if (const VoiceContext* voice = context.GetCurrentVoice())
        value = ValueFor(voice->GetStartEvent(), voice->GetCurrentEvent(), state.releaseVelocity);
    WriteConstantControlOutput(context, stateBase, frames, wholeRange, value);
}
} // namespace vyr
