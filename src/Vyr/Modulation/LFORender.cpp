// The LFO's render: restart, Song-mode lock to the song position, start delay, the waveforms, fade-in,
// smoothing, depth and polarity; and its state's preparation.
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/LFO.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// The smoother in RenderControl relies on this being 32: it squares its coefficient five times,
// and 32 is the step length stored on a restart.
constexpr std::uint32_t kLFORenderStep = ProcessingElement::kSubBlockSize;
// These factors bring an attractor's x coordinate to about -1..1 before the final clamp; full
// scale is reached near x = 19.6 for Lorenz and x = 17.4 for Rossler.
constexpr float kLorenzScale = 0.05107f;
constexpr float kRosslerScale = 0.05757f;
// The Rossler attractor turns slower than the Lorenz one; this speeds it up to about the rate asked for.
constexpr float kRosslerSpeed = 2.91f;
// Gives the attractors a usable step at construction; RenderControl replaces it with the real rate
// before it generates from either of them.
constexpr float kDefaultRate = 440.0f;
// Limits delay and rise to 480000 frames each at 48 kHz, so their sum stays far inside 32 bits.
constexpr float kMaxSeconds = 10.0f;

std::uint32_t Steps(std::uint32_t frames) noexcept
{
    // Rounds up, so a partial step still gets a value: 33 frames give 2 steps, 0 frames give none.
    return (frames + kLFORenderStep - 1) / kLFORenderStep;
}

/** Seconds stored in a document as frames, rounded up to whole steps: clamped to the range where used. */
std::uint32_t StepFrames(float seconds, float sampleRate) noexcept
{
    // The finite test has to come first, because clamp lets NaN through and converting NaN to an
    // integer is undefined.
    const float s = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, kMaxSeconds) : 0.0f;
    const auto frames = static_cast<std::uint32_t>(s * sampleRate);
    // 0.01 s at 44100 Hz needs 14 steps and becomes 448 frames.
    return kLFORenderStep * Steps(frames);
}

/** Scales a generated value by a fade gain: the fade multiplies the final output in both polarities. */
float Faded(float v, float gain, bool bipolar) noexcept
{
    // A unipolar value is faded on its 0..1 scale and mapped back, because RenderControl later
    // adds 1 and halves. With v = 0.5 and gain 0.5 this gives -0.25, which ends as 0.375, half of
    // 0.75.
    return bipolar ? v * gain : (v * 0.5f + 0.5f) * 2.0f * gain - 1.0f;
}

void ResetAttractor(LfoAttractor& attractor, float phase) noexcept
{
    // Phase rotates the start point around the z axis; phase 0 gives (1, 1, 1).
    const float theta = static_cast<float>(6.283185307179586 * phase) + 0.78539819f;
    attractor.point[0] = 1.4142135f * std::cos(theta);
    attractor.point[1] = 1.4142135f * std::sin(theta);
    attractor.point[2] = 1.0f;
}
} // namespace

LFOState::LFOState(Element* owner) noexcept : ControlSignalSourceState(owner)
{
    lorenz.constants[0] = 10.0f;
    lorenz.constants[1] = 28.0f;
    // Not 8/3: the attractor has always run with this value.
    lorenz.constants[2] = 2.666f;
    lorenz.step = kDefaultRate / 44100.0f;
    rossler.constants[0] = 0.15f;
    rossler.constants[1] = 0.2f;
    rossler.constants[2] = 10.0f;
    rossler.step = kDefaultRate * kRosslerSpeed / 44100.0f;
}

