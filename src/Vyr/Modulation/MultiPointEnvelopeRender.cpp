// The run of a multi-point envelope: voice start (velocity gain, the walk over zero-length steps, the
// fast-forward of release-triggered voices), the control-rate walk through the points with loops, holds and
// the finish, output smoothing, position reports, note-off, and the re-timing of a running step.
#include "Vyr/Modulation/MultiPointEnvelope.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceRunOn.h"
#include "Vyr/Engine/ModulationRouting/ModulationHold.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/EnvelopeConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
constexpr std::uint32_t kInterval = MultiPointEnvelope::kControlInterval;
using envelope::kSecondsPerBeatMinute;
using envelope::UsedSpeed;
// Longest step in samples (over six hours at 48 kHz): lengths stay exact in the ramp's 32-bit counters.
constexpr double kMaxStepSamples = 1073741824.0;
// A release re-timed to end at once would click: it keeps at least this long.
constexpr double kReleaseFloorSeconds = 0.01;
// log2(3): after Smooth seconds one third of a jump remains.
constexpr float kSmoothingLog2 = 1.5849625f;

std::uint32_t Slots(std::uint32_t frames) noexcept
{
    return (frames + kInterval - 1) / kInterval;
}

std::uint32_t WholeSamples(double samples) noexcept
{
    if (!(samples >= 1.0))
        return 0;
    return static_cast<std::uint32_t>(std::min(std::trunc(samples), kMaxStepSamples));
}

double Curvature(double from, double to, float curve) noexcept
{
    return from == to ? 0.5 : static_cast<double>(0.5f - curve * 0.5f);
}

/** The state's ramp set up anew: the count a reader's last block of it left no longer holds. */
void SetupCurve(MultiPointEnvelopeState& state, double from, double to, std::uint32_t length,
                double curvature) noexcept
{
    state.ForgetRampRunOn();
    CurveSegment& segment = state.curve;
    segment.start = from;
    segment.current = from;
    segment.end = to;
    segment.curvature = curvature;
    segment.length = length;
    segment.remaining = length;
    segment.step = kInterval;
    segment.Prepare();
}

/** The ramp's value `samples` further on, without moving it; a ramp that ends sooner gives its end. The
    power comes from the cache when one is given. */
double Ahead(const CurveSegment& segment, std::uint32_t samples, CurvePowerCache* powers = nullptr) noexcept
{
    if (segment.done || samples == 0)
        return segment.current;
    if (samples >= segment.remaining)
        return segment.end;
    if (segment.factor == 1.0)
        return segment.current + static_cast<double>(samples) * segment.increment;
    const double f = powers != nullptr ? powers->Power(segment.factor, samples)
                                       : std::pow(segment.factor, static_cast<double>(samples));
    return segment.current * f + segment.increment * (1.0 - f) / (1.0 - segment.factor);
}

using detail::ClampToGain;

/** The event's place in samples from the block start; an event stamped before the sub-block counts from
    its start. */
std::uint64_t BlockPosition(const RenderContext& context, const Event& event) noexcept
{
    return context.GetSubBlockOffset() + static_cast<std::uint64_t>(std::max<std::int64_t>(event.time, 0));
}

/** What a release-triggered voice skips: the time its key was held, twice that for the partner sampler's
    programs. */
std::uint64_t FastForwardSamples(int offset, bool doubled) noexcept
{
    const auto held = static_cast<std::uint64_t>(offset);
    return doubled ? 2 * held : held;
}
} // namespace

// ---- Lengths and targets ----------------------------------------------------------------------------------
double MultiPointEnvelope::StepLength(const MultiPointEnvelopeState& state, std::int64_t index,
                                      float bpm) const noexcept
{
    if (!state.points.Contains(index))
        return 0.0;
    // Formed in single precision, as stored lengths always were.
    float seconds = state.points[static_cast<std::uint32_t>(index)].time / UsedSpeed(state.speed);
    if (tempoSync)
        seconds = seconds * (kSecondsPerBeatMinute / bpm);
    const float samples = seconds * GetSampleRate();
    if (!(samples > 0.0f))
        return 0.0;
    return std::min(static_cast<double>(samples), kMaxStepSamples);
}

