/*
 * Plays a single echo line fed by the sum of the channels, with a driven filter in the loop, and
 * moves the echo between the speakers with an LFO. Prepare attaches the line and sets ready,
 * without which Process leaves the audio alone. Process first stores the tempo, then derives line
 * length, filter, drive and LFO rate from the state, and finally takes a mono, stereo or surround
 * path. Delay time and speed are stored in free or synced units according to tempo.sync;
 * SetSyncToHost converts both when that changes.
 */
#include "Vyr/Effects/Delays/FxDelay.h"

#include "Vyr/DSP/SurroundPanGains.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all FxDelay elements; the ids are 0 until RegisterParameters has run.
struct FxDelayIds
{
    ParameterId delayTime = 0;
    ParameterId feedback = 0;
    ParameterId cutoff = 0;
    ParameterId speed = 0;
    ParameterId mix = 0;
    ParameterId bypassDrive = 0;
};
FxDelayIds fxIds;
std::once_flag fxRegistered;

/** Surround gains are recomputed once per this many frames. */
constexpr std::uint32_t kPanPiece = 32;

// Accepts 4 to 8 and 12 channels. Process handles 1 and 2 itself, so 3 and 9 to 11 are among the
// counts that pass unchanged.
bool IsSurround(std::uint32_t channels) noexcept
{
    return (channels >= 4 && channels <= 8) || channels == 12;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

FxDelayState::FxDelayState(Element* owner) noexcept : ProcessingElementState(owner)
{
    // The LFO starts with the rate of the default speed; Process sets it again for each block.
    lfo.SetFrequency(speed);
}

FxDelayState::FxDelayState(const FxDelayState& other) noexcept
    : ProcessingElementState(other), delayTime(other.delayTime), feedback(other.feedback),
      cutoff(other.cutoff), speed(other.speed), mix(other.mix), bypassDrive(other.bypassDrive), lfo(other.lfo)
{
}

// The copy takes the values and the LFO but not the line, so a voice's clone needs its own
// Prepare.
ElementState* FxDelayState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void FxDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Set ahead of the exits below, so the prototype's LFO has the right rate as well.
    lfo.SetSampleRate(sampleRate);
    auto* owner = static_cast<FxDelay*>(GetOwner());
    // Cleared first, so that a failed repeat of Prepare does not leave the state marked as
    // playable.
    ready = false;
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::uint64_t capacity = DelayElement::LineCapacity(sampleRate);
    float* block = memory.Take(capacity);
    if (block == nullptr)
        return;
    line.Attach(block, capacity);
    line.GetFilter().Init(1);
    line.GetFilter().SetSampleRate(sampleRate);
    // Two samples more than the whole delay, the same rule Process applies: a delay of 48000
    // samples gives a length of 48002.
    line.SetLength(static_cast<std::uint64_t>(owner->DelaySamples(delayTime, capacity)) + 2);
    ready = true;
}