// A copy carries on from the source's phase, fade and smoothing, but counts no voices and has no
// restart waiting.
LFOState::LFOState(const LFOState& other) noexcept
    : ControlSignalSourceState(other), freq(other.freq), depth(other.depth), riseTime(other.riseTime),
      delayTime(other.delayTime), fadeLevel(other.fadeLevel), phaseOffset(other.phaseOffset),
      smooth(other.smooth), elapsed(other.elapsed), holdPreviousPhase(other.holdPreviousPhase),
      heldValue(other.heldValue), holdPhase(other.holdPhase), oscillator(other.oscillator),
      lorenz(other.lorenz), rossler(other.rossler), smoothingCoefficient(other.smoothingCoefficient),
      smoothingMemory(other.smoothingMemory), smoothingExponent(other.smoothingExponent), voiceCount(0),
      restartPending(false), manualTrigger(other.manualTrigger)
{
}

// The attractor steps are integration time per frame, so they must follow the sample rate.
// RenderControl divides by the two sample rates stored here.
void LFOState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ControlSignalSourceState::Prepare(maxBlockSize, sampleRate);
    oscillator.SetSampleRate(sampleRate);
    lorenz.sampleRate = sampleRate;
    lorenz.step = lorenz.rate / sampleRate;
    rossler.sampleRate = sampleRate;
    rossler.step = rossler.rate * kRosslerSpeed / sampleRate;
}

void LFOState::Release(const Event& event)
{
    ControlSignalSourceState::Release(event);
    lfo::CountVoiceRelease(voiceCount);
}

// Puts the state back to the start of the delay and fade. Equal hold phases make
// GenerateSampleHold draw a new value on its first frame, provided the rate moves the phase.
void LFO::Restart(LFOState& state) noexcept
{
    const std::uint32_t phase = lfo::ToPhase32(state.phaseOffset);
    state.oscillator.phase = phase;
    state.holdPhase = phase;
    state.holdPreviousPhase = phase;
    state.fadeLevel = 0.0f;
    state.elapsed = 0;
    state.smoothingMemory = 0.0f;
    state.smoothingExponent = 32;
    ResetAttractor(state.lorenz, state.phaseOffset);
    ResetAttractor(state.rossler, state.phaseOffset);
}

void LFO::ResynchroniseToSong(const RenderContext& context, LFOState& state, float sampleRate) const noexcept
{
    // The position is in beats: 4 beats at 120 BPM and 48 kHz make 4 * 60 / 120 * 48000 = 96000
    // elapsed frames.
    const double p = lfo::SongPositionAt(context, state, sampleRate);
    const double tempo = context.tempo;
    // Before the song's start nothing has elapsed; the phase still wraps into range below.
    const double elapsed = p > 0.0 && tempo > 0.0 ? static_cast<double>(sampleRate) * 60.0 * p / tempo : 0.0;
    // Converting a double beyond the 32-bit range is undefined, so very late positions stop at the
    // maximum.
    state.elapsed = elapsed < 4294967295.0 ? static_cast<std::uint32_t>(elapsed) : 0xFFFFFFFFu;
    // Cycle length in beats. Synced, Freq already is that; otherwise 2 Hz at 120 BPM gives 120 /
    // 60 / 2 = 1 beat. lastTempo must therefore be updated before this call.
    const double cycle =
        syncToHost ? static_cast<double>(state.freq)
                   : static_cast<double>(lastTempo) * (1.0 / 60.0) / static_cast<double>(state.freq);
    float phase = state.phaseOffset;
    // A cycle that is not finite and positive (a rate of 0) stands still at the offset.
    if (std::isfinite(cycle) && cycle > 0.0)
        phase = std::fmod(state.phaseOffset + static_cast<float>(p / cycle), 1.0f);
    const std::uint32_t q = lfo::ToPhase32(phase);
    state.oscillator.phase = q;
    state.holdPhase = q;
    state.holdPreviousPhase = q;
}

