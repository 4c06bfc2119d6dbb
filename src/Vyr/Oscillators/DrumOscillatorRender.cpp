// A drum voice: the parameter values into its pieces, its start, and its samples.
#include "Vyr/Oscillators/DrumOscillator.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/DrumOscillatorDisplays.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
constexpr float kOneOver127 = 0.007874016f;
/** ln 2 / 2: the shaper's input offset, which puts its output for 0 near 0. */
constexpr float kShaperOffset = 0.34657365f;

/** The highest frequency a filter of the voice is designed at: half the rate less 1000 Hz, and at low rates
    never above half of half the rate, so that a design stays below it. */
float FilterLimit(float sampleRate) noexcept
{
    // At 44100 Hz the limit is 22050 - 1000 = 21050 Hz. At 2000 Hz the subtraction would leave 0,
    // so half of 1000 Hz is taken.
    const float nyquist = 0.5f * sampleRate;
    return std::max(nyquist - 1000.0f, 0.5f * nyquist);
}

// Soft clipper with unequal limits, 1 above and -0.5 below, blended with the dry input by wet. The
// fraction approximates tanh(c) and reaches exactly 1 or -1 at c = 3 or -3, where the constant
// branches take over without a jump; beyond that it would keep growing. For x = 0, tanh(-0.3466)
// is -1/3, and 0.75 * -1/3 + 0.25 = 0, so silence stays close to silence.
float Shape(float x, float drive, float wet) noexcept
{
    const float c = 1.3333334f * drive * x - kShaperOffset;
    float s;
    if (c < -3.0f)
        s = -0.5f;
    else if (c > 3.0f)
        s = 1.0f;
    else
        s = 0.75f * c * (c * c + 27.0f) / (9.0f * c * c + 27.0f) + 0.25f;
    return x + (s - x) * wet;
}
} // namespace

DrumOscillatorState::DrumOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}

void DrumOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // Read after the base class has prepared. The fallback keeps the reciprocals below finite when
    // the rate is not positive.
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    tone.sine.inverseSampleRate = 1.0f / rate;
    tone.saw.SetSampleRate(rate);
    tone.triangle.SetSampleRate(rate);
    tone.pulse.SetSampleRate(rate);
    pitchMod.sine.inverseSampleRate = 1.0f / rate;
    pitchMod.ramp.sampleRate = rate;
    pitchMod.lowpass.sampleRate = rate;
    oscEnvelope.sampleRate = rate;
    noiseEnvelope.linear.sampleRate = rate;
    noiseEnvelope.exponential.sampleRate = rate;
    noiseFilter.sampleRate = rate;
    eq.sampleRate = rate;
    // Has to come last, because the filter designs use the sample rates stored above.
    UpdateFromParameters();
}

void DrumOscillatorState::OnFirstRender(RenderContext& context)
{
    if (auto* owner = static_cast<DrumOscillator*>(GetOwner()))
        random.SetSeed(owner->GetNoiseSource().NextSeed());
    const VoiceContext* voice = context.GetCurrentVoice();
    // Without a current voice the note counts as full velocity, which gives v = 1.
    const int velocity = voice != nullptr ? voice->GetStartEvent().data2 : 127;
    Trigger(static_cast<float>(velocity) * kOneOver127);
}