double MultiPointEnvelope::LoopLength(const MultiPointEnvelopeState& state, float bpm) const noexcept
{
    // Only steps that exist count.
    const std::int64_t first = std::max<std::int64_t>(static_cast<std::int64_t>(state.loopStart) + 1, 0);
    const std::int64_t last =
        std::min<std::int64_t>(state.loopEnd, static_cast<std::int64_t>(state.points.Size()) - 1);
    double length = 0.0;
    for (std::int64_t j = first; j <= last; ++j)
        length += StepLength(state, j, bpm);
    return length;
}

float MultiPointEnvelope::StepTarget(const MultiPointEnvelopeState& state, std::int64_t index) noexcept
{
    if (!state.points.Contains(index))
        return 0.0f;
    return state.velocityGain * state.points[static_cast<std::uint32_t>(index)].level;
}

void MultiPointEnvelope::RestartCurve(MultiPointEnvelopeState& state) noexcept
{
    const std::int64_t step = state.step;
    const auto to = static_cast<double>(StepTarget(state, step));
    const double from = WholeSamples(state.remaining) == 0 ? to : state.curve.current;
    const float curve = state.points.Contains(step) ? state.points[state.step].curve : 0.0f;
    SetupCurve(state, from, to, WholeSamples(state.remaining), Curvature(from, to, curve));
}

bool MultiPointEnvelope::StartSegment(MultiPointEnvelopeState& state, std::int64_t index) const noexcept
{
    if (!state.points.Contains(index))
        return false;
    const auto i = static_cast<std::uint32_t>(index);
    const double overshoot = state.remaining < 0.0 ? -state.remaining : 0.0;
    const double length = StepLength(state, i, GetTempo());
    state.step = i;
    state.elapsed = overshoot;
    state.remaining += length;

    const double target = static_cast<double>(StepTarget(state, i));
    // A step shorter than one sample jumps.
    const double from = state.remaining >= 1.0 ? state.curve.current : target;
    // The ramp spans the whole step and is moved on by the overshoot, so that it stands where the step
    // stands in real time and reaches its target exactly when the step ends.
    const std::uint32_t whole = WholeSamples(state.remaining + overshoot);
    SetupCurve(state, from, target, whole, Curvature(from, target, state.points[i].curve));
    if (overshoot > 0.0)
        state.curve.Advance(
            static_cast<std::uint32_t>(std::min(std::trunc(overshoot), static_cast<double>(whole))));
    return true;
}

void MultiPointEnvelope::RetimeCurrentStep(MultiPointEnvelopeState& state) const noexcept
{
    const std::int64_t step = state.step;
    const bool inRelease = state.releaseOn && step >= state.releaseStep;
    const double floor = inRelease ? kReleaseFloorSeconds * static_cast<double>(GetSampleRate()) : 0.0;
    state.remaining = std::max(StepLength(state, step, GetTempo()) - state.elapsed, floor);
    RestartCurve(state);
}

// ---- Voice start ------------------------------------------------------------------------------------------
bool MultiPointEnvelope::StartsWithVoice(RenderContext&)
{
    return triggerMode != kNoRetrigger;
}

bool MultiPointEnvelope::ReleasesWithVoice(RenderContext&)
{
    return triggerMode != kNoRetrigger;
}

void MultiPointEnvelope::StartVoice(RenderContext& context, const Event& event, int offset)
{
    ControlSignalSource::StartVoice(context, event, offset);
    if (auto* state = static_cast<MultiPointEnvelopeState*>(context.GetElementState(*this)))
        StartState(context, *state, event, offset);
}