// Writes one value per step plus a closing one at index steps, so the buffer needs Steps(frames) +
// 1 places; the other generators do the same.
void LFO::GenerateTable(LFOState& state, float* out, std::uint32_t frames, float hertz) const noexcept
{
    dsp::LFOHelper& oscillator = state.oscillator;
    // Any stored number that reaches this point and is not User is clamped to the six shared
    // tables: 42 plays table 5 and -1 plays table 0.
    if (waveform == static_cast<std::int32_t>(LfoWaveform::User))
        oscillator.table.SetCustom(userTable.data());
    else
        oscillator.table.SetShared(static_cast<std::uint32_t>(std::clamp(waveform, 0, 5)));
    oscillator.SetFrequency(hertz);
    const std::uint32_t steps = Steps(frames);
    // Phase arithmetic wraps modulo 2^32, which is one full cycle, so no explicit wrap is needed.
    const std::uint32_t stride = oscillator.increment * kLFORenderStep;
    std::uint32_t q = oscillator.phase;
    for (std::uint32_t j = 0; j <= steps; ++j, q += stride)
        out[j] = oscillator.ValueAt(q);
    // Advances by the real frame count, not by whole steps: after 48 frames the values were taken
    // at 0, 32 and 64, but the next block continues at 48.
    oscillator.phase += oscillator.increment * frames;
}

void LFO::GenerateSampleHold(LFOState& state, float* out, std::uint32_t frames, float hertz, float sampleRate,
                             bool restarted) noexcept
{
    const std::uint32_t steps = Steps(frames);
    const std::uint32_t increment = dsp::LFOHelper::IncrementFor(hertz, sampleRate);
    // With a phase that stands still, the wrap test below would succeed on each frame and turn the
    // hold into noise, so the current value is repeated instead.
    if (increment == 0)
    {
        std::fill(out, out + steps + 1, state.heldValue);
        if (restarted)
            state.smoothingMemory = state.heldValue;
        return;
    }
    // The phase is walked frame by frame so that a wrap inside a step is noticed; the step then
    // takes the value held at its end.
    for (std::uint32_t j = 0; j < steps; ++j)
    {
        const std::uint32_t length = std::min(kLFORenderStep, frames - j * kLFORenderStep);
        for (std::uint32_t i = 0; i < length; ++i)
        {
            // A phase that did not move forward has wrapped (or was just restarted): a new value.
            if (state.holdPhase <= state.holdPreviousPhase)
                state.heldValue = DrawHeldValue();
            // Remembered before advancing, so a wrap on the last frame of a block is still
            // detected at the start of the next one.
            state.holdPreviousPhase = state.holdPhase;
            state.holdPhase += increment;
        }
        // After a restart the smoother starts at the first held value instead of gliding up from
        // 0.
        out[j] = state.heldValue;
        if (restarted && j == 0)
            state.smoothingMemory = state.heldValue;
    }
    out[steps] = state.heldValue;
}

// Integrates with one explicit Euler step per 32 frames and outputs x. The point stays in the
// attractor between blocks, so the orbit continues.
void LFO::GenerateAttractor(LfoAttractor& attractor, float* out, std::uint32_t frames, bool lorenz) noexcept
{
    const std::uint32_t steps = Steps(frames);
    const float a = attractor.constants[0];
    const float b = attractor.constants[1];
    const float c = attractor.constants[2];
    float* const p = attractor.point;
    float* const d = attractor.derivatives;
    const auto derive = [&]
    {
        if (lorenz)
        {
            d[0] = a * (p[1] - p[0]);
            d[1] = p[0] * (b - p[2]) - p[1];
            d[2] = p[0] * p[1] - c * p[2];
        }
        else
        {
            d[0] = -(p[1] + p[2]);
            d[1] = p[0] + a * p[1];
            d[2] = b + p[2] * (p[0] - c);
        }
    };
    const float scale = lorenz ? kLorenzScale : kRosslerScale;
    for (std::uint32_t j = 0; j < steps; ++j)
    {
        const float h = static_cast<float>(std::min(kLFORenderStep, frames - j * kLFORenderStep)) * attractor.step;
        // All three derivatives must come from the old point before any coordinate moves.
        derive();
        p[0] += d[0] * h;
        p[1] += d[1] * h;
        p[2] += d[2] * h;
        // Steps too long for the Euler integration run away: the orbit starts again rather than give NaN.
        if (!std::isfinite(p[0] + p[1] + p[2]) || std::fabs(p[0]) > 1.0e6f)
        {
            p[0] = 1.0f;
            p[1] = 1.0f;
            p[2] = 1.0f;
        }
        out[j] = p[0] * scale;
    }
    // The closing value is extrapolated without moving the stored point. After 48 frames the last
    // step is 16 short, so x is projected 16 frames ahead; after whole steps it is x itself.
    derive();
    const float ahead = static_cast<float>((kLFORenderStep - frames % kLFORenderStep) % kLFORenderStep) * attractor.step;
    out[steps] = (lorenz ? p[0] + d[0] * ahead : p[0] - ahead * (p[1] + p[2])) * scale;
    for (std::uint32_t j = 0; j <= steps; ++j)
        out[j] = std::clamp(out[j], -1.0f, 1.0f);
}

