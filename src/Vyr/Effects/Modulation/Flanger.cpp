/*
 * Delays each channel by a slowly swept time and adds the delayed sound back to the input, feeding
 * part of it round again. Registration fills one shared set of ids, which the constructor then
 * binds to getters and setters on the state. Prepare must run on a state before Process can change
 * any audio, because it is what attaches the delay lines; until then the line count is zero and
 * the signal passes through dry. Process first works out one delay per frame from the LFO and then
 * runs the channels through that same curve. Voice memory is reserved by the same length formula
 * that Prepare uses to lay out the lines.
 */
#include "Vyr/Effects/Modulation/Flanger.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// The ids stay 0 until RegisterParameters has run. The constructor calls it before it reads them,
// but the static getters do not, so a caller that needs an id before the first Flanger exists has
// to register first.
struct FlangerIds
{
    ParameterId speed = 0;
    ParameterId feedback = 0;
    ParameterId delayTime = 0;
    ParameterId depth = 0;
    ParameterId mix = 0;
};
FlangerIds flangerIds;
std::once_flag flangerRegistered;

/** The triangle table: the LFO's shape. */
constexpr std::uint32_t kFlangerTriangle = 2;

// The owner type is the same for each parameter registered here, so names as common as "Speed" or
// "Mix" are told apart from other effects' by their owner.
ParameterId RegisterFlangerFloat(const char* name, const char* displayName, ParameterRange range,
                                 float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> d(name, range, unit, nullptr, defaultValue);
    d.displayName = displayName;
    d.ownerType = "Flanger";
    return ParameterRegistry::Instance().Register(d);
}

std::size_t FlangerVoiceBytes(std::int32_t channels, float sampleRate)
{
    // Must cover what Prepare takes from the arena: the same channels times LineLength, in bytes,
    // plus 64. Two channels at 44100 Hz give 2 x 1941 x 4 + 64 = 15592 bytes. A change to the line
    // layout has to be made in both places.
    return static_cast<std::size_t>(channels) * Flanger::LineLength(sampleRate) * sizeof(float) + 64;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

FlangerState::FlangerState(Element* owner) noexcept : ProcessingElementState(owner)
{
    // The table and a provisional rate give the LFO a usable increment from the start; Prepare
    // puts the real sample rate in.
    lfo.table.SetShared(kFlangerTriangle);
    lfo.SetFrequency(speed);
    lfo.SetSampleRate(44100.0f);
}

// The lines and their count are left at their defaults on purpose: copied lines would point into
// the other state's memory, and two states would write to the same samples.
FlangerState::FlangerState(const FlangerState& other) noexcept
    : ProcessingElementState(other), speed(other.speed), feedback(other.feedback), delayTime(other.delayTime),
      depth(other.depth), mix(other.mix), lfo(other.lfo)
{
}

// The pool is chosen before the clone is prepared, since Prepare is where the buffers take their
// memory. A null clone is passed on to the caller.
ElementState* FlangerState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

void FlangerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    lfo.SetSampleRate(sampleRate);
    auto* owner = GetOwner();
    // Zeroed before the early returns, so a Prepare that stops half-way leaves no line in use that
    // still points to earlier memory.
    lineCount = 0;
    // The rate test is written as a negated comparison so that NaN is turned away as well as zero
    // and negative rates.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxLines);
    const std::uint64_t length = Flanger::LineLength(sampleRate);
    const std::size_t floats = static_cast<std::size_t>(channels) * length;
    // One block serves all the channels, cut into equal runs: at 44100 Hz channel 1 starts at
    // float 1941. If no memory comes, the count stays 0 and Process leaves the sound dry.
    float* memory = buffers.Take(floats);
    if (memory == nullptr)
        return;
    for (std::int32_t c = 0; c < channels; ++c)
        lines[static_cast<std::size_t>(c)].Attach(memory + static_cast<std::size_t>(c) * length, length);
    // Set last, once the lines are attached, because Process and Reset trust this count.
    lineCount = channels;
}

void FlangerState::Reset()
{
    for (std::int32_t c = 0; c < lineCount; ++c)
        lines[static_cast<std::size_t>(c)].Clear();
}

// ---- Element ----------------------------------------------------------------------------------------------