void MultiPointEnvelope::StartState(RenderContext& context, MultiPointEnvelopeState& state,
                                    const Event& event, int offset)
{
    const MultiPointEnvelopeState& prototype = Prototype();
    if (!IsPerVoice() && &state != &prototype)
    {
        if (state.points.Size() != prototype.points.Size())
            state.points.Assign(prototype.points);
        state.loopOn = prototype.loopOn;
        state.loopStart = prototype.loopStart;
        state.loopEnd = prototype.loopEnd;
        state.releaseOn = prototype.releaseOn;
        state.releaseStep = prototype.releaseStep;
    }

    VoiceContext* voice = context.GetCurrentVoice();
    if (triggerMode == kLegato)
    {
        const int held = state.heldVoiceCount;
        if (voice != nullptr)
            voice->AddVoiceCounter(&state.heldVoiceCount);
        if (held != 0)
        {
            // Another voice holds the shared run: it goes on.
            ++state.heldVoiceCount;
            return;
        }
        // The shared run may already have rendered this block: from the note on it renders again, restarted.
        state.SetRenderedUpTo(BlockPosition(context, event));
    }

    state.smoothedValue = 0.0f;
    state.smoothingStep = kInterval;
    state.remaining = 0.0;
    const float velocity = triggerMode == kNoRetrigger || voice == nullptr
                               ? 1.0f
                               : static_cast<float>(voice->GetStartEvent().data2) / 127.0f;
    state.velocityGain = VelocityGain(velocity, state.velocityAmount, state.velocitySensitivity);
    // Legato restarts from where the shared run stands.
    if (triggerMode != kLegato)
        state.curve.current = 0.0;

    StartSegment(state, 0);
    if (offset <= 0 || noteOffRetrigger)
        SkipZeroLengthSteps(state);
    else
        FastForward(state, FastForwardSamples(offset, releaseTriggerCompatibility));
    ++state.heldVoiceCount;
}

void MultiPointEnvelope::SkipZeroLengthSteps(MultiPointEnvelopeState& state) const noexcept
{
    const std::uint32_t count = state.points.Size();
    if (count == 0 || state.remaining >= 1.0 || (state.loopOn && state.loopEnd < 2))
        return;
    for (std::uint32_t i = 1; i < count; ++i)
    {
        StartSegment(state, i);
        if (state.remaining >= 1.0)
            return;
        if (!state.loopOn && i + 1 == count - 1)
            return;
        if (state.loopOn && static_cast<std::int64_t>(i) + 1 == state.loopEnd)
            return;
    }
}

void MultiPointEnvelope::FastForward(MultiPointEnvelopeState& state, std::uint64_t samples) noexcept
{
    const bool compatible = releaseTriggerCompatibility;
    const float bpm = GetTempo();
    const auto holdAt = [&state](float value)
    {
        SetupCurve(state, value, value, 0, 0.5);
        state.remaining = 0.0;
    };
    while (!state.points.Empty())
    {
        const double whole = std::max(std::trunc(state.remaining), 0.0);
        if (static_cast<double>(samples) <= whole)
        {
            AdvanceWithinStep(state, samples, whole);
            return;
        }
        samples -= static_cast<std::uint64_t>(whole);

        // The step has passed: the run stands at its level.
        const std::uint32_t i = state.step;
        holdAt(StepTarget(state, i));
        std::int64_t next = static_cast<std::int64_t>(i) + 1;
        if (state.loopOn && static_cast<std::int64_t>(i) == state.loopEnd)
        {
            if (compatible)
            {
                if (state.loopStart == state.loopEnd)
                    return;
            }
            else
            {
                if (LoopLength(state, bpm) < 1.0)
                    return;
                next = static_cast<std::int64_t>(state.loopStart) + 1;
                if (!state.points.Contains(next))
                {
                    FinishState(state);
                    return;
                }
                // Whole turns of the loop bring the run back here: skip them, which also keeps a loop of
                // sub-sample steps from turning for ever.
                std::uint64_t turn = 0;
                for (std::int64_t j = next; j <= state.loopEnd && state.points.Contains(j); ++j)
                    turn += static_cast<std::uint64_t>(std::trunc(StepLength(state, j, bpm)));
                if (turn == 0)
                    return;
                if (samples > turn)
                    samples -= (samples - 1) / turn * turn;
            }
        }
        if (!state.points.Contains(next))
        {
            FinishState(state);
            return;
        }
        StartSegment(state, next);
        if (next == static_cast<std::int64_t>(state.points.Size()) - 1 && !(state.loopOn && !compatible))
        {
            // A voice held past all but the last step never plays the last one.
            FinishState(state);
            return;
        }
    }
}