void DrumOscillatorState::UpdateFromParameters() noexcept
{
    const float limit = FilterLimit(eq.sampleRate);
    tone.activeWaveform = waveform;
    // Needs activeWaveform set first, because the frequency goes to that waveform's generator
    // only.
    tone.SetFrequency(std::clamp(oscFreq, 20.0f, 20000.0f));

    pitchMod.type = pitchModType;
    const float rate = std::clamp(pitchModRate, 0.0f, 20000.0f);
    pitchMod.sine.frequency = rate;
    // A rate of 5 Hz gives a fall of 0.2 s. For rate 0 the fall is so long that the ramp
    // practically stays at 1.
    pitchMod.ramp.decay = rate > 0.0f ? 1.0f / rate : std::numeric_limits<float>::max();
    pitchMod.lowpass.Design(std::min(rate, limit), 0.7f);

    oscEnvelope.attack = std::clamp(oscAttack, 0.0f, 10.0f);
    oscEnvelope.decay = std::clamp(oscDecay, 0.01f, 10.0f);
    noiseEnvelope.linear.attack = noiseEnvelope.exponential.attack = std::clamp(noiseAttack, 0.0f, 10.0f);
    // Both envelope shapes get the same times, so the type alone picks between them. The lower
    // bound keeps decay above zero, as the envelope divides by it.
    noiseEnvelope.linear.decay = noiseEnvelope.exponential.decay = std::clamp(noiseDecay, 0.005f, 10.0f);
    noiseEnvelope.type = noiseEnvType;

    noiseFilter.mode = noiseFilterMode;
    // Design reads the mode, so the mode is assigned before it. Only coefficients change here; the
    // filter's past samples stay.
    noiseFilter.Design(std::min(std::clamp(noiseFilterFreq, 20.0f, 20000.0f), limit), std::clamp(noiseFilterQ, 0.1f, 10000.0f));
    eq.Design(std::min(std::clamp(eqFreq, 20.0f, 20000.0f), limit), std::clamp(eqGain, -40.0f, 40.0f));
    volumeGain = DecibelsToGain(std::clamp(volume, -40.0f, 40.0f));
}

void DrumOscillatorState::Trigger(float v) noexcept
{
    const float osc = std::clamp(oscVelSens, 0.0f, 1.0f);
    const float noise = std::clamp(noiseVelSens, 0.0f, 1.0f);
    const float mod = std::clamp(modVelSens, 0.0f, 1.0f);
    // Sensitivity blends between a fixed gain of 1 and the velocity itself: 0.5 at v = 0.5 gives
    // 0.25 + 0.5 = 0.75, and 0 ignores velocity.
    oscVelocityGain = osc * v + (1.0f - osc);
    noiseVelocityGain = noise * v + (1.0f - noise);
    modVelocityGain = mod * v + (1.0f - mod);
    // Must precede the Start calls, which work out their first level and factor from attack and
    // decay.
    UpdateFromParameters();
    pitchMod.ramp.time = 0.0f;
    pitchMod.sine.phase = 0.0f;
    oscEnvelope.Start();
    noiseEnvelope.exponential.Start();
    noiseEnvelope.linear.time = 0.0f;
    // An eighth of a cycle in, so the sine's first sample is sin(pi / 4) = 0.707 rather than 0.
    tone.sine.phase = 0.125f;
    tone.saw.ClearHistory();
    tone.triangle.ClearHistory();
    tone.pulse.ClearHistory();
}

bool DrumOscillatorState::IsSoundDone() const noexcept
{
    const bool toneDone = oscEnvelope.time >= oscEnvelope.attack + oscEnvelope.decay;
    const float m = std::clamp(mix, 0.0f, 1.0f);
    // At either end of the mix one path has gain 0, so its envelope must not hold the voice; a
    // long noise decay is ignored at mix 0.
    if (m == 0.0f)
        return toneDone;
    if (m == 1.0f)
        return noiseEnvelope.IsDone();
    return toneDone && noiseEnvelope.IsDone();
}

