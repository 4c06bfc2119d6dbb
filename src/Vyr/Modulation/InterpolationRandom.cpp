/*
 * Renders smooth random motion as a control signal, one value per sub-block plus one for the end
 * of the block. RenderControl applies a pending restart, then advances the position through the
 * current segment; when that reaches 1 it takes a new target from State::NextTarget and works out
 * the coefficients that State::CurveAt evaluates. The two generator words, the segment and the
 * last value live in the state and carry over between blocks.
 */
#include "Vyr/Modulation/InterpolationRandom.h"

#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/LfoParameterDescriptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
InterpolationRandom::ParameterIds ids;
std::once_flag idsRegistered;

constexpr std::uint32_t kStep = ProcessingElement::kSubBlockSize;
// Documents may hold any rate; the curve is defined for 0.1 to 100 segments per second.
constexpr float kMinRate = 0.1f;
constexpr float kMaxRate = 100.0f;

float UsedRate(float rate) noexcept
{
    // A rate that isn't finite gives the slowest movement.
    return std::isfinite(rate) ? std::clamp(rate, kMinRate, kMaxRate) : kMinRate;
}
} // namespace

void InterpolationRandom::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    TriggeredSourceState::Prepare(maxBlockSize, sampleRate);
    // Fixed words make the targets after a preparation repeatable. They mustn't both be 0:
    // NextTarget would leave them at 0 and return 0 from then on.
    wordA = kFirstWord;
    wordB = kSecondWord;
}

float InterpolationRandom::State::NextTarget() noexcept
{
    // Uses the word before it is advanced. The first target after a plain restart is 282475249 /
    // 2^31, about 0.1315.
    const float next = static_cast<float>(2.0 * static_cast<double>(static_cast<std::int32_t>(wordB)) *
                                          2.3283064365386963e-10);
    // The order matters: the second word adds the first one's new value.
    wordA ^= wordB;
    wordB += wordA;
    return next;
}

void InterpolationRandom::RegisterParameters()
{
    std::call_once(idsRegistered,
                   []
                   {
                       using namespace lfo;
                       ProcessingElement::RegisterParameters();
                       ids.rate =
                           Register(MakeRateDescription("Rate", "Rate", kMinRate, kMaxRate, 1.0f, 0.0f));
                       ids.triggerMode = Register(MakeTriggerModeDescription("TriggerMode", 3));
                       ids.depth = Register(MakeDepthDescription(false));
                       ids.bipolar = Register(MakeFlagDescription("Bipolar", true));
                       ids.randomStart = Register(MakeFlagDescription("RandomStart", false));
                   });
}

const InterpolationRandom::ParameterIds& InterpolationRandom::GetParameterIds() noexcept
{
    return ids;
}

InterpolationRandom::InterpolationRandom(const String& elementName)
    : TriggeredSource("InterpolationRandom", elementName, LfoTriggerMode::Legato)
{
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.rate, this, &InterpolationRandom::GetRate,
                                                           &InterpolationRandom::SetRate));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.depth, this, &InterpolationRandom::GetDepth,
                                                           &InterpolationRandom::SetDepth));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.triggerMode, this, &InterpolationRandom::GetTriggerMode, &InterpolationRandom::SetTriggerMode));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.bipolar, this, &InterpolationRandom::GetBipolar,
                                                          &InterpolationRandom::SetBipolar));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(
        ids.randomStart, this, &InterpolationRandom::GetRandomStart, &InterpolationRandom::SetRandomStart));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ids.rate, ids.depth, ids.randomStart, ids.bipolar, ids.triggerMode});
}

InterpolationRandom::~InterpolationRandom()
{
    // Voices drop their clones before this part of the element is destroyed.
    ReleaseVoiceStates();
}

void InterpolationRandom::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                        std::uint32_t frames, bool)
{
    auto& state = static_cast<State&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);
    const float fs = GetSampleRate();
    if (!(fs > 0.0f))
        return;

    if (state.restartPending)
    {
        if (randomStart)
        {
            // Drawn here, on the audio thread, from the element's own generator.
            state.wordA = static_cast<std::uint32_t>(random.NextInt());
            state.wordB = static_cast<std::uint32_t>(random.NextInt());
        }
        else
        {
            state.wordA = kFirstWord;
            state.wordB = kSecondWord;
        }
        // Makes the loop below begin a segment at once. The value is left alone, so the new curve
        // sets out from the present output without a jump.
        state.position = 1.0f;
        state.restartPending = false;
    }

    // At rate 1 and 48000 Hz a segment lasts 48000 frames, or 1500 steps of 32.
    const float perFrame = UsedRate(state.rate) / fs;
    std::uint32_t i = 0;
    for (std::uint32_t done = 0; done < frames; done += kStep, ++i)
    {
        const std::uint32_t m = std::min(frames - done, kStep);
        if (state.position >= 1.0f)
        {
            // Keeps the overshoot, so that segments hold their average length: 1.03 goes on at
            // 0.03.
            state.position = std::fmod(state.position, 1.0f);
            // The last computed value, not the old target, since a segment seldom ends exactly on
            // a step.
            state.segmentStart = state.value;
            state.target = state.NextTarget();
            // From 0 to a target of 0.8 the coefficients are 2.4 and -1.6, so the curve gives 0.4
            // at position 0.5 and 0.8 at 1. Its slope is 0 at both ends.
            state.coefficient1 = 3.0f * (state.target - state.segmentStart);
            state.coefficient2 = 2.0f * (state.segmentStart - state.target);
        }
        state.value = state.CurveAt(state.position);
        out[i] = state.value * state.depth;
        state.position += static_cast<float>(m) * perFrame;
    }
    const std::uint32_t missing = (kStep - frames % kStep) % kStep;
    // The position has moved by the last piece only, so the missing frames complete the step: 80
    // frames leave 16 to add. The state isn't changed, and the next block goes on from the real
    // position.
    out[i] = state.CurveAt(state.position + static_cast<float>(missing) * perFrame) * state.depth;

    // Covers the end value too, hence i + 1. The state keeps its sign; just the output is folded.
    if (!bipolar)
        VecAbsInPlace(out, i + 1);
}
} // namespace vyr
