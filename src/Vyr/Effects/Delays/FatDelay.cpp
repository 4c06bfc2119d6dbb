/*
 * Feeds left plus right into four echo lines of different length and mixes two of them back onto
 * each side. The constructor registers the parameters, ties the accessors to them and creates two
 * states. A state that is to play must first pass Prepare, which takes the lines' memory and sets
 * ready. For each block Process gets the delays from TapDelays, as Prepare does, sets up the lines
 * and then runs them sample by sample. TapCapacity ties the sizes together: Prepare allocates by
 * it, VoiceBytes reports it and TapDelays clamps to it.
 */
#include "Vyr/Effects/Delays/FatDelay.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// The ids are shared by all FatDelay elements and stay 0 until RegisterParameters fills them, so a
// getter called earlier returns 0.
struct FatDelayIds
{
    ParameterId delayTime = 0;
    ParameterId feedback = 0;
    ParameterId diffusion = 0;
    ParameterId cutoff = 0;
    ParameterId mix = 0;
};
FatDelayIds fatIds;
std::once_flag fatRegistered;

// Counts of 1, 3 and 5 are refused, so past this check Process can rely on channels 0 and 1 being
// there.
bool IsPlayedLayout(std::uint32_t channels) noexcept
{
    return channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8 ||
           channels == 12;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

FatDelayState::FatDelayState(const FatDelayState& other) noexcept
    : ProcessingElementState(other), delayTime(other.delayTime), feedback(other.feedback),
      diffusion(other.diffusion), cutoff(other.cutoff), mix(other.mix)
{
}

// The copy constructor takes over the values but neither ready nor the lines, so a copy makes no
// echo until its own Prepare has run.
ElementState* FatDelayState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void FatDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<FatDelay*>(GetOwner());
    // Cleared before the first exit, so that a repeated Prepare that fails cannot leave Process
    // running on lines set up for the earlier size.
    ready = false;
    // The prototype holds values and never plays, so it takes no memory. The negated comparison
    // also turns away a NaN rate.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::uint64_t capacity = FatDelay::TapCapacity(sampleRate);
    // One block serves all four lines; line k starts at k * capacity. If there is no memory, ready
    // stays false and Process leaves the audio as it is.
    float* block = memory.Take(kTaps * capacity);
    if (block == nullptr)
        return;
    const auto delays = owner->TapDelays(delayTime, diffusion, capacity);
    for (std::size_t k = 0; k < kTaps; ++k)
    {
        FilteredDelayLine& line = lines[k];
        line.Attach(block + k * capacity, capacity);
        line.GetFilter().Init(1);
        line.GetFilter().SetSampleRate(sampleRate);
        // A line is two samples longer than its whole delay, room for the interpolated read: a
        // delay of 7200.5 samples gives a length of 7202.
        line.SetLength(static_cast<std::uint64_t>(delays[k]) + 2);
    }
    ready = true;
}

void FatDelayState::Reset()
{
    // Without a successful Prepare the lines have no memory attached, so there is nothing to
    // empty.
    if (!ready)
        return;
    for (FilteredDelayLine& line : lines)
        line.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void FatDelay::RegisterParameters()
{
    // Elements may be built on several threads; call_once makes the later ones wait until the ids
    // are written. The base class registers first because the constructor also needs its sync id.
    std::call_once(fatRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const char* owner = "FatDelay";
                       fatIds.delayTime =
                           RegisterDelayFloat(owner, "DelayTime", "Delay Time", {kMinSeconds, kMaxSeconds},
                                              0.1f, ParameterUnit::SyncSeconds, false);
                       fatIds.feedback = RegisterDelayFloat(owner, "Feedback", "Feedback", {0.0f, 1.0f}, 0.0f,
                                                            ParameterUnit::PercentNormalized);
                       fatIds.diffusion = RegisterDelayFloat(owner, "Diffusion", "Diffusion", {0.0f, 1.0f},
                                                             1.0f, ParameterUnit::PercentNormalized);
                       fatIds.cutoff = RegisterDelayFloat(owner, "Cutoff", "Cutoff", {-1.0f, 1.0f}, 0.0f,
                                                          ParameterUnit::VyrFilter);
                       fatIds.mix = RegisterDelayFloat(owner, "Mix", "Mix", {0.0f, 1.0f}, 1.0f,
                                                       ParameterUnit::PercentNormalized);
                   });
}

