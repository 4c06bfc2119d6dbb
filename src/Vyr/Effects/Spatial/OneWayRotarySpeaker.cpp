/*
 * Feeds a stereo signal through one RotorPair and blends the result linearly with the dry input,
 * in place. Values live in a state object that parameter infos reach through member pointers,
 * while the rotor's lines use memory taken when that state is prepared. Processing therefore needs
 * a successful Prepare first; until then the audio passes through unchanged.
 */
#include "Vyr/Effects/Spatial/OneWayRotarySpeaker.h"

#include "Vyr/Effects/Spatial/RotaryParameterRows.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
// The row order is shared: kOwFields lists its members in the same sequence, and LoadAttributes
// picks ids by position (0 speed, 1 depth, 2 distance, 3 mix). Moving a row means moving all
// three.
constexpr RotaryParameterRow kOwRows[] = {
    {"Speed", "Speed", RotaryParameterKind::Float, 0.0f, 20.0f, 1.57f, ParameterUnit::Hertz, nullptr, 0,
     false},
    {"Depth", "Depth", RotaryParameterKind::Float, 0.01f, 1.0f, 0.27f, ParameterUnit::PercentNormalized,
     nullptr, 0, false},
    {"MicDistance", "Mic Distance", RotaryParameterKind::Float, 1.1f, 20.0f, 1.1f, ParameterUnit::Generic,
     nullptr, 0, false},
    {"Mix", "Mix", RotaryParameterKind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::PercentNormalized, nullptr, 0,
     false},
};
constexpr float OneWayRotarySpeakerState::*kOwFields[] = {
    &OneWayRotarySpeakerState::speed, &OneWayRotarySpeakerState::depth,
    &OneWayRotarySpeakerState::micDistance, &OneWayRotarySpeakerState::mix};
constexpr std::size_t kOwCount = std::size(kOwRows);
std::array<ParameterId, kOwCount> owIds{};
std::once_flag owRegistered;
} // namespace

// Copies the four values alone. The rotor and its memory start fresh, so a copy never shares lines
// with its source and needs its own Prepare.
OneWayRotarySpeakerState::OneWayRotarySpeakerState(const OneWayRotarySpeakerState& other) noexcept
    : ProcessingElementState(other), speed(other.speed), depth(other.depth), micDistance(other.micDistance),
      mix(other.mix)
{
}

ElementState* OneWayRotarySpeakerState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void OneWayRotarySpeakerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = GetOwner();
    // The prototype state holds values and is given no lines. Writing the rate test as a negated
    // comparison also turns away NaN.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    // One block holds room for four lines; VoiceBytes has to budget for the same amount.
    float* room = memory.Take(4 * static_cast<std::size_t>(RotorPair::LineFloats(sampleRate)));
    if (room == nullptr)
    {
        // Dropping the rotor here removes its attachment to any earlier block.
        rotor = RotorPair{};
        return;
    }
    rotor.Attach(room, sampleRate);
}

void OneWayRotarySpeakerState::Reset()
{
    rotor.Clear();
}

void OneWayRotarySpeaker::RegisterParameters()
{
    // The ids are filled once per process, after the base class has registered its own parameters.
    std::call_once(owRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       for (std::size_t k = 0; k < kOwCount; ++k)
                           owIds[k] = RegisterRotaryParameter(kOwRows[k], "OneWayRotarySpeaker");
                   });
}

ParameterId OneWayRotarySpeaker::GetParameterIdByIndex(std::size_t index) noexcept
{
    // An index past the end yields the last id, that of "Mix", instead of reading outside the
    // array.
    return owIds[std::min(index, kOwCount - 1)];
}
std::size_t OneWayRotarySpeaker::GetParameterCount() noexcept
{
    return kOwCount;
}

OneWayRotarySpeaker::OneWayRotarySpeaker(const String& elementName)
    : VoicePooledEffect("OneWayRotarySpeaker", elementName)
{
    // Must come first: the infos and the generic table below copy the values in owIds.
    RegisterParameters();
    SetDisplayType("Rotary Simple");
    SetStates(new OneWayRotarySpeakerState(this), new OneWayRotarySpeakerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Each info carries k, which GetValue and SetValue use as the index into kOwFields.
    for (int k = 0; k < static_cast<int>(kOwCount); ++k)
        infos.push_back(std::make_unique<ParameterInfo<float>>(owIds[static_cast<std::size_t>(k)], this,
                                                               &OneWayRotarySpeaker::GetValue,
                                                               &OneWayRotarySpeaker::SetValue, k));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({owIds.begin(), owIds.end()});
}

float OneWayRotarySpeaker::GetValue(OneWayRotarySpeakerState* s, int k) const
{
    return s->*kOwFields[k];
}
void OneWayRotarySpeaker::SetValue(OneWayRotarySpeakerState* s, int k, float v)
{
    s->*kOwFields[k] = v;
}

bool OneWayRotarySpeaker::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    // Later versions are finished after the base class has loaded them; the names below apply to
    // legacy documents.
    if (version != DocumentFormat::legacy || node == nullptr)
        return true;
    LoadLegacyWetMix(*this, node, owIds[3]);
    LoadLegacyFloat(*this, node, "OneWayRotarySpeakerSpeed", owIds[0]);
    LoadLegacyFloat(*this, node, "OneWayRotarySpeakerDepth", owIds[1]);
    LoadLegacyFloat(*this, node, "OneWayRotarySpeakerDistance", owIds[2]);
    return true;
}

std::int32_t OneWayRotarySpeaker::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(RotorPair::LineFloats(GetSampleRate()));
}

std::size_t OneWayRotarySpeaker::VoiceBytes() const
{
    // The same four lines as in Prepare, in bytes, with 64 bytes to spare.
    return 4 * static_cast<std::size_t>(RotorPair::LineFloats(GetSampleRate())) * sizeof(float) + 64;
}

void OneWayRotarySpeaker::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                                  float* const* channels, bool&)
{
    auto& s = static_cast<OneWayRotarySpeakerState&>(base);
    // Set ahead of the early return, so the speed is taken up even in a call that processes
    // nothing.
    s.rotor.lfo.SetFrequency(HeldInRange(s.speed, 0.0f, 20.0f));
    if (GetChannelCount() != 2 || frames == 0 || !s.rotor.IsReady())
        return;
    // Samples of delay per metre, scaled by depth: at 48,000 Hz and depth 0.27 this is 48000 / 340
    // * 0.27, about 38.
    const float k = GetSampleRate() * (1.0f / 340.0f) * HeldInRange(s.depth, 0.01f, 1.0f);
    const float distance = HeldInRange(s.micDistance, 1.1f, 20.0f);
    const float mix = HeldInRange(s.mix, 0.0f, 1.0f);
    float* left = channels[0];
    float* right = channels[1];
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        float wetL = 0.0f;
        float wetR = 0.0f;
        s.rotor.Step(left[i], right[i], distance, k, wetL, wetR);
        // The sample still holds the dry input here, since Step delivers its result through wetL
        // and wetR.
        left[i] = wetL * mix + left[i] * (1.0f - mix);
        right[i] = wetR * mix + right[i] * (1.0f - mix);
    }
}
} // namespace vyr