void MultiPointEnvelope::AdvanceWithinStep(MultiPointEnvelopeState& state, std::uint64_t samples,
                                           double whole) const noexcept
{
    const std::uint32_t i = state.step;
    const float target = StepTarget(state, i);
    const float curve = state.points.Contains(i) ? state.points[i].curve : 0.0f;
    const double s = static_cast<double>(samples);
    const CurveSegment& segment = state.curve;
    double v = segment.current;
    if (!releaseTriggerCompatibility)
    {
        v = Ahead(segment, static_cast<std::uint32_t>(std::min(s, kMaxStepSamples)));
    }
    else
    {
        // The partner sampler's course: a power curve over the fraction of the step.
        const double f = whole > 0.0 ? std::clamp(s / whole, 0.0, 1.0) : 0.0;
        const double e = static_cast<double>(CurveExponent(curve));
        const double t = static_cast<double>(target);
        const double u = segment.current;
        if (u == -t)
        {
            const double y = 2.0 * f - 1.0;
            v = y >= 0.0 ? std::pow(y, e) * t : std::pow(-y, e) * u;
        }
        else
        {
            v = u + (t - u) * std::pow(f, e);
        }
    }
    state.curve.current = static_cast<double>(static_cast<float>(v));
    state.remaining = whole - s;
    state.elapsed = s;
    RestartCurve(state);
}

// ---- Note-off ---------------------------------------------------------------------------------------------
void MultiPointEnvelope::NoteOff(RenderContext& context, const Event& event)
{
    // Whether or not the run releases, what the voice holds at rest is checked in full.
    MoveVoiceHoldCount(context);
    auto* state = static_cast<MultiPointEnvelopeState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    if (triggerMode != kLegato || state->heldVoiceCount == 1)
    {
        ControlSignalSource::NoteOff(context, event);
        if (state->releaseOn && !noteOffRetrigger)
        {
            state->remaining = 0.0;
            // A release step outside the points has nothing to play: the run finishes where it stands.
            if (!StartSegment(*state, state->releaseStep))
                FinishState(*state);
        }
    }
    if (state->heldVoiceCount > 0)
        --state->heldVoiceCount;
}

// ---- Render -----------------------------------------------------------------------------------------------
MultiPointEnvelope::StepEnd MultiPointEnvelope::ChooseAfterStep(const MultiPointEnvelopeState& state,
                                                                std::uint32_t index, float bpm,
                                                                std::uint32_t& next) const noexcept
{
    const std::int64_t i = index;
    const auto forward = [&]()
    {
        if (!state.points.Contains(i + 1))
            return StepEnd::Finish;
        next = static_cast<std::uint32_t>(i + 1);
        return StepEnd::Next;
    };
    const auto toLoopStart = [&]()
    {
        const std::int64_t j = static_cast<std::int64_t>(state.loopStart) + 1;
        if (!state.points.Contains(j))
            return StepEnd::Finish;
        next = static_cast<std::uint32_t>(j);
        return StepEnd::Next;
    };
    const bool released = state.GetStage() == ControlSignalSourceState::kStageRelease;
    if (!state.loopOn || (released && state.releaseOn))
        return forward();
    if (i < state.loopEnd)
        return forward();
    const bool loopLasts = LoopLength(state, bpm) >= 1.0;
    if (i == state.loopEnd)
        return state.loopStart < state.loopEnd && loopLasts ? toLoopStart() : StepEnd::Hold;
    if (state.loopStart != state.loopEnd && loopLasts)
        return toLoopStart();
    return forward();
}

