/*
 * Runs two independent delay lines, left and right, and adds their echoes to the bus in place. The
 * channel count decides which channels are summed into each line and which receive its echo.
 * Prepare carves both lines from one block and raises the ready flag last; Process and Reset
 * return early while it is down. Both lines share the feedback, cutoff and mix but have their own
 * delay times, stored in seconds, or in beats while the element is synced. Each block first
 * refreshes the lengths and filters, then steps the lines sample by sample.
 */
#include "Vyr/Effects/Delays/StereoDelay.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all instances and filled by the first RegisterParameters call; until then the static
// getters return 0.
struct StereoDelayIds
{
    ParameterId feedback = 0;
    ParameterId left = 0;
    ParameterId right = 0;
    ParameterId cutoff = 0;
    ParameterId mix = 0;
};
StereoDelayIds stereoIds;
std::once_flag stereoRegistered;

/** One frame's step of a line: the sample written a whole length ago, the filtered feedback and the input
    written. */
inline float StereoLineStep(FilteredDelayLine& line, float x, float feedback) noexcept
{
    return line.Process(x, feedback, static_cast<double>(line.GetLength()));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

StereoDelayState::StereoDelayState(const StereoDelayState& other) noexcept
    : ProcessingElementState(other), feedback(other.feedback), leftDelayTime(other.leftDelayTime),
      rightDelayTime(other.rightDelayTime), cutoff(other.cutoff), mix(other.mix)
{
}

// Only the five values reach the clone. Its ready flag is not copied, so it has to be prepared
// with memory of its own before it produces echoes.
ElementState* StereoDelayState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void StereoDelayState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<StereoDelay*>(GetOwner());
    // Lowered before anything can fail. After a failed second Prepare the lines may still refer to
    // the earlier block, and this flag is what keeps Process and Reset away from them.
    ready = false;
    // The prototype only holds values and never takes line memory. The negated comparison rejects
    // a NaN rate along with zero and negative ones.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::uint64_t capacity = DelayElement::LineCapacity(sampleRate);
    // One request covers both lines: the left uses the first capacity floats, the right the rest.
    // VoiceBytes must keep matching this amount.
    float* block = memory.Take(2 * capacity);
    if (block == nullptr)
        return;
    const float times[2] = {leftDelayTime, rightDelayTime};
    for (std::size_t k = 0; k < 2; ++k)
    {
        FilteredDelayLine& line = lines[k];
        line.Attach(block + k * capacity, capacity);
        line.GetFilter().Init(1);
        line.GetFilter().SetSampleRate(sampleRate);
        // The extra 2 keeps the length above zero even for a time of 0, which the parameters
        // allow: a DelaySamples result of 0 gives a length of 2. Process uses the same sum.
        line.SetLength(static_cast<std::uint64_t>(owner->DelaySamples(times[k], capacity)) + 2);
    }
    ready = true;
}

void StereoDelayState::Reset()
{
    if (!ready)
        return;
    for (FilteredDelayLine& line : lines)
        line.Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void StereoDelay::RegisterParameters()
{
    // The ids are written inside call_once, so that constructors running at the same time all see
    // the finished table.
    std::call_once(
        stereoRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            const char* owner = "StereoDelay";
            stereoIds.feedback = RegisterDelayFloat(owner, "Feedback", "Feedback", {0.0f, 1.0f}, 0.0f,
                                                    ParameterUnit::PercentNormalized);
            stereoIds.left = RegisterDelayFloat(owner, "LeftDelayTime", "Left Delay Time",
                                                {0.0f, kMaxSeconds}, 0.8f, ParameterUnit::SyncSeconds, false);
            stereoIds.right =
                RegisterDelayFloat(owner, "RightDelayTime", "Right Delay Time", {0.0f, kMaxSeconds}, 0.1f,
                                   ParameterUnit::SyncSeconds, false);
            stereoIds.cutoff =
                RegisterDelayFloat(owner, "Cutoff", "Cutoff", {-1.0f, 1.0f}, 0.0f, ParameterUnit::VyrFilter);
            stereoIds.mix =
                RegisterDelayFloat(owner, "Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized);
        });
}

ParameterId StereoDelay::GetFeedbackId() noexcept
{
    return stereoIds.feedback;
}
ParameterId StereoDelay::GetLeftDelayTimeId() noexcept
{
    return stereoIds.left;
}
ParameterId StereoDelay::GetRightDelayTimeId() noexcept
{
    return stereoIds.right;
}
ParameterId StereoDelay::GetCutoffId() noexcept
{
    return stereoIds.cutoff;
}
ParameterId StereoDelay::GetMixId() noexcept
{
    return stereoIds.mix;
}

StereoDelay::StereoDelay(const String& elementName) : DelayElement("StereoDelay", elementName)
{
    // The ids must exist before the infos and the generic id table below are built from them.
    RegisterParameters();
    SetDisplayType("Stereo Delay");
    SetStates(new StereoDelayState(this), new StereoDelayState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        stereoIds.feedback, this, &StereoDelay::GetFeedback, &StereoDelay::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(stereoIds.left, this, &StereoDelay::GetLeft,
                                                           &StereoDelay::SetLeft));
    infos.push_back(std::make_unique<ParameterInfo<float>>(stereoIds.right, this, &StereoDelay::GetRight,
                                                           &StereoDelay::SetRight));
    infos.push_back(std::make_unique<ParameterInfo<float>>(stereoIds.cutoff, this, &StereoDelay::GetCutoff,
                                                           &StereoDelay::SetCutoff));
    infos.push_back(std::make_unique<ParameterInfo<float>>(stereoIds.mix, this, &StereoDelay::GetMix,
                                                           &StereoDelay::SetMix));
    // Uses this class's setter, which converts both delay times along with the switch.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &StereoDelay::GetSyncToHost,
                                                          &StereoDelay::SetSyncToHost));
    AddParameterInfos(std::move(infos));
    // The position in this table is the generic index. It starts with the two times and so differs
    // from the registration order, which starts with the feedback; reordering it would redirect
    // generic ids to other parameters.
    SetGenericIdTable({stereoIds.left, stereoIds.right, stereoIds.feedback, stereoIds.cutoff, stereoIds.mix});
}

