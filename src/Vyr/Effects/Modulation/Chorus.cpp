/*
 * Thickens a signal by adding two swept, delayed copies of each channel to it. Prepare gives a
 * state its delay lines and staggered LFO phases and sets channelCount last; Process, ProcessIdle
 * and Reset go by that count, so a state without line memory leaves the audio dry. Each block
 * first refreshes the LFO rate from the knob and the host tempo, then reads and writes the lines
 * sample by sample. The tempo settings belong to the element and are shared by its states, while
 * knob values, lines and LFOs belong to each state.
 */
#include "Vyr/Effects/Modulation/Chorus.h"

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
struct ChorusIds
{
    ParameterId speed = 0;
    ParameterId delayTime = 0;
    ParameterId depth = 0;
    ParameterId mix = 0;
};
ChorusIds chorusIds;
std::once_flag chorusRegistered;

constexpr std::uint32_t kChorusTriangle = 2;

ParameterId RegisterChorusFloat(const char* name, const char* displayName, ParameterRange range,
                                float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> d(name, range, unit, nullptr, defaultValue);
    d.displayName = displayName;
    d.ownerType = "Chorus";
    return ParameterRegistry::Instance().Register(d);
}

std::size_t ChorusVoiceBytes(std::int32_t channels, float sampleRate)
{
    // Two lines per channel plus 64 spare bytes, from the same LineLength that Prepare uses, so
    // the two sizes stay in step. Stereo at 44100 Hz: 2 * 2 * 2999 * 4 + 64 = 48048 bytes.
    return 2 * static_cast<std::size_t>(channels) * Chorus::LineLength(sampleRate) * sizeof(float) + 64;
}

/** The tap's LFO value plus one (0..2), the table read with the one added first; the phase moves on. */
float ChorusTapSweep(dsp::LFOHelper& lfo) noexcept
{
    const std::uint32_t p = lfo.phase + lfo.phaseOffset;
    // The top 8 bits pick the table entry and the low 24 the fraction: 0x40800000 gives entry 64
    // and 0.5. Entry 255 interpolates towards t[256], so the table needs a 257th value.
    const std::uint32_t index = p >> 24;
    const float f = static_cast<float>(p & 0xFFFFFFu) * (1.0f / 16777216.0f);
    const float* t = lfo.table.table;
    lfo.phase += lfo.increment;
    return (t[index] + 1.0f) + (t[index + 1] - t[index]) * f;
}

/** A 32-bit phase of `numerator` / `denominator` of a cycle, as the single-precision product gives it. */
std::uint32_t ChorusStartPhase(std::int32_t numerator, std::int32_t denominator) noexcept
{
    // With one channel the second tap asks for 2/2 of a cycle, which is 2^32 and does not fit 32
    // bits. Going through 64 bits and masking turns it into 0, where a direct conversion would be
    // undefined.
    const float cycle = static_cast<float>(numerator) * 4294967296.0f / static_cast<float>(denominator);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(cycle) & 0xFFFFFFFFu);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ChorusState::ChorusState(const ChorusState& other) noexcept
    : ProcessingElementState(other), speed(other.speed), delayTime(other.delayTime), depth(other.depth),
      mix(other.mix)
{
}

ElementState* ChorusState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The copy starts with channelCount 0 and no lines, so it needs a Prepare of its own; the pool
    // has to be set before that, because Prepare is where Take is called.
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