void MultiPointEnvelope::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                       std::uint32_t frames, bool wholeRange)
{
    auto& state = static_cast<MultiPointEnvelopeState&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;

    // A tempo of 0 or less (a host that reports none) holds tempo-synced steps still instead of dividing by
    // it; the last real tempo stays for the lengths.
    const bool tempoKnown = context.tempo > 0.0f && std::isfinite(context.tempo);
    if (tempoKnown)
        tempo.store(context.tempo, std::memory_order_relaxed);
    const bool standStill = tempoSync && !tempoKnown;
    const float bpm = GetTempo();

    const MultiPointEnvelopeState& prototype = Prototype();
    const bool pointsChanged = state.points.Size() != prototype.points.Size();
    if (pointsChanged)
    {
        state.points.Assign(prototype.points);
        state.loopOn = prototype.loopOn;
        state.loopStart = prototype.loopStart;
        state.loopEnd = prototype.loopEnd;
        state.releaseOn = prototype.releaseOn;
        state.releaseStep = prototype.releaseStep;
    }

    const bool restarting = state.restartPending;
    if (restarting)
    {
        Event start(0, static_cast<int>(EventType::NoteOn), -1, -1, 64, 127);
        VoiceContext* voice = context.GetCurrentVoice();
        const bool isContextState = (voice == nullptr || !IsPerVoice())
                                        ? &state == GetLiveState()
                                        : voice->FindElementState(*this) == &state;
        if (isContextState)
        {
            StartVoice(context, start, 0);
        }
        else
        {
            state.Start(start, 0);
            StartState(context, state, start, 0);
        }
        state.restartPending = false;
        state.heldVoiceCount = 0;
    }

    // A run that just started from the new points needs no moving onto them.
    if (pointsChanged && !restarting)
    {
        const std::int64_t step = state.step;
        if (state.loopOn && state.GetStage() != ControlSignalSourceState::kStageRelease &&
            step >= state.releaseStep)
        {
            const std::int64_t loopStep =
                state.loopStart == state.loopEnd ? state.loopEnd : state.loopStart + 1;
            state.step = loopStep < 0 ? std::numeric_limits<std::uint32_t>::max()
                                      : static_cast<std::uint32_t>(loopStep);
            state.remaining = 0.0;
        }
        if (static_cast<std::int64_t>(state.step) >= static_cast<std::int64_t>(state.points.Size()) - 1 &&
            state.GetStage() != ControlSignalSourceState::kStageEnd)
            FinishState(state);
    }

    state.BeginOutput();
    state.SetOutputConstant(false);
    // A constant stands for the whole buffer, so it is used only when this render writes from its start.
    const bool constantAllowed = wholeRange && out == state.GetControlValues();
    const float gain = state.velocityGain;
    const auto fill = [&](std::uint32_t from, std::uint32_t left, float value)
    { VecFill(Slots(left) + 1, out + from, value); };

    std::uint32_t left = frames;
    std::uint32_t j = 0;
    bool constant = false;
    while (true)
    {
        if (state.GetStage() == ControlSignalSourceState::kStageEnd || state.points.Empty() || standStill)
        {
            const auto value = static_cast<float>(state.curve.current);
            if (left == frames && constantAllowed)
            {
                constant = true;
                out[0] = value;
            }
            else
            {
                fill(j, left, value);
            }
            break;
        }

        if (state.remaining > 0.0)
        {
            // The step goes on for k samples of this render (to its end when it ends inside it).
            const std::uint32_t k = state.remaining >= static_cast<double>(left)
                                        ? left
                                        : static_cast<std::uint32_t>(std::ceil(state.remaining));
            const std::uint32_t slots = Slots(k);
            if (k == frames && state.curve.done && constantAllowed)
            {
                constant = true;
                out[0] = static_cast<float>(state.curve.current);
            }
            else
            {
                state.curve.Render(out + j, k, curvePowers);
            }
            // A step that ends inside a 32-sample step lasts to that step's end; the overshoot (the negative
            // remaining) goes into the next step.
            const std::uint32_t q = std::min(left, slots * kInterval);
            state.remaining -= q;
            state.elapsed += q;
            j += slots;
            left -= q;
            if (left == 0)
            {
                if (!constant)
                {
                    const std::uint32_t ahead = (kInterval - k % kInterval) % kInterval;
                    out[j] = ClampToGain(Ahead(state.curve, ahead, &curvePowers), gain, bipolar);
                }
                break;
            }
            continue;
        }

        // The step has ended.
        std::uint32_t i = state.step;
        const std::uint32_t count = state.points.Size();
        if (count >= 2 && i > count - 1)
            i = count - 1;
        const float end = StepTarget(state, i);
        state.curve.current = end;
        std::uint32_t next = 0;
        const StepEnd choice = ChooseAfterStep(state, i, bpm, next);
        if (choice == StepEnd::Next)
        {
            StartSegment(state, next);
            continue;
        }
        if (choice == StepEnd::Hold)
        {
            // A sustain point, or a loop too short to turn: every later render decides again.
            SetupCurve(state, end, end, 0, 0.5);
            if (left == frames && constantAllowed)
            {
                constant = true;
                out[0] = end;
            }
            else
            {
                fill(j, left, end);
            }
            if (IsShown(state))
                PostPositionIfChanged(static_cast<double>(state.step) + 1.0);
            break;
        }
        const float last = ClampToGain(end, gain, bipolar);
        SetupCurve(state, last, last, 0, 0.5);
        fill(j, left, last);
        FinishState(state);
        break;
    }

    state.SetOutputConstant(constant);
    // Both are off for almost every voice: asked here, without the calls.
    if (state.smooth > 0.0f)
        Smooth(state, out, frames, constant);
    if (IsShown(state))
        ReportStatePosition(state);
}