ParameterId FatDelay::GetDelayTimeId() noexcept
{
    return fatIds.delayTime;
}
ParameterId FatDelay::GetFeedbackId() noexcept
{
    return fatIds.feedback;
}
ParameterId FatDelay::GetDiffusionId() noexcept
{
    return fatIds.diffusion;
}
ParameterId FatDelay::GetCutoffId() noexcept
{
    return fatIds.cutoff;
}
ParameterId FatDelay::GetMixId() noexcept
{
    return fatIds.mix;
}

// RegisterParameters has to come first, since the parameter infos and the id table below take the
// ids by value.
FatDelay::FatDelay(const String& elementName) : DelayElement("FatDelay", elementName)
{
    RegisterParameters();
    SetDisplayType("Fat Delay");
    SetStates(new FatDelayState(this), new FatDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(fatIds.delayTime, this, &FatDelay::GetDelayTime,
                                                           &FatDelay::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fatIds.feedback, this, &FatDelay::GetFeedback,
                                                           &FatDelay::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fatIds.diffusion, this, &FatDelay::GetDiffusion,
                                                           &FatDelay::SetDiffusion));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fatIds.cutoff, this, &FatDelay::GetCutoff,
                                                           &FatDelay::SetCutoff));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(fatIds.mix, this, &FatDelay::GetMix, &FatDelay::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ProcessingElement::GetSyncToHostId(), this, &FatDelay::GetSyncToHost, &FatDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // The position in this list decides the generic number, so a reordering would change which
    // parameter "Param0" names. The sync switch is left out and has no generic id.
    SetGenericIdTable({fatIds.delayTime, fatIds.feedback, fatIds.diffusion, fatIds.cutoff, fatIds.mix});
}

// The stored delay time is seconds when free and beats when synced, so a switch has to convert the
// prototype's value too. The early return matters: a second call with true would otherwise convert
// beats as if they were seconds.
void FatDelay::SetSyncToHost(bool on)
{
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<FatDelayState*>(GetPrototypeState());
    const float converted = on ? tempo.SecondsToDivisionBeats(prototype->delayTime)
                               : tempo.BeatsToSeconds(prototype->delayTime, kMinSeconds, kMaxSeconds);
    WriteConvertedValue(*this, fatIds.delayTime, prototype->delayTime, converted);
}

// With a limit of ten seconds, 48000 Hz gives 2 * 480000 + 2 = 960002 samples. An unusable rate
// gives 2, which leaves TapDelays a longest delay of 0.
std::uint64_t FatDelay::TapCapacity(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 2;
    return 2 * static_cast<std::uint64_t>(std::floor(kMaxSeconds * sampleRate)) + 2;
}

std::array<double, FatDelayState::kTaps> FatDelay::TapDelays(float storedTime, float diffusion,
                                                             std::uint64_t capacity) const noexcept
{
    // The base delay within ten seconds, so that the longest tap (twice it) fits the line.
    const auto d = static_cast<float>(DelaySamples(storedTime, LineCapacity(GetSampleRate())));
    // Modulation may push diffusion out of 0 to 1. Above 1 the spread would make the right base
    // tap longer than 2 d and could turn the later offset negative.
    const float spread = HeldInRange(diffusion, 0.0f, 1.0f);
    const float rightBase = (1.0f + spread) * d;
    const float later = (1.0f - spread) * d;
    // For d = 4800 and a spread of 0.5 the taps are 4800, 7200, 7200 and 9600 samples. The order
    // must match the Tap enum, because Process indexes both.
    const float taps[FatDelayState::kTaps] = {d, rightBase, later + d, later + rightBase};
    // Keeps delay plus two within the capacity; the test avoids an unsigned wrap for a capacity
    // below 2.
    const auto longest = static_cast<double>(capacity >= 2 ? capacity - 2 : 0);
    std::array<double, FatDelayState::kTaps> out{};
    for (std::size_t k = 0; k < FatDelayState::kTaps; ++k)
        out[k] = std::min(static_cast<double>(taps[k]), longest);
    return out;
}