void ChorusState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Cleared first, so that each early return below leaves a state that Process skips.
    channelCount = 0;
    auto* owner = GetOwner();
    // The prototype state gets no lines, and the negated comparison also turns away a NaN rate.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxChannels);
    if (channels == 0)
        return;
    const std::uint64_t length = Chorus::LineLength(sampleRate);
    const std::size_t floats = 2 * static_cast<std::size_t>(channels) * length;
    // One block holds all lines, channel by channel with tap A before tap B: at 2999 samples per
    // line, channel 1 tap B starts at float 3 * 2999 = 8997.
    float* memory = buffers.Take(floats);
    if (memory == nullptr)
        return;
    for (std::int32_t h = 0; h < channels; ++h)
        for (std::int32_t tap = 0; tap < 2; ++tap)
        {
            const auto c = static_cast<std::size_t>(h);
            lines[c][tap].Attach(memory + (2 * c + static_cast<std::size_t>(tap)) * length, length);
            dsp::LFOHelper& lfo = lfos[c][tap];
            lfo = dsp::LFOHelper{};
            lfo.SetSampleRate(sampleRate);
            lfo.table.SetShared(kChorusTriangle);
            // Tap A at h / 2N of a cycle, tap B half a cycle later (with one channel both start at 0).
            lfo.phase = ChorusStartPhase(h + 2 * tap, 2 * channels);
        }
    channelCount = channels;
}

void ChorusState::Reset()
{
    for (std::int32_t h = 0; h < channelCount; ++h)
        for (SimpleDelayLine& line : lines[static_cast<std::size_t>(h)])
            line.Clear();
}

// ---- Element ----------------------------------------------------------------------------------------------

void Chorus::RegisterParameters()
{
    std::call_once(
        chorusRegistered,
        []
        {
            // The base's parameters come first, since the constructor also binds the base's sync
            // id.
            ProcessingElement::RegisterParameters();
            chorusIds.speed =
                RegisterChorusFloat("Speed", "Speed", {kMinRate, kMaxRate}, 0.8f, ParameterUnit::SyncHertz);
            chorusIds.delayTime =
                RegisterChorusFloat("DelayTime", "Delay Time", {0.0f, 1.0f}, 0.01f, ParameterUnit::Seconds);
            chorusIds.depth =
                RegisterChorusFloat("Depth", "Depth", {0.0f, 1.0f}, 0.38f, ParameterUnit::PercentNormalized);
            chorusIds.mix =
                RegisterChorusFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
        });
}

ParameterId Chorus::GetSpeedId() noexcept
{
    return chorusIds.speed;
}
ParameterId Chorus::GetDelayTimeId() noexcept
{
    return chorusIds.delayTime;
}
ParameterId Chorus::GetDepthId() noexcept
{
    return chorusIds.depth;
}
ParameterId Chorus::GetMixId() noexcept
{
    return chorusIds.mix;
}

std::uint64_t Chorus::LineLength(float sampleRate) noexcept
{
    // Room for the longest tap within the knobs' ranges: 50 ms of DelayTime, 4 ms for tap B and 10
    // ms of sweep make 64 ms.
    return static_cast<std::uint64_t>(std::ceil(0.068f * sampleRate));
}

Chorus::Chorus(const String& elementName) : BasicProcessingElement("Chorus", elementName)
{
    // The ids are 0 until registration has run, and the bindings below need the real ones.
    RegisterParameters();
    SetStates(new ChorusState(this), new ChorusState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(chorusIds.speed, this, &Chorus::GetSpeed, &Chorus::SetSpeed));
    infos.push_back(std::make_unique<ParameterInfo<float>>(chorusIds.delayTime, this, &Chorus::GetDelayTime,
                                                           &Chorus::SetDelayTime));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(chorusIds.depth, this, &Chorus::GetDepth, &Chorus::SetDepth));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(chorusIds.mix, this, &Chorus::GetMix, &Chorus::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Chorus::GetSyncToHost, &Chorus::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({chorusIds.speed, chorusIds.delayTime, chorusIds.depth, chorusIds.mix,
                       ProcessingElement::GetSyncToHostId()});
}

void Chorus::SetSyncToHost(bool on)
{
    // Sync is one flag for the whole element but Speed is kept per state, so the prototype's value
    // is the one handed over.
    auto* prototype = static_cast<ChorusState*>(GetPrototypeState());
    SwitchSyncedRate(*this, tempo, on, chorusIds.speed, prototype->speed, kMinRate, kMaxRate);
}