// The render's way through a step that lasts the block, without the walk's other checks: a voice's gain
// envelope takes it in most blocks between its sustain and its end, and at small blocks the checks cost
// about what the step does.
bool MultiPointEnvelope::RendersRunOn(RenderContext& context, std::uint32_t frames,
                                      ControlSignalSourceState& stateBase)
{
    auto& state = static_cast<MultiPointEnvelopeState&>(stateBase);
    const bool tempoKnown = context.tempo > 0.0f && std::isfinite(context.tempo);
    if (frames == 0 || !(state.remaining >= static_cast<double>(frames)) || state.curve.done ||
        state.GetStage() == ControlSignalSourceState::kStageEnd || state.points.Empty() ||
        (tempoSync && !tempoKnown) || state.restartPending || state.smooth > 0.0f || IsShown(state))
        return false;
    float* const out = BeginRunOn(context, frames, state);
    if (out == nullptr)
        return false;
    if (tempoKnown)
        tempo.store(context.tempo, std::memory_order_relaxed);
    state.BeginOutput();
    state.curve.RenderRunningOn(out, frames, curvePowers);
    // A block of whole slots ends on a slot: its end value is where the ramp stands.
    const std::uint32_t ahead = (kInterval - frames % kInterval) % kInterval;
    const double end = ahead == 0 ? state.curve.current : Ahead(state.curve, ahead, &curvePowers);
    CloseRunOn(context, frames, state, state, out + Slots(frames), end, bipolar);
    return true;
}

bool MultiPointEnvelope::DescribesRamp(const ControlSignalSourceState& state) const
{
    // RendersRunOn has just said yes: a voice's own state in a step that runs on, under the stamp. A
    // straight step's points are written another way: it stays the envelope's.
    return static_cast<const MultiPointEnvelopeState&>(state).curve.factor != 1.0;
}

// ---- Rest -------------------------------------------------------------------------------------------------
bool MultiPointEnvelope::HoldsAtSustain(const MultiPointEnvelopeState& state) noexcept
{
    // The conditions under which the render's walk chooses a hold for the ended step, whatever the tempo.
    if (!(state.remaining <= 0.0) || !state.loopOn || state.loopStart != state.loopEnd ||
        (state.GetStage() == ControlSignalSourceState::kStageRelease && state.releaseOn))
        return false;
    std::uint32_t i = state.step;
    const std::uint32_t count = state.points.Size();
    if (count >= 2 && i > count - 1)
        i = count - 1;
    if (static_cast<std::int64_t>(i) != state.loopEnd)
        return false;
    // The hold's own set-up of the ramp, which every later hold repeats: a done ramp of no length at the
    // level (its other fields are the ones set-up gives every done ramp, and unread until the next set-up).
    const auto level = static_cast<double>(StepTarget(state, i));
    const CurveSegment& c = state.curve;
    return c.done && c.length == 0 && c.remaining == 0 && c.current == level && c.start == level &&
           c.end == level;
}

bool MultiPointEnvelope::IsAtRest(const ControlSignalSourceState& stateBase, std::uint32_t& mark) const
{
    const auto& state = static_cast<const MultiPointEnvelopeState&>(stateBase);
    if (!state.IsOutputConstant() || !state.WasOutputConstant() || IsShown(state) ||
        !GetEditionConnections().empty() || state.smooth > 0.0f || state.restartPending ||
        state.points.Size() != Prototype().points.Size() || !GetActiveModulationHolders().empty() ||
        state.GetRevision() != GetStateRevision() || state.HasFlag(ElementState::kRefreshAll))
        return false;
    const bool finished = state.GetStage() == ControlSignalSourceState::kStageEnd || state.points.Empty();
    if (!finished && !HoldsAtSustain(state))
        return false;
    mark = std::bit_cast<std::uint32_t>(static_cast<float>(state.curve.current));
    return true;
}