void FxDelayState::Reset()
{
    if (ready)
        line.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void FxDelay::RegisterParameters()
{
    // Runs once even if elements are built on several threads. The base class comes first because
    // the constructor asks it for the sync id.
    std::call_once(
        fxRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            const char* owner = "FxDelay";
            fxIds.delayTime = RegisterDelayFloat(owner, "DelayTime", "Delay Time", {kMinSeconds, kMaxSeconds},
                                                 1.0f, ParameterUnit::SyncSeconds, false);
            fxIds.feedback = RegisterDelayFloat(owner, "Feedback", "Feedback", {0.0f, 1.0f}, 0.0f,
                                                ParameterUnit::PercentNormalized);
            fxIds.cutoff =
                RegisterDelayFloat(owner, "Cutoff", "Cutoff", {-1.0f, 1.0f}, 0.0f, ParameterUnit::VyrFilter);
            fxIds.speed = RegisterDelayFloat(owner, "Speed", "Speed", {0.0f, kMaxSpeed}, 0.5f,
                                             ParameterUnit::SyncHertz);
            fxIds.mix =
                RegisterDelayFloat(owner, "Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
            ParameterDescription<bool> bypass("BypassDrive", false);
            bypass.displayName = "BypassDrive";
            bypass.ownerType = owner;
            fxIds.bypassDrive = ParameterRegistry::Instance().Register(bypass);
        });
}

ParameterId FxDelay::GetDelayTimeId() noexcept
{
    return fxIds.delayTime;
}
ParameterId FxDelay::GetFeedbackId() noexcept
{
    return fxIds.feedback;
}
ParameterId FxDelay::GetCutoffId() noexcept
{
    return fxIds.cutoff;
}
ParameterId FxDelay::GetSpeedId() noexcept
{
    return fxIds.speed;
}
ParameterId FxDelay::GetMixId() noexcept
{
    return fxIds.mix;
}
ParameterId FxDelay::GetBypassDriveId() noexcept
{
    return fxIds.bypassDrive;
}

// The ids must be registered before the infos and the id table take them by value.
FxDelay::FxDelay(const String& elementName) : DelayElement("FxDelay", elementName)
{
    RegisterParameters();
    SetDisplayType("FX Delay");
    SetStates(new FxDelayState(this), new FxDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(fxIds.delayTime, this, &FxDelay::GetDelayTime,
                                                           &FxDelay::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fxIds.feedback, this, &FxDelay::GetFeedback,
                                                           &FxDelay::SetFeedback));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(fxIds.cutoff, this, &FxDelay::GetCutoff, &FxDelay::SetCutoff));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(fxIds.speed, this, &FxDelay::GetSpeed, &FxDelay::SetSpeed));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(fxIds.mix, this, &FxDelay::GetMix, &FxDelay::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &FxDelay::GetSyncToHost, &FxDelay::SetSyncToHost));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(fxIds.bypassDrive, this, &FxDelay::GetBypassDrive,
                                                          &FxDelay::SetBypassDrive));
    AddParameterInfos(std::move(infos));
    // The sync switch and BypassDrive have no generic id. The order here fixes the numbers, so new
    // entries belong at the end.
    SetGenericIdTable({fxIds.delayTime, fxIds.feedback, fxIds.cutoff, fxIds.speed, fxIds.mix});
}

void FxDelay::SetSyncToHost(bool on)
{
    // Without this exit, a repeated call would convert values that are already in the target unit.
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<FxDelayState*>(GetPrototypeState());
    float time = 0.0f;
    float speed = 0.0f;
    if (on)
    {
        time = tempo.SecondsToDivisionBeats(prototype->delayTime);
        // Speed is a rate in hertz when free and the length of a cycle in beats when synced. Both
        // directions use the tempo Process stored last, and the way back holds the rate between 0
        // and kMaxSpeed.
        speed = TempoSync::RateToDivisionBeats(tempo.lastTempo, prototype->speed);
    }
    else
    {
        time = tempo.BeatsToSeconds(prototype->delayTime, kMinSeconds, kMaxSeconds);
        speed = TempoSync::BeatsToRate(tempo.lastTempo, prototype->speed, 0.0f, kMaxSpeed);
    }
    WriteConvertedValue(*this, fxIds.delayTime, prototype->delayTime, time);
    WriteConvertedValue(*this, fxIds.speed, prototype->speed, speed);
}

// The drive grows with the cutoff's distance from 0, the same on both sides: 0 gives 0, 0.5 gives
// about 4.1 and 1 gives 1.9 / 0.05 = 38. Holding the input to 1 keeps the sine from falling again,
// and the factor 0.95 keeps the divisor from reaching zero.
float FxDelay::DriveFor(float cutoff) noexcept
{
    const float g = std::sin(HeldInRange(std::fabs(cutoff), 0.0f, 1.0f) * 1.5707964f);
    return 1.9f * g / (1.0f - 0.95f * g);
}

float FxDelay::LfoFrequency(float speed) const noexcept
{
    // At 120 beats per minute a synced cycle of 4 beats gives 0.5 Hz.
    const float hertz = tempo.sync ? tempo.lastTempo * TempoSync::kPerMinute / speed : speed;
    // A synced cycle of 0 beats has an infinite rate: the LFO stands still instead of stepping a whole cycle
    // every sample.
    return std::isfinite(hertz) ? hertz : 0.0f;
}

// One line of the capacity Prepare takes, plus 64 bytes; the two must change together.
std::size_t FxDelay::VoiceBytes() const
{
    return LineCapacity(GetSampleRate()) * sizeof(float) + 64;
}

// Unlike FatDelay, which works out a length from its feedback, this reports -1 in every case, the
// value FeedbackMachine uses for its endless tail.
std::int32_t FxDelay::GetTailLength(RenderContext&)
{
    return -1;
}

void FxDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<FxDelayState&>(base);
    // Has to come before LfoFrequency, which reads it when synced.
    tempo.lastTempo = context.tempo;
    if (!state.ready)
        return;
    DrivenFilteredDelayLine& line = state.line;
    // These settings are made once per block, so modulation moves them in steps at block borders.
    // Filter position and drive both follow the one cutoff value.
    line.SetLength(static_cast<std::uint64_t>(DelaySamples(state.delayTime, line.GetCapacity())) + 2);
    line.GetFilter().SetPosition(state.cutoff);
    line.drive = DriveFor(state.cutoff);
    line.bypassDrive = state.bypassDrive;
    state.lfo.SetFrequency(LfoFrequency(state.speed));

    const std::uint32_t n = GetChannelCount();
    // Held to its range: modulation carrying it past 1 would grow the loop without bound.
    const float fb = HeldInRange(state.feedback, 0.0f, 1.0f);
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    // The echo lands a whole line length after its input.
    const auto delay = static_cast<double>(line.GetLength());
    // Mono has nothing to pan, so this path needs no scratch memory and does not advance the LFO.
    if (n == 1)
    {
        float* x = channels[0];
        for (std::uint32_t j = 0; j < frames; ++j)
            x[j] = line.Process(x[j], fb, delay) * mix + x[j] * dry;
        return;
    }
    // Other counts leave before the line is fed, so their audio stays as it came.
    if (n != 2 && !IsSurround(n))
        return;
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition scope(pool);
    // Both arrays are obtained before any channel is changed; if one is missing, the block passes
    // dry.
    float* lfoValues = pool.AllocateArray<float>(frames);
    float* wet = pool.AllocateArray<float>(frames);
    if (lfoValues == nullptr || wet == nullptr)
        return;
    // The LFO steps once per frame for stereo and surround alike, so its speed does not depend on
    // how many values the surround path uses.
    for (std::uint32_t j = 0; j < frames; ++j)
        lfoValues[j] = state.lfo.Next();
    if (n == 2)
    {
        float* l = channels[0];
        float* r = channels[1];
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            // Maps -1 to 1 onto 0 to 1, where 0 is fully left. The two gains add up to 1: an LFO
            // value of 0.5 gives p = 0.75, so an echo of 0.8 is split into 0.2 left and 0.6 right.
            const float p = lfoValues[j] * 0.5f + 0.5f;
            const float v = line.Process(l[j] + r[j], fb, delay) * mix;
            l[j] = (1.0f - p) * v + l[j] * dry;
            r[j] = p * v + r[j] * dry;
        }
        return;
    }
    // Scratch memory has no defined content, and the channels are added into it.
    VecZero(frames, wet);
    for (std::uint32_t c = 0; c < n; ++c)
        VecAddInPlace(frames, channels[c], wet);
    // Keeps the power of unrelated channels level whatever their number: four channels are scaled
    // by 0.5.
    VecScaleInPlace(frames, wet, 1.0f / std::sqrt(static_cast<float>(n)));
    // The mix is applied here, so the pan gains below place an echo that already has its final
    // level.
    for (std::uint32_t j = 0; j < frames; ++j)
        wet[j] = line.Process(wet[j], fb, delay) * mix;
    // Without a processing bus there is no layout to ask for, and stereo is assumed.
    const ChannelLayout layout =
        GetProcessingBus() != nullptr ? GetProcessingBus()->GetLayout() : ChannelLayout::Stereo;
    float gains[kMaxSurroundSpeakers] = {};
    // Each piece uses the LFO value at its first frame: 100 frames run as 32, 32, 32 and 4.
    for (std::uint32_t start = 0; start < frames; start += kPanPiece)
    {
        const std::uint32_t length = std::min(kPanPiece, frames - start);
        GetSurroundPanGains(layout, gains, lfoValues[start]);
        for (std::uint32_t c = 0; c < n; ++c)
        {
            // The dry gain must be applied before the echo is added, or it would scale the echo
            // too.
            VecScaleInPlace(length, channels[c] + start, dry);
            VecAddScaled(channels[c] + start, wet + start, length, gains[c]);
        }
    }
}

// The common attributes are read first; a legacy document then has its mix and cutoff handled
// separately under this element's ids.
bool FxDelay::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
        LoadLegacyMixAndCutoff(node, fxIds.mix, fxIds.cutoff);
    return true;
}
} // namespace vyr