// Does nothing when the mode is unchanged, since a second conversion would treat beats as seconds
// or the reverse. Both of the prototype's times are converted, each on its own, and seconds are
// limited to 0 up to kMaxSeconds.
void StereoDelay::SetSyncToHost(bool on)
{
    if (on == tempo.sync)
        return;
    tempo.sync = on;
    auto* prototype = static_cast<StereoDelayState*>(GetPrototypeState());
    auto convert = [&](float value)
    { return on ? tempo.SecondsToDivisionBeats(value) : tempo.BeatsToSeconds(value, 0.0f, kMaxSeconds); };
    WriteConvertedValue(*this, stereoIds.left, prototype->leftDelayTime, convert(prototype->leftDelayTime));
    WriteConvertedValue(*this, stereoIds.right, prototype->rightDelayTime,
                        convert(prototype->rightDelayTime));
}

std::size_t StereoDelay::VoiceBytes() const
{
    // Matches the block taken in Prepare plus 64 bytes to spare: a capacity of 480002 floats gives
    // 2 * 480002 * 4 + 64 = 3840080 bytes.
    return 2 * LineCapacity(GetSampleRate()) * sizeof(float) + 64;
}

std::int32_t StereoDelay::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<StereoDelayState*>(context.GetElementState(*this));
    if (state == nullptr)
        return -1;
    // Both lines have the same feedback, so the one with the longer time dies away last and sets
    // the tail. The stored values can be compared directly because both are in the same unit.
    const float seconds = StoredSeconds(std::max(state->rightDelayTime, state->leftDelayTime));
    return EchoTail(seconds, state->feedback, GetSampleRate());
}