std::int32_t Chorus::GetTailLength(RenderContext&)
{
    // Nothing is fed back into the lines, so the last echo ends within their 68 ms and this covers
    // it: 4800 samples at 48000 Hz.
    return static_cast<std::int32_t>(0.1f * GetSampleRate());
}

void Chorus::UpdateLfoRate(RenderContext& context, ChorusState& state)
{
    // CurrentRate is handed only the knob value, so the block's tempo has to be stored before the
    // call.
    tempo.lastTempo = context.tempo;
    const float rate = tempo.CurrentRate(state.speed);
    for (std::int32_t h = 0; h < state.channelCount; ++h)
        for (dsp::LFOHelper& lfo : state.lfos[static_cast<std::size_t>(h)])
            lfo.SetFrequency(rate);
}

void Chorus::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    auto& state = static_cast<ChorusState&>(base);
    UpdateLfoRate(context, state);
    // The bus may have changed since Prepare; the smaller count keeps both the channel pointers
    // and the lines in bounds.
    const auto count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(state.channelCount), GetChannelCount());
    if (frames == 0 || count == 0)
        return;
    const float fs = GetSampleRate();
    // Delays are in seconds until multiplied by fs. With the defaults the fixed part is 0.01 *
    // 0.05 = 0.5 ms and k is 1.9 ms, so a sweep of 0..2 moves tap A over 0.5 to 4.3 ms and tap B
    // over 4.5 to 8.3 ms.
    const float baseA = state.delayTime * 0.05f;
    const float baseB = 0.004f + state.delayTime * 0.05f;
    const float k = state.depth * 0.005f;
    const float mix = state.mix;
    // Legacy documents set the time and depth unclamped: each read stays inside its line.
    const float longest = static_cast<float>(state.lines[0][0].GetLength()) - 1.0f;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            const float x = channels[c][i];
            std::array<SimpleDelayLine, 2>& line = state.lines[c];
            std::array<dsp::LFOHelper, 2>& lfo = state.lfos[c];
            const float dA = HeldInRange((ChorusTapSweep(lfo[0]) * k + baseA) * fs, 0.0f, longest);
            // Each line is read before x is written to it, so a tap holds earlier input only.
            const float tapA = line[0].ReadLinear(static_cast<double>(dA));
            line[0].Write(x);
            const float dB = HeldInRange((ChorusTapSweep(lfo[1]) * k + baseB) * fs, 0.0f, longest);
            const float tapB = line[1].ReadLinear(static_cast<double>(dB));
            line[1].Write(x);
            // The dry signal stays at full level: with Mix at 1 and both taps in step with it, the
            // sum can reach three times the input.
            channels[c][i] = x + mix * (tapA + tapB);
        }
}

void Chorus::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<ChorusState&>(base);
    UpdateLfoRate(context, state);
    // The phase wraps at 32 bits, so one multiplied step lands where sample-by-sample stepping
    // would.
    for (std::int32_t h = 0; h < state.channelCount; ++h)
        for (dsp::LFOHelper& lfo : state.lfos[static_cast<std::size_t>(h)])
            lfo.phase += frames * lfo.increment;
}

void Chorus::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void Chorus::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void Chorus::ReserveVoiceMemory()
{
    // Room for at least stereo is reserved even when the bus has fewer channels; Prepare takes
    // what the bus really has.
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 2, ChorusState::kMaxChannels);
    voiceMemory.ReserveInKeygroupOf(*this, ChorusVoiceBytes(channels, GetSampleRate()));
}

bool Chorus::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base loads first, so that the older attribute names read below have the last word.
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    LoadLegacyWetMix(*this, node, chorusIds.mix);
    LoadLegacyFloat(*this, node, "ChorusSpeed", chorusIds.speed);
    LoadLegacyFloat(*this, node, "ChorusDepth", chorusIds.depth);
    LoadLegacyFloat(*this, node, "ChorusDelayTime", chorusIds.delayTime);
    return true;
}
} // namespace vyr