void Flanger::RegisterParameters()
{
    std::call_once(
        flangerRegistered,
        []
        {
            // The base parameters come first: the constructor also binds the sync switch, whose id
            // belongs to ProcessingElement.
            ProcessingElement::RegisterParameters();
            flangerIds.speed =
                RegisterFlangerFloat("Speed", "Speed", {kMinRate, kMaxRate}, 0.8f, ParameterUnit::SyncHertz);
            flangerIds.feedback = RegisterFlangerFloat("Feedback", "Feedback", {0.0f, 1.0f}, 0.0f,
                                                       ParameterUnit::PercentNormalized);
            flangerIds.delayTime =
                RegisterFlangerFloat("DelayTime", "Delay Time", {0.0f, 1.0f}, 0.2f, ParameterUnit::Seconds);
            flangerIds.depth =
                RegisterFlangerFloat("Depth", "Depth", {0.0f, 1.0f}, 0.08f, ParameterUnit::PercentNormalized);
            flangerIds.mix =
                RegisterFlangerFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
        });
}

ParameterId Flanger::GetSpeedId() noexcept
{
    return flangerIds.speed;
}
ParameterId Flanger::GetFeedbackId() noexcept
{
    return flangerIds.feedback;
}
ParameterId Flanger::GetDelayTimeId() noexcept
{
    return flangerIds.delayTime;
}
ParameterId Flanger::GetDepthId() noexcept
{
    return flangerIds.depth;
}
ParameterId Flanger::GetMixId() noexcept
{
    return flangerIds.mix;
}

// Rounded up: 44100 Hz gives 1940.4, so 1941 samples. In-range settings read at most 40 ms back,
// which leaves about 4 ms for the cubic's neighbours.
std::uint64_t Flanger::LineLength(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(0.044f * sampleRate));
}