// Must cover what Prepare takes for a voice: at 48000 Hz and ten seconds, 4 * 960002 floats are
// 15360032 bytes, plus 64.
std::size_t FatDelay::VoiceBytes() const
{
    return FatDelayState::kTaps * TapCapacity(GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t FatDelay::GetTailLength(RenderContext& context)
{
    // Without a state for this context there is no feedback to judge by, so the result is -1, the
    // value FeedbackMachine uses for its endless tail.
    auto* state = static_cast<FatDelayState*>(context.GetElementState(*this));
    if (state == nullptr)
        return -1;
    // The right later tap sounds at twice the delay: the tail covers it, so the delay never sleeps while a
    // later tap still rings.
    return EchoTail(2.0f * StoredSeconds(state->delayTime), state->feedback, GetSampleRate());
}

void FatDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                       float* const* channels, bool&)
{
    auto& state = static_cast<FatDelayState&>(base);
    // Stored before the early return, so the element knows the current tempo even while nothing
    // plays.
    tempo.lastTempo = context.tempo;
    if (!state.ready || !IsPlayedLayout(GetChannelCount()))
        return;
    const auto delays = TapDelays(state.delayTime, state.diffusion, state.lines[0].GetCapacity());
    // Lengths and filters are set once per block, so modulation of time, diffusion or cutoff takes
    // effect at block borders.
    for (std::size_t k = 0; k < FatDelayState::kTaps; ++k)
    {
        state.lines[k].SetLength(static_cast<std::uint64_t>(delays[k]) + 2);
        state.lines[k].GetFilter().SetPosition(state.cutoff);
    }
    // At diffusion 0.1 the later taps play at 0.4 of full level. At 0 they are silent, and both
    // base taps have delay d, which leaves a single centred echo.
    const float later = std::min(std::max(4.0f * state.diffusion, 0.0f), 1.0f);
    // Held to its range: modulation carrying it past 1 would grow the loop without bound.
    const float fb = HeldInRange(state.feedback, 0.0f, 1.0f);
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    float* left = channels[0];
    float* right = channels[1];
    for (std::uint32_t j = 0; j < frames; ++j)
    {
        // Both inputs are read before either output is written, since the channels are processed
        // in place and each side needs the sum as well as its own dry signal.
        const float l = left[j];
        const float r = right[j];
        const float s = r + l;
        // The four lines get the same sum but keep their own feedback, so each tap repeats at its
        // own interval. All four run even when the later taps are faded out, which keeps their
        // contents current.
        const float yA0 = state.lines[FatDelayState::kLeftBase].Process(s, fb, delays[0]);
        const float yB0 = state.lines[FatDelayState::kRightBase].Process(s, fb, delays[1]);
        const float yA1 = state.lines[FatDelayState::kLeftLater].Process(s, fb, delays[2]);
        const float yB1 = state.lines[FatDelayState::kRightLater].Process(s, fb, delays[3]);
        left[j] = (yA0 + later * yA1) * mix + l * dry;
        right[j] = (yB0 + later * yB1) * mix + r * dry;
    }
}

// The common attributes are loaded first; for a legacy document the mix and cutoff are then
// handled separately, using this element's ids.
bool FatDelay::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
        LoadLegacyMixAndCutoff(node, fatIds.mix, fatIds.cutoff);
    return true;
}
} // namespace vyr