void LFO::RenderControl(RenderContext& context, ControlSignalSourceState& stateBase, std::uint32_t frames,
                        bool wholeRange)
{
    auto& state = static_cast<LFOState&>(stateBase);
    // Returning here leaves restartPending set, so a requested restart takes place at the next
    // render that does produce output.
    float* const out = state.GetOutputBlock(context);
    if (out == nullptr || frames == 0)
        return;
    state.BeginOutput();
    state.SetOutputConstant(false);

    // Kept in a local because the Song lock and the sample-and-hold need it after Restart has run.
    const bool restarted = state.restartPending;
    if (restarted)
        Restart(state);
    lastTempo = context.tempo;
    const float fs = GetSampleRate() > 0.0f ? GetSampleRate() : context.GetSampleRate();
    const LfoTriggerMode mode = lfo::ToTriggerMode(triggerMode, LfoTriggerMode::Song);
    const float hertz = syncToHost ? lfo::SyncedRate(lastTempo, state.freq) : lfo::UsableRate(state.freq);

    const std::uint32_t delay = StepFrames(state.delayTime, fs);
    const std::uint32_t rise = StepFrames(state.riseTime, fs);
    // Must follow Restart, which zeroes the elapsed time and sets the phase to the offset; the
    // song position then replaces both.
    if (mode == LfoTriggerMode::Song && (restarted || context.positionJump || parentIsKeygroup))
        ResynchroniseToSong(context, state, fs);

    const std::uint32_t steps = Steps(frames);
    // The unipolar stage at the end adds 1, so -1 here comes out as 0.
    const float idle = bipolar ? 0.0f : -1.0f;
    // s is the first generated slot and h the number of frames to generate from there; the slots
    // before s hold the idle value.
    std::uint32_t s = 0;
    std::uint32_t h = frames;
    bool constant = false;
    if (state.elapsed < delay)
    {
        const std::uint32_t left = delay - state.elapsed;
        const std::uint32_t d = std::min(left, frames);
        // A whole block inside the delay is reduced to a single constant value, but not when a
        // part of the range is rendered or the output goes to another buffer.
        if (left >= frames && wholeRange && out == state.GetControlValues())
        {
            state.SetOutputConstant(true);
            state.SetOutput(idle);
            constant = true;
            h = 0;
        }
        else
        {
            // With 64 frames of delay left in a block of 128, slots 0 and 1 are idle and 64 frames
            // are generated from slot 2. If nothing remains, the closing slot is idle too.
            s = Steps(d);
            h = frames > kLFORenderStep * s ? frames - kLFORenderStep * s : 0;
            std::fill(out, out + s, idle);
            if (h == 0)
                out[s] = idle;
        }
        // Counted before the fade test below, so a fade can begin in the same block in which the
        // delay ends.
        state.elapsed += d;
    }

    if (h > 0)
    {
        float* const generated = out + s;
        switch (static_cast<LfoWaveform>(waveform))
        {
        case LfoWaveform::RandomSampleHold:
            GenerateSampleHold(state, generated, h, hertz, fs, restarted);
            break;
        case LfoWaveform::ChaosLorenz:
            state.lorenz.rate = hertz;
            state.lorenz.step = hertz / state.lorenz.sampleRate;
            GenerateAttractor(state.lorenz, generated, h, true);
            break;
        case LfoWaveform::ChaosRossler:
            state.rossler.rate = hertz;
            state.rossler.step = hertz * kRosslerSpeed / state.rossler.sampleRate;
            GenerateAttractor(state.rossler, generated, h, false);
            break;
        default:
            GenerateTable(state, generated, h, hertz);
            break;
        }

        if (state.elapsed >= delay && state.elapsed < delay + rise)
        {
            const std::uint32_t remaining = delay + rise - state.elapsed;
            const std::uint32_t m = std::min(h, remaining);
            // Recomputed from the level reached, so the ramp lands on 1 however the blocks are
            // cut. A rise of 320 frames gives 1/320 per frame; after 64 frames the level is 0.2,
            // and 0.8 over the remaining 256 is the same slope.
            const float step = (1.0f - state.fadeLevel) / static_cast<float>(remaining);
            const std::uint32_t faded = Steps(m);
            for (std::uint32_t j = 0; j < faded; ++j)
                generated[j] =
                    Faded(generated[j], state.fadeLevel + static_cast<float>(kLFORenderStep * j) * step, bipolar);
            const float level = state.fadeLevel + static_cast<float>(m) * step;
            if (level < 1.0f)
                generated[faded] = Faded(generated[faded], level + step, bipolar);
            state.fadeLevel = level;
        }
    }

    if (state.smooth > 0.0f && fs > 0.0f)
    {
        // The remaining difference falls to a third after Smooth seconds.
        const float c = std::exp2(-1.5849625f / (state.smooth * fs));
        // Smoothing runs after the fade and before depth and polarity, so its memory is on the
        // -1..1 scale and a depth change is not smoothed.
        state.smoothingCoefficient = c;
        if (constant)
            state.smoothingMemory = out[0];
        else
        {
            // The exponent is the distance in frames from the previous smoothed slot. It is
            // carried across blocks: after 48 frames it is 16, so the next block's first slot
            // decays by c to the power 16.
            float memory = state.smoothingMemory;
            std::int32_t exponent = state.smoothingExponent;
            float c32 = c;
            for (int k = 0; k < 5; ++k)
                c32 *= c32;
            float* const generated = out + s;
            const std::uint32_t generatedSteps = Steps(h);
            for (std::uint32_t j = 0; j < generatedSteps; ++j)
            {
                const float v = generated[j];
                // Five squarings gave c to the power 32, which spares a pow call for each full
                // step.
                const float k = exponent == 32 ? c32 : std::pow(c, static_cast<float>(exponent));
                memory = v + (memory - v) * k;
                generated[j] = memory;
                exponent = static_cast<std::int32_t>(std::min(kLFORenderStep, h - kLFORenderStep * j));
            }
            if (h > 0)
            {
                // The closing slot is smoothed for output but not stored in the memory, since the
                // next block computes its first slot itself.
                const float v = generated[generatedSteps];
                generated[generatedSteps] = v + (memory - v) * std::pow(c, static_cast<float>(exponent));
            }
            state.smoothingMemory = memory;
            state.smoothingExponent = exponent;
        }
    }

    const std::size_t count = constant ? 1 : steps + 1;
    if (bipolar)
    {
        if (state.depth != 1.0f)
            VecScaleInPlace(count, out, state.depth);
    }
    else
    {
        // Maps -1..1 to 0..depth: -1 gives 0, and 1 gives 2 * depth * 0.5 = depth.
        VecAddConst(count, out, 1.0f);
        VecScaleInPlace(count, out, state.depth * 0.5f);
    }
    // Saturates: a wrap would bring the start delay back after a day of play.
    state.elapsed = state.elapsed + h >= state.elapsed ? state.elapsed + h : 0xFFFFFFFFu;
    state.restartPending = false;
}
} // namespace vyr