Flanger::Flanger(const String& elementName) : BasicProcessingElement("Flanger", elementName)
{
    RegisterParameters();
    SetStates(new FlangerState(this), new FlangerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(flangerIds.speed, this, &Flanger::GetSpeed,
                                                           &Flanger::SetSpeed));
    infos.push_back(std::make_unique<ParameterInfo<float>>(flangerIds.feedback, this, &Flanger::GetFeedback,
                                                           &Flanger::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(flangerIds.delayTime, this, &Flanger::GetDelayTime,
                                                           &Flanger::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(flangerIds.depth, this, &Flanger::GetDepth,
                                                           &Flanger::SetDepth));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(flangerIds.mix, this, &Flanger::GetMix, &Flanger::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Flanger::GetSyncToHost, &Flanger::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // This order sets the generic numbering and differs from the order of the infos above:
    // Feedback is bound second but is numbered fourth. The sync switch has no generic id.
    SetGenericIdTable(
        {flangerIds.speed, flangerIds.delayTime, flangerIds.depth, flangerIds.feedback, flangerIds.mix});
}

void Flanger::SetSyncToHost(bool on)
{
    auto* prototype = static_cast<FlangerState*>(GetPrototypeState());
    SwitchSyncedRate(*this, tempo, on, flangerIds.speed, prototype->speed, kMinRate, kMaxRate);
}

// With DelayTime 0.2 and Feedback 0.5 at 44100 Hz the decay rule gives about 131,800 samples. At
// Feedback 0 the logarithm is minus infinity and the rule gives 0, so the second figure decides:
// (0.2 + 0.08) x 0.02 x 44100 = 246.96, taken up to 247, plus 2 is 249.
std::int32_t Flanger::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<FlangerState*>(context.GetElementState(*this));
    if (state == nullptr)
        return 0;
    const float feedback = HeldInRange(state->feedback, 0.0f, 1.0f);
    if (feedback == 1.0f)
        return -1;
    const float rate = GetSampleRate();
    const float t = HeldInRange(state->delayTime, 0.0f, 1.0f) * -4.5f * rate / std::log10(feedback);
    // Feedback just below 1 makes the logarithm tiny and the tail huge; past the 32-bit range the
    // cast would be undefined, so the tail counts as endless.
    if (t >= 2147483648.0f)
        return -1;
    // The decay rule leaves out the line itself: without feedback the last input still comes out of it.
    const float longest =
        (HeldInRange(state->delayTime, 0.0f, 1.0f) + HeldInRange(state->depth, 0.0f, 1.0f)) * 0.02f * rate;
    return std::max(static_cast<std::int32_t>(t), static_cast<std::int32_t>(std::ceil(longest)) + 2);
}

// Both Process and ProcessIdle begin with this, so the LFO follows the same rate awake or asleep.
// Speed goes through CurrentRate because in sync mode it holds a division length, not Hz.
void Flanger::UpdateLfoRate(RenderContext& context, FlangerState& state)
{
    tempo.lastTempo = context.tempo;
    state.lfo.SetFrequency(tempo.CurrentRate(state.speed));
}

void Flanger::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<FlangerState&>(base);
    UpdateLfoRate(context, state);
    if (frames == 0)
        return;
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* delay = context.GetScratchPool().AllocateArray<float>(frames);
    // Without scratch memory the block stays dry and the LFO phase stays put, as it is only stored
    // after the loop below.
    if (delay == nullptr)
        return;
    const float fs = GetSampleRate();
    const float* table = state.lfo.table.table;
    const float depth = state.depth;
    const float delayTime = state.delayTime;
    // Legacy documents set the time and depth unclamped: the read stays inside the line, with room for the
    // cubic's neighbours.
    const float longest = state.lineCount > 0 ? static_cast<float>(state.lines[0].GetLength()) - 3.0f : 0.0f;
    std::uint32_t phase = state.lfo.phase;
    for (std::uint32_t k = 0; k < frames; ++k)
    {
        const std::uint32_t p = phase + state.lfo.phaseOffset;
        // The phase is a 32-bit fraction of a cycle: the top 8 bits pick the table entry and the
        // low 24 the position up to the next one. 0x40800000 gives entry 64 and 0.5. Entry 255
        // also reads entry 256, so the table must have that closing point.
        const std::uint32_t index = p >> 24;
        const float f = static_cast<float>(p & 0xFFFFFFu) * (1.0f / 16777216.0f);
        // Adding 1 lifts the triangle from -1..1 to 0..2, so the sweep only lengthens the delay.
        // With DelayTime 0.2 and Depth 0.08 it runs from 4 ms to 5.6 ms, or 176.4 to about 247
        // samples at 44100 Hz.
        const float u = (table[index] + 1.0f) + (table[index + 1] - table[index]) * f;
        const float d = (u * depth * 0.01f + delayTime * 0.02f) * fs;
        delay[k] = HeldInRange(d, 0.0f, longest);
        // Unsigned overflow is the wrap to the next cycle.
        phase += state.lfo.increment;
    }
    state.lfo.phase = phase;

    // Held at 1 at most, since a larger gain would make the loop grow with each pass.
    const float feedback = HeldInRange(state.feedback, 0.0f, 1.0f);
    const float mix = state.mix;
    // Channels beyond the attached lines are left as they came in.
    const auto count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(state.lineCount), GetChannelCount());
    for (std::uint32_t c = 0; c < count; ++c)
    {
        SimpleDelayLine& line = state.lines[c];
        float* data = channels[c];
        for (std::uint32_t k = 0; k < frames; ++k)
        {
            // The buffer is processed in place, so the input is kept before it is overwritten. The
            // line is read before this frame is written. Mix scales only the wet part: x 0.4, y
            // 0.2 and Mix 0.5 give 0.5.
            const float x = data[k];
            const float y = line.ReadCubic(static_cast<double>(delay[k]));
            line.Write(y * feedback + x);
            data[k] = y * mix + x;
        }
        // A non-finite input would circulate for ever: the line starts again from silence.
        if (!std::isfinite(data[frames - 1]))
            line.Clear();
    }
}

void Flanger::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<FlangerState&>(base);
    UpdateLfoRate(context, state);
    // The product wraps like the additions in Process, so the phase lands exactly where that many
    // processed frames would have put it.
    state.lfo.phase += frames * state.lfo.increment;
}

void Flanger::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void Flanger::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

// Run again whenever the second state is prepared or the parent changes, as the rate, the channels
// or the enclosing keygroup may then differ. At least two channels are reserved, even if the
// output bus has fewer.
void Flanger::ReserveVoiceMemory()
{
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 2, FlangerState::kMaxLines);
    voiceMemory.ReserveInKeygroupOf(*this, FlangerVoiceBytes(channels, GetSampleRate()));
}

// The base class reads first, for any version; only legacy documents go on to the old attribute
// names. The base's result is not passed on.
bool Flanger::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    LoadLegacyWetMix(*this, node, flangerIds.mix);
    LoadLegacyFloat(*this, node, "FlangerSpeed", flangerIds.speed);
    LoadLegacyFloat(*this, node, "FlangerFeedback", flangerIds.feedback);
    LoadLegacyFloat(*this, node, "FlangerDelayTime", flangerIds.delayTime);
    LoadLegacyFloat(*this, node, "FlangerDepth", flangerIds.depth);
    return true;
}
} // namespace vyr