// Flattened: a voice held at its sustain asks this every block, and the checks cost less than their calls.
__attribute__((flatten)) bool
MultiPointEnvelope::KeepsRest(RenderContext& context, ControlSignalSourceState& state, std::uint32_t mark)
{
    std::uint32_t current = 0;
    if (!MultiPointEnvelope::IsAtRest(state, current) || current != mark ||
        !MultiPointEnvelope::RendersConstant(context, state))
        return false;
    MultiPointEnvelope::KeepAtRest(context, state);
    return true;
}

bool MultiPointEnvelope::HoldsRest(const ControlSignalSourceState&) const
{
    return true;
}

void MultiPointEnvelope::KeepAtRest(RenderContext& context, ControlSignalSourceState&)
{
    if (context.tempo > 0.0f && std::isfinite(context.tempo))
        tempo.store(context.tempo, std::memory_order_relaxed);
}

bool MultiPointEnvelope::RendersConstant(const RenderContext& context,
                                         const ControlSignalSourceState& state) const
{
    return &state != GetLiveState() &&
           state.GetLastRenderedBlock() != static_cast<std::int64_t>(context.GetBlockCounter()) &&
           context.GetSubBlockOffset() < kInterval;
}

void MultiPointEnvelope::Smooth(MultiPointEnvelopeState& state, float* values, std::uint32_t frames,
                                bool constant) const noexcept
{
    if (!(state.smooth > 0.0f))
        return;
    const float product = state.smooth * GetSampleRate();
    const float c = product > 0.0f ? std::exp2(-kSmoothingLog2 / product) : 0.0f;
    state.smoothingCoefficient = c;

    const std::uint32_t steps = Slots(frames);
    if (constant)
    {
        VecFill(steps + 1, values, values[0]);
        state.SetOutputConstant(false);
    }
    float c32 = c;
    for (int k = 0; k < 5; ++k)
        c32 *= c32;
    const auto power = [c, c32](std::uint32_t p)
    { return p == kInterval ? c32 : std::pow(c, static_cast<float>(p)); };
    const std::uint32_t finalStep = frames - (steps - 1) * kInterval;

    float y = state.smoothedValue;
    y = values[0] + (y - values[0]) * power(state.smoothingStep);
    values[0] = y;
    for (std::uint32_t j = 1; j < steps; ++j)
    {
        y = values[j] + (y - values[j]) * c32;
        values[j] = y;
    }
    values[steps] = values[steps] + (y - values[steps]) * power(finalStep);
    state.smoothedValue = y;
    state.smoothingStep = finalStep;
}

// ---- Position ---------------------------------------------------------------------------------------------
void MultiPointEnvelope::ReportStatePosition(const MultiPointEnvelopeState& state) noexcept
{
    if (!IsShown(state) || state.GetStage() == ControlSignalSourceState::kStageEnd)
        return;
    const double length = StepLength(state, state.step, GetTempo());
    double position = static_cast<double>(state.step);
    if (length > 0.0)
        position += (length - state.remaining) / length;
    PostPositionIfChanged(position);
}

void MultiPointEnvelope::PostPositionIfChanged(double position) noexcept
{
    position = static_cast<double>(static_cast<float>(position));
    if (IsPositionValid() && position == lastReportedPosition)
        return;
    lastReportedPosition = position;
    positionValid.store(true, std::memory_order_relaxed);
    ReportPosition(position, true);
}

void MultiPointEnvelope::ReportPosition(double position, bool valid) noexcept
{
    PositionChanged.Emit(this, CheckedValue<double>{position, valid});
}

void MultiPointEnvelope::FinishState(MultiPointEnvelopeState& state) noexcept
{
    const bool shown = IsShown(state);
    state.End();
    if (shown && IsPositionValid())
    {
        positionValid.store(false, std::memory_order_relaxed);
        ReportPosition(lastReportedPosition, false);
    }
}
} // namespace vyr