void StereoDelay::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<StereoDelayState&>(base);
    // Kept even when the state is not ready; the length computation below is not passed the tempo
    // as an argument.
    tempo.lastTempo = context.tempo;
    if (!state.ready)
        return;
    FilteredDelayLine& left = state.lines[0];
    FilteredDelayLine& right = state.lines[1];
    // Prepare gives both lines the same capacity, so the left one's serves for both.
    const std::uint64_t capacity = left.GetCapacity();
    left.SetLength(static_cast<std::uint64_t>(DelaySamples(state.leftDelayTime, capacity)) + 2);
    right.SetLength(static_cast<std::uint64_t>(DelaySamples(state.rightDelayTime, capacity)) + 2);
    left.GetFilter().SetPosition(state.cutoff);
    right.GetFilter().SetPosition(state.cutoff);
    // Held to its range: modulation carrying it past 1 would grow the loop without bound.
    const float fb = HeldInRange(state.feedback, 0.0f, 1.0f);
    const float mix = state.mix;
    const float dry = 1.0f - mix;
    // For channels that hear both lines: half of each echo, so two equal echoes come out at the
    // level of one.
    const float halfMix = mix * 0.5f;
    float* const* c = channels;
    switch (GetChannelCount())
    {
    case 1:
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            // The input is held in a local because both lines and the dry part need it after one
            // another, before the channel is overwritten.
            const float x = c[0][j];
            const float yL = StereoLineStep(left, x, fb);
            const float yR = StereoLineStep(right, x, fb);
            c[0][j] = (yR + yL) * halfMix + x * dry;
        }
        break;
    case 2:
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            // The lines never feed each other here: each channel has its own delay, and only the
            // feedback amount, filter position and mix are common.
            const float yL = StereoLineStep(left, c[0][j], fb);
            const float yR = StereoLineStep(right, c[1][j], fb);
            c[0][j] = c[0][j] * dry + yL * mix;
            c[1][j] = c[1][j] * dry + yR * mix;
        }
        break;
    case 4:
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            // Channels 0 and 2 form the left group, 1 and 3 the right. The input is the group's
            // average, so two channels at 0.8 feed 0.8 into the line, and both get the same echo
            // back. The groups share no channel, so writing the left one first does not alter the
            // right input.
            const float yL = StereoLineStep(left, (c[2][j] + c[0][j]) * 0.5f, fb);
            c[0][j] = c[0][j] * dry + yL * mix;
            c[2][j] = c[2][j] * dry + yL * mix;
            const float yR = StereoLineStep(right, (c[3][j] + c[1][j]) * 0.5f, fb);
            c[1][j] = c[1][j] * dry + yR * mix;
            c[3][j] = c[3][j] * dry + yR * mix;
        }
        break;
    case 6:
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            // Channel 2 goes into both sides at half weight and the result is halved again, giving
            // weights of 0.5, 0.5 and 0.25. With all three at 0.4 the line receives 0.5. Both
            // inputs are computed before any channel is written, so left and right see the same
            // centre. Channel 3 is neither read nor changed.
            const double centre = 0.5 * static_cast<double>(c[2][j]);
            const auto inL = static_cast<float>((static_cast<double>(c[4][j] + c[0][j]) + centre) * 0.5);
            const auto inR = static_cast<float>((static_cast<double>(c[5][j] + c[1][j]) + centre) * 0.5);
            const float yL = StereoLineStep(left, inL, fb);
            const float yR = StereoLineStep(right, inR, fb);
            c[0][j] = c[0][j] * dry + yL * mix;
            c[1][j] = c[1][j] * dry + yR * mix;
            c[2][j] = c[2][j] * dry + (yR + yL) * halfMix;
            c[4][j] = c[4][j] * dry + yL * mix;
            c[5][j] = c[5][j] * dry + yR * mix;
        }
        break;
    case 7:
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            // Channel 6 joins channel 2 as centre: both feed the two lines with a weight of 0.25
            // and receive the average of the two echoes. Channel 3 again passes untouched.
            const double centre = 0.5 * static_cast<double>(c[6][j] + c[2][j]);
            const auto inL = static_cast<float>((static_cast<double>(c[4][j] + c[0][j]) + centre) * 0.5);
            const auto inR = static_cast<float>((static_cast<double>(c[5][j] + c[1][j]) + centre) * 0.5);
            const float yL = StereoLineStep(left, inL, fb);
            const float yR = StereoLineStep(right, inR, fb);
            for (const int k : {0, 4})
                c[k][j] = c[k][j] * dry + yL * mix;
            for (const int k : {1, 5})
                c[k][j] = c[k][j] * dry + yR * mix;
            for (const int k : {2, 6})
                c[k][j] = c[k][j] * dry + (yR + yL) * halfMix;
        }
        break;
    case 8:
    case 12:
    {
        const bool eight = GetChannelCount() == 8;
        // The two layouts differ only in where the remaining pairs sit, so the pointers are picked
        // once and the loop serves both. With 12 channels, 3, 4, 7, 10 and 11 stay as they are;
        // with 8 it is only channel 3.
        float* a = c[eight ? 4 : 5];
        float* b = c[eight ? 5 : 6];
        float* cc = c[eight ? 6 : 8];
        float* d = c[eight ? 7 : 9];
        for (std::uint32_t j = 0; j < frames; ++j)
        {
            const float yL = StereoLineStep(left, (((a[j] + c[0][j]) + cc[j]) + c[2][j]) * 0.25f, fb);
            const float wL = yL * mix;
            c[0][j] = c[0][j] * dry + wL;
            // The centre gets its dry scaling here, once, and half of the left echo. With 0.8 in
            // channel 2, a mix of 0.5 and yL = 0.4, it becomes 0.4 + 0.1 = 0.5, and that is the
            // value the right line then reads.
            c[2][j] = c[2][j] * dry + wL * 0.5f;
            a[j] = a[j] * dry + wL;
            cc[j] = cc[j] * dry + wL;
            // The right line hears the centre with the left echo already in it.
            const float yR = StereoLineStep(right, (((b[j] + c[1][j]) + d[j]) + c[2][j]) * 0.25f, fb);
            const float wR = yR * mix;
            c[1][j] = c[1][j] * dry + wR;
            // No dry factor here, because it was already applied with the left echo; applying it
            // again would weaken both the dry signal and that echo.
            c[2][j] = c[2][j] + wR * 0.5f;
            b[j] = b[j] * dry + wR;
            d[j] = d[j] * dry + wR;
        }
        break;
    }
    default:
        // 3, 5, 9, 10 and 11 channels: no grouping is defined; the bus passes unchanged.
        break;
    }
}

bool StereoDelay::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The general attributes are read first, so that for legacy documents the mix and cutoff read
    // afterwards replace them. The delay times and feedback get no special treatment here.
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
        LoadLegacyMixAndCutoff(node, stereoIds.mix, stereoIds.cutoff);
    return true;
}
} // namespace vyr
