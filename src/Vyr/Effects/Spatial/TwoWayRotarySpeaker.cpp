/*
 * Feeds the same stereo input to two rotors, then low-passes one and high-passes the other at a
 * shared crossover and writes the sum over the input. Parameters run through parallel tables: one
 * index k picks the row, the legacy name, the state field and the registered id. Prepare carves
 * the delay lines of both rotors from one block, and until that has succeeded Process leaves the
 * audio unchanged.
 */
#include "Vyr/Effects/Spatial/TwoWayRotarySpeaker.h"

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
// The order is a contract with kTwLegacyNames, kTwFields and twIds: a row added or moved here
// needs the same change in the first two, or values land in the wrong field.
constexpr RotaryParameterRow kTwRows[] = {
    {"LowSpeed", "Low Speed", RotaryParameterKind::Float, 0.0f, 20.0f, 1.57f, ParameterUnit::Hertz, nullptr,
     0, false},
    {"HighSpeed", "High Speed", RotaryParameterKind::Float, 0.0f, 20.0f, 1.92f, ParameterUnit::Hertz, nullptr,
     0, false},
    {"Depth", "Depth", RotaryParameterKind::Float, 0.01f, 1.0f, 0.27f, ParameterUnit::PercentNormalized,
     nullptr, 0, false},
    {"MicDistance", "Mic Distance", RotaryParameterKind::Float, 1.1f, 20.0f, 1.1f, ParameterUnit::Generic,
     nullptr, 0, false},
    {"CrossFrequency", "Cross Frequency", RotaryParameterKind::Float, 20.0f, 10000.0f, 2601.0f,
     ParameterUnit::Hertz, nullptr, 0, false},
};
// Paired with the rows by position, not by spelling: "Distance" feeds MicDistance and "Cutoff"
// feeds CrossFrequency.
constexpr const char* kTwLegacyNames[] = {"TwoWayRotarySpeakerLowSpeed", "TwoWayRotarySpeakerHighSpeed",
                                          "TwoWayRotarySpeakerDepth", "TwoWayRotarySpeakerDistance",
                                          "TwoWayRotarySpeakerCutoff"};
constexpr float TwoWayRotarySpeakerState::*kTwFields[] = {
    &TwoWayRotarySpeakerState::lowSpeed, &TwoWayRotarySpeakerState::highSpeed,
    &TwoWayRotarySpeakerState::depth, &TwoWayRotarySpeakerState::micDistance,
    &TwoWayRotarySpeakerState::crossFrequency};
constexpr std::size_t kTwCount = std::size(kTwRows);
std::array<ParameterId, kTwCount> twIds{};
std::once_flag twRegistered;
} // namespace

// Copies the five values and nothing else. The lines point into the source's memory, so sharing
// them would let two voices write over each other; the copy starts without lines and gets its own
// at Prepare.
TwoWayRotarySpeakerState::TwoWayRotarySpeakerState(const TwoWayRotarySpeakerState& other) noexcept
    : ProcessingElementState(other), lowSpeed(other.lowSpeed), highSpeed(other.highSpeed), depth(other.depth),
      micDistance(other.micDistance), crossFrequency(other.crossFrequency)
{
}

ElementState* TwoWayRotarySpeakerState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void TwoWayRotarySpeakerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = GetOwner();
    // The prototype state holds values but no lines. The negated comparison also turns away a NaN
    // rate.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const auto floats = static_cast<std::size_t>(RotorPair::LineFloats(sampleRate));
    // Two rotors of four lines each: at 44,100 Hz a line is 22,050 floats, so the block is
    // 176,400.
    float* room = memory.Take(8 * floats);
    if (room == nullptr)
    {
        // Empty pairs make IsReady false, so Process passes the input through instead of reading
        // lines of an earlier Prepare.
        low = RotorPair{};
        high = RotorPair{};
        return;
    }
    low.Attach(room, sampleRate);
    high.Attach(room + 4 * floats, sampleRate);
    lowPass = BiQuadHelper<BiQuadType::LowPass>(2);
    highPass = BiQuadHelper<BiQuadType::HighPass>(2);
    lowPass.SetSampleRate(sampleRate);
    highPass.SetSampleRate(sampleRate);
}

void TwoWayRotarySpeakerState::Reset()
{
    // RotorPair::Clear skips lines without memory, so the rotors can be reset before Prepare has
    // carved any.
    low.Clear();
    high.Clear();
    lowPass.Clear();
    highPass.Clear();
}

