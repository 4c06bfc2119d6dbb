// The step envelope's render: the position from the song or the state's own run, held or spline steps, the
// lag, depth and the step report.
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/StepEnvelope.h"
#include "Vyr/Utils/CurveSlopes.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr std::uint32_t kStep = ProcessingElement::kSubBlockSize;

// Rounds up, so a short last block still gets its own value: 48 frames make 2 blocks. The
// renderers write one value more than this, the closing one, so the output block needs room for
// Steps(frames) + 1 values.
std::uint32_t Steps(std::uint32_t frames) noexcept
{
    return (frames + kStep - 1) / kStep;
}
} // namespace

std::int32_t StepEnvelope::UsedSteps() const noexcept
{
    // Documents may hold any number; the row has 1 to 128.
    return std::clamp(numSteps, 1, kMaxSteps);
}

std::int32_t StepEnvelope::StepAt(double position) const noexcept
{
    // Converting NaN or infinity to an integer is undefined, so such a position is sent to step 0
    // before any arithmetic.
    if (!std::isfinite(position))
        return 0;
    const double count = UsedSteps();
    // Wrapped from below too: a song position before 0 (pre-roll) counts back from the last step.
    double step = std::fmod(std::floor(position), count);
    // fmod keeps the sign of its dividend. With 16 steps, position -0.25 floors to -1 and becomes
    // 15, the last step.
    if (step < 0.0)
        step += count;
    return std::clamp(static_cast<std::int32_t>(step), 0, UsedSteps() - 1);
}

void StepEnvelope::Restart(StepEnvelopeState& state) noexcept
{
    state.position = 0.0;
    // The lag starts from 0 after a restart, not from the level the previous run ended on.
    state.smoothedValue = 0.0f;
    // A full block counts as elapsed, so the first lagged value has already moved from 0 towards
    // its level.
    state.lastPiece = kStep;
    state.restartPending = false;
}