void DrumOscillatorState::RenderVoice(RenderContext& context, float* out, std::uint32_t n) noexcept
{
    float toneGain = 1.0f;
    float noiseGain = 1.0f;
    DrumMixGains(std::clamp(mix, 0.0f, 1.0f), toneGain, noiseGain);
    const float rate = GetSampleRate();
    const float nyquist = 0.5f * rate;
    const float limit = FilterLimit(rate);
    // An offset of 12 semitones gives 2, so both filter frequencies move with the note. The limit
    // is applied after this factor, which can push them past 20000 Hz.
    const float pitchFactor = std::exp2(pitchOffset / 12.0f);
    eq.Design(std::min(std::clamp(eqFreq, 20.0f, 20000.0f) * pitchFactor, limit), std::clamp(eqGain, -40.0f, 40.0f));
    noiseFilter.Design(std::min(std::clamp(noiseFilterFreq, 20.0f, 20000.0f) * pitchFactor, limit),
                       std::clamp(noiseFilterQ, 0.1f, 10000.0f));

    MemoryPool& pool = context.GetScratchPool();
    // Gives the three scratch buffers back on every return path.
    MemoryPool::ScopedPosition restore(pool);
    float* toneBuffer = pool.AllocateArray<float>(n);
    float* envelope = pool.AllocateArray<float>(n);
    float* noise = pool.AllocateArray<float>(n);
    if (toneBuffer == nullptr || envelope == nullptr || noise == nullptr)
    {
        VecZero(n, out);
        return;
    }

    const float frequency = std::clamp(oscFreq, 20.0f, 20000.0f);
    const float amount = std::clamp(pitchModAmount, -96.0f, 96.0f) * modVelocityGain;
    // Tests the waveform taken at voice start, not the live parameter. For a value outside the
    // four the tone is 0, yet the modulator still steps.
    const bool pitched = tone.activeWaveform >= DrumToneGenerator::kSine && tone.activeWaveform <= DrumToneGenerator::kPulse;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float m = pitchMod.Next(random);
        // Modulation and offset add in semitones: m = 1 with an amount of 12 doubles a 1000 Hz
        // tone to 2000 Hz, and as m falls to 0 it slides back to 1000 Hz.
        const float ratio = std::exp2((m * amount + pitchOffset) / 12.0f);
        if (pitched)
            tone.SetFrequency(std::min(ratio * frequency, nyquist));
        toneBuffer[i] = tone.Next();
    }
    for (std::uint32_t i = 0; i < n; ++i)
        envelope[i] = oscEnvelope.Next();
    VecMulInPlace(n, envelope, toneBuffer);
    VecScaleInPlace(n, toneBuffer, toneGain * oscVelocityGain);

    // Noise modulation draws from the same random source in the tone loop above. It takes its n
    // numbers first, so merging the loops or changing the block length alters the output for a
    // given seed.
    for (std::uint32_t i = 0; i < n; ++i)
        noise[i] = noiseFilter.Process(DrumNoiseSample(random));
    // Reuses the envelope buffer, which is free once the tone has been multiplied by it.
    noiseEnvelope.Render(envelope, n);
    VecMulInPlace(n, envelope, noise);
    VecScaleInPlace(n, noise, noiseGain * noiseVelocityGain);

    VecAdd(n, toneBuffer, noise, out);
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = eq.Process(out[i]);
    const float amountOfDistortion = std::clamp(distortion, 0.0f, 1.0f);
    // Drive runs from 1 to 100, while wet is already 1 at a distortion of 0.2. At 0.1 the drive is
    // 1.58 and the blend half and half, so the effect fades in from the dry signal.
    const float drive = std::pow(10.0f, 2.0f * amountOfDistortion);
    const float wet = std::min(5.0f * amountOfDistortion, 1.0f);
    if (wet > 0.0f)
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = Shape(out[i], drive, wet);
    // Applied after the clipper, so volume does not change how hard the voice distorts.
    VecScaleInPlace(n, out, volumeGain);
}

std::uint32_t DrumOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                     float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const std::uint32_t count = GetRenderChannelCount();
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(pool);
    // Without an output bus the voice still moves on, so that it ends when it would have.
    float* out = count > 0 ? channels[0] : pool.AllocateArray<float>(frames);
    if (out == nullptr)
        return frames;
    // RenderVoice releases only what it allocated itself, so a scratch buffer taken here outlives
    // the call.
    state.RenderVoice(context, out, frames);
    for (std::uint32_t c = 1; c < count; ++c)
        VecCopy(frames, out, channels[c]);
    // Checked after the block is written, so the end of the sound is still heard.
    if (state.IsSoundDone())
        FinishVoice(context, state);
    return frames;
}
} // namespace vyr