void TwoWayRotarySpeaker::RegisterParameters()
{
    std::call_once(twRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       for (std::size_t k = 0; k < kTwCount; ++k)
                           twIds[k] = RegisterRotaryParameter(kTwRows[k], "TwoWayRotarySpeaker");
                   });
}

ParameterId TwoWayRotarySpeaker::GetParameterIdByIndex(std::size_t index) noexcept
{
    // An index past the end gives the last id: 9 returns that of "CrossFrequency".
    return twIds[std::min(index, kTwCount - 1)];
}
std::size_t TwoWayRotarySpeaker::GetParameterCount() noexcept
{
    return kTwCount;
}

TwoWayRotarySpeaker::TwoWayRotarySpeaker(const String& elementName)
    : VoicePooledEffect("TwoWayRotarySpeaker", elementName)
{
    // Has to come first: the parameter infos and the generic id table below read twIds, which this
    // call fills.
    RegisterParameters();
    SetDisplayType("Rotary Speaker");
    SetStates(new TwoWayRotarySpeakerState(this), new TwoWayRotarySpeakerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (int k = 0; k < static_cast<int>(kTwCount); ++k)
        infos.push_back(std::make_unique<ParameterInfo<float>>(twIds[static_cast<std::size_t>(k)], this,
                                                               &TwoWayRotarySpeaker::GetValue,
                                                               &TwoWayRotarySpeaker::SetValue, k));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({twIds.begin(), twIds.end()});
}

float TwoWayRotarySpeaker::GetValue(TwoWayRotarySpeakerState* s, int k) const
{
    return s->*kTwFields[k];
}
void TwoWayRotarySpeaker::SetValue(TwoWayRotarySpeakerState* s, int k, float v)
{
    // Stored as given; Process holds each value to its range when it uses it.
    s->*kTwFields[k] = v;
}

bool TwoWayRotarySpeaker::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    // Runs after the base has loaded the current names, so a legacy value found here wins.
    if (version != DocumentFormat::legacy || node == nullptr)
        return true;
    for (std::size_t k = 0; k < kTwCount; ++k)
        LoadLegacyFloat(*this, node, kTwLegacyNames[k], twIds[k]);
    return true;
}

// Has to cover what Prepare takes, so both derive from LineFloats; a line added there must be
// counted here. At 44,100 Hz this is 176,400 * 4 + 64 = 705,664 bytes.
std::size_t TwoWayRotarySpeaker::VoiceBytes() const
{
    return 8 * static_cast<std::size_t>(RotorPair::LineFloats(GetSampleRate())) * sizeof(float) + 64;
}

void TwoWayRotarySpeaker::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                                  float* const* channels, bool&)
{
    auto& s = static_cast<TwoWayRotarySpeakerState&>(base);
    s.low.lfo.SetFrequency(HeldInRange(s.lowSpeed, 0.0f, 20.0f));
    s.high.lfo.SetFrequency(HeldInRange(s.highSpeed, 0.0f, 20.0f));
    const float cross = HeldInRange(s.crossFrequency, 20.0f, 10000.0f);
    s.lowPass.SetFrequency(cross);
    s.highPass.SetFrequency(cross);
    // Checking the low rotor is enough, since Prepare attaches or empties both together.
    if (GetChannelCount() != 2 || frames == 0 || !s.low.IsReady())
        return;
    const float fs = GetSampleRate();
    const float depth = HeldInRange(s.depth, 0.01f, 1.0f);
    const float distance = HeldInRange(s.micDistance, 1.1f, 20.0f);
    // Samples per unit of rotor distance. At 44,100 Hz and depth 0.27 the low rotor gets about
    // 35.0 and the high rotor half of that, 17.5, so its delays swing half as far.
    const float kLow = fs * (1.0f / 340.0f) * depth;
    const float kHigh = depth * fs * (1.0f / 680.0f);
    float* left = channels[0];
    float* right = channels[1];
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        float lowL = 0.0f;
        float lowR = 0.0f;
        float highL = 0.0f;
        float highR = 0.0f;
        // Both rotors read the input before either channel is overwritten, as the buffers are
        // processed in place.
        s.low.Step(left[i], right[i], distance, kLow, lowL, lowR);
        s.high.Step(left[i], right[i], distance, kHigh, highL, highR);
        left[i] = s.highPass.ProcessSample(0, highL) + s.lowPass.ProcessSample(0, lowL);
        right[i] = s.highPass.ProcessSample(1, highR) + s.lowPass.ProcessSample(1, lowR);
    }
}
} // namespace vyr