void StepEnvelope::RebuildSplineTable() noexcept
{
    // Only the first n entries are rebuilt and the slopes depend on n, so a change of either the
    // levels or the step count must set tableDirty.
    const std::int32_t n = UsedSteps();
    ComputeCyclicSplineSlopes(levels.data(), slopes.data(), static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
    {
        // The last step runs into the first, which keeps the loop smooth where it wraps.
        const std::int32_t next = i + 1 < n ? i + 1 : 0;
        const float y0 = levels[static_cast<std::size_t>(i)];
        const float rise = levels[static_cast<std::size_t>(next)] - y0;
        const float m0 = slopes[static_cast<std::size_t>(i)];
        const float m1 = slopes[static_cast<std::size_t>(next)];
        Cubic& cubic = table[static_cast<std::size_t>(i)];
        cubic.c0 = y0;
        cubic.c1 = m0;
        // Hermite form over t from 0 to 1: it leaves y0 with slope m0 and reaches the next level
        // with slope m1. From level 1 to 0 with flat slopes, c2 is -3 and c3 is 2, giving 0.5 at t
        // = 0.5.
        cubic.c2 = 3.0f * rise - 2.0f * m0 - m1;
        cubic.c3 = m0 + m1 - 2.0f * rise;
    }
    tableDirty = false;
}

void StepEnvelope::RenderHold(StepEnvelopeState&, float* out, std::uint32_t frames, double p,
                              double stepsPerFrame, std::int32_t& step) const noexcept
{
    std::uint32_t i = 0;
    for (std::uint32_t done = 0; done < frames; done += kStep, ++i)
    {
        out[i] = levels[static_cast<std::size_t>(StepAt(p))];
        // The last block may be short, so the closing value falls exactly at the end of the range:
        // 48 frames give values at 0, 32 and 48.
        p += static_cast<double>(std::min(kStep, frames - done)) * stepsPerFrame;
    }
    step = StepAt(p);
    out[i] = levels[static_cast<std::size_t>(step)];
}

void StepEnvelope::RenderSpline(float* out, std::uint32_t frames, double p, double stepsPerFrame,
                                std::int32_t& step) const noexcept
{
    // The cubic can overshoot the levels it joins, so its result is limited to the range of the
    // polarity.
    const float floor = IsBipolar() ? -1.0f : 0.0f;
    const std::uint32_t count = Steps(frames);
    for (std::uint32_t i = 0; i <= count; ++i)
    {
        const Cubic& c = table[static_cast<std::size_t>(StepAt(p))];
        // Taking the floor keeps t within the step for negative positions too: -0.25 gives t =
        // 0.75 in the last step.
        const float t = std::isfinite(p) ? static_cast<float>(p - std::floor(p)) : 0.0f;
        const float y = ((c.c3 * t + c.c2) * t + c.c1) * t + c.c0;
        out[i] = std::min(std::max(y, floor), 1.0f);
        p += static_cast<double>(kStep) * stepsPerFrame;
    }
    step = StepAt(p);
}

void StepEnvelope::Lag(StepEnvelopeState& state, float* out, std::uint32_t frames, float sampleRate) noexcept
{
    // The lag time in frames. The exponent below is log2 of 1/3, so k to the power s is 1/3: a
    // jump from 0 to 1 has reached 2/3 after s frames.
    const float s = sampleRate * state.smooth;
    // Over Smooth seconds the distance to the raw value shrinks to a third.
    const float k = s > 0.0f ? std::exp2(-1.5849625f / s) : 0.0f;
    state.smoothingFactor = k;
    // Five squarings raise k to the 32nd power, which spares a pow for each full block. The
    // shortcut holds only while kStep is 32.
    float k32 = k;
    for (int n = 0; n < 5; ++n)
        k32 *= k32;
    const auto power = [k, k32](std::uint32_t d)
    { return d == kStep ? k32 : std::pow(k, static_cast<float>(d)); };
    float memory = state.smoothedValue;
    // The first value lies as many frames after the stored memory as the last piece of the
    // previous render was long, so renders of uneven length lag at the same rate.
    std::uint32_t piece = state.lastPiece;
    const std::uint32_t count = Steps(frames);
    for (std::uint32_t j = 0; j < count; ++j)
    {
        const float raw = out[j];
        memory = raw + (memory - raw) * power(piece);
        out[j] = memory;
        piece = std::min(kStep, frames - kStep * j);
    }
    const float raw = out[count];
    // The closing value is written but not stored: the next render reaches the same moment as its
    // first value and applies this piece then. Storing it here would count those frames twice.
    out[count] = raw + (memory - raw) * power(piece);
    state.smoothedValue = memory;
    state.lastPiece = piece;
}

void StepEnvelope::ReportStep(const StepEnvelopeState& state, std::int32_t step) noexcept
{
    // Of all running states only the displayed one reports, and only when its step changes.
    // ForgetReportedStep clears stepReported, so that the same step number is sent again.
    if (state.GetId() != GetDisplayedStateId() || (stepReported && step == lastReportedStep))
        return;
    lastReportedStep = step;
    stepReported = true;
    StepChanged.Emit(this, CheckedValue<unsigned int>{static_cast<unsigned int>(step), true});
}

void StepEnvelope::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase,
                                 std::uint32_t frames, bool wholeRange)
{
    auto& state = static_cast<StepEnvelopeState&>(stateBase);
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    // Has to come before the position and the lag memory are read below, or this render would
    // still continue the old run.
    if (state.restartPending)
        Restart(state);

    // A host that reports no tempo keeps the last one.
    if (context.tempo > 0.0f && std::isfinite(context.tempo))
        tempo = context.tempo;
    const float fs = GetSampleRate() > 0.0f ? GetSampleRate() : context.GetSampleRate();
    // Both settings become beats per step: at tempo 120, a rate of 4 Hz is 0.5 beats.
    const float length = syncToHost ? state.freq : tempo * lfo::kMinutesPerSecond / state.freq;
    // A step length that is no positive number (a Freq of 0, synced or not) holds the current step.
    const bool moving = std::isfinite(length) && length > 0.0f && fs > 0.0f;
    const double beatsPerFrame = static_cast<double>(tempo) / 60.0 / static_cast<double>(fs);
    // At tempo 120, 48000 Hz and 0.25 beats per step, a step lasts 6000 frames.
    const double stepsPerFrame = moving ? beatsPerFrame / static_cast<double>(length) : 0.0;

    double p = state.position;
    if (GetUsedTriggerMode() == LfoTriggerMode::NoRetrigger && !state.triggered)
        p = moving ? lfo::SongPositionAt(context, state, fs) / static_cast<double>(length) : 0.0;
    if (!std::isfinite(p))
        p = 0.0;

    std::int32_t step = StepAt(p);
    const bool spline = interpolationMode == kSpline;
    const bool lagged = state.smooth > 0.0f;
    bool constant = false;
    if (!spline && !lagged && wholeRange && out == state.GetControlValues())
    {
        // Frames left in the current step. If the whole range fits, one value stands for it; a
        // spline or a lag can move within a step and so never takes this path.
        const double left = stepsPerFrame > 0.0 ? (1.0 - (p - std::floor(p))) / stepsPerFrame : HUGE_VAL;
        if (static_cast<double>(frames) <= left)
        {
            state.SetOutput(levels[static_cast<std::size_t>(step)]);
            constant = true;
        }
    }
    const std::uint32_t count = Steps(frames) + 1;
    if (!constant)
    {
        state.SetOutputConstant(false);
        if (spline)
        {
            if (tableDirty)
                RebuildSplineTable();
            RenderSpline(out, frames, p, stepsPerFrame, step);
        }
        else
            RenderHold(state, out, frames, p, stepsPerFrame, step);
        // Runs before depth is applied, so the stored memory stays unscaled and a change of depth
        // acts at once.
        if (lagged)
            Lag(state, out, frames, fs);
    }
    if (state.depth != 1.0f)
        VecScaleInPlace(constant ? 1 : count, out, state.depth);
    ReportStep(state, step);
    // The state's own position advances in every mode and is not wrapped here; StepAt wraps it
    // when it is read.
    const double next = state.position + static_cast<double>(frames) * stepsPerFrame;
    state.position = std::isfinite(next) ? next : 0.0;
}
} // namespace vyr
