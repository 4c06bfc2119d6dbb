// A bowed-string voice: the parameters into the mode bank and the stroke, and the samples.
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// The reciprocal of 127: a start event's data2 of 127 becomes a velocity of 1.0, and 0 stays 0.
constexpr double kBowedVelocityScale = 0.007874015718698502;
} // namespace

BowedStringOscillatorModalState::BowedStringOscillatorModalState(Element* owner) noexcept : OscillatorState(owner) {}

void BowedStringOscillatorModalState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // The bank and the generator take the rate from GetSampleRate() after the base has prepared,
    // not the raw argument, so all three work from one value.
    bank.Prepare(static_cast<double>(GetSampleRate()));
    generator.Prepare(static_cast<double>(GetSampleRate()));
}

void BowedStringOscillatorModalState::ApplyParameters(double tempo) noexcept
{
    // Stored values can lie outside their ranges (documents, modulation): each is held in its range here,
    // where it indexes the table or sizes a stroke.
    const BowedStringData& row = BowedStringTable::Row(instrument, stringNumber);
    bank.density = row.density;
    // The knob scales the table's tension between half and double. Volumes, frequency and the
    // stroke's phase offset are passed on below without a clamp.
    bank.tension = static_cast<double>(std::clamp(tensionMult, 0.5f, 2.0f)) * row.tension;
    bank.diameter = 2.0 * row.radius;
    bank.youngsModulus = row.youngsModulus;
    bank.rootDamping = static_cast<double>(std::clamp(airDamping, 0.0f, 1.0f));
    bank.decayTime = static_cast<double>(std::clamp(decay, 0.1f, 1000.0f));
    // Clamped first and scaled afterwards, so the bank receives 0 to 0.4: a stored 0.5 arrives as
    // 0.4, and so does 0.9.
    bank.dynamicFriction = static_cast<double>(std::clamp(dynamicFriction, 0.0f, 0.5f)) * 0.8;
    bank.bridgeGain = static_cast<double>(bridgeVolume);
    bank.velocityGain = static_cast<double>(bowVolume);
    bank.frequency = static_cast<double>(frequency);
    bank.diameterScale = static_cast<double>(std::clamp(inharmonicity, 0.0f, 1.0f));
    bank.bowPosition = static_cast<double>(std::clamp(bowPosition, 0.01f, 0.49f));
    bank.cubicDamping = static_cast<double>(std::clamp(hfDamping, 0.0f, 1.0f));
    // Takes no arguments and works from the fields just written, so a new bank parameter has to be
    // assigned above this call.
    bank.ComputeModes();

    const float duration = std::clamp(strokeDuration, 0.005f, 0.5f);
    const float rate = std::clamp(strokeFreq, 0.1f, 10.0f);
    float seconds = duration;
    float hertz = rate;
    const auto* owner = static_cast<const BowedStringOscillatorModal*>(GetOwner());
    // When synced, the duration counts beats and the rate becomes beats per stroke. At 120 beats
    // per minute a duration of 0.5 lasts 0.25 s, and a rate of 2 gives 120 / 60 / 2 = 1 Hz. A
    // state without an owner keeps plain seconds and hertz.
    if (owner != nullptr && owner->IsSyncedToHost())
    {
        const auto beatsPerMinute = static_cast<float>(tempo);
        seconds = duration * 59.999996f / beatsPerMinute;
        hertz = beatsPerMinute * 0.016666668f / rate;
    }
    const float sampleRate = GetSampleRate();
    // The generator counts in samples: at 48000 Hz a stroke of 0.1 s is passed as 4800 samples,
    // and 10 Hz as 10 / 48000 cycles per sample.
    generator.Configure(playingMode, static_cast<double>(sampleRate * seconds), static_cast<double>(hertz / sampleRate),
                        static_cast<double>(std::clamp(strokePulseWidth, 0.05f, 1.0f)),
                        static_cast<double>(std::clamp(strokeAttackSlope, 0.0f, 1.0f)),
                        static_cast<double>(std::clamp(strokeReleaseSlope, 0.0f, 1.0f)),
                        static_cast<double>(strokePhaseOffset), static_cast<double>(std::clamp(bouncingDamp, 0.0f, 1.0f)),
                        static_cast<double>(std::clamp(manualBowPosition, 0.0f, 1.0f)));
}

double BowedStringOscillatorModalState::ScaledForce() const noexcept
{
    const auto share = static_cast<double>(velToForce);
    // The share fades from a fixed force to one proportional to velocity: at 0 the result is
    // bowForce, at 1 it is velocity x bowForce. With share 0.5 and velocity 0.5 the factor is 0.25
    // + 0.5 = 0.75.
    return (share * velocity + (1.0 - share)) * static_cast<double>(bowForce);
}

double BowedStringOscillatorModalState::ScaledSpeed() const noexcept
{
    const auto share = static_cast<double>(velToVelocity);
    return (share * velocity + (1.0 - share)) * static_cast<double>(bowVelocity);
}

void BowedStringOscillatorModalState::OnFirstRender(RenderContext& context)
{
    const VoiceContext* voice = context.GetCurrentVoice();
    // Without a current voice the note counts as full velocity. The value is kept in the state,
    // where ScaledForce and ScaledSpeed read it again for each block.
    velocity = static_cast<double>(voice != nullptr ? voice->GetStartEvent().data2 : 127) * kBowedVelocityScale;
    auto* owner = static_cast<BowedStringOscillatorModal*>(GetOwner());
    const double tempo = owner != nullptr ? owner->TakeTempo(static_cast<double>(context.tempo))
                                          : BowedStringOscillatorModal::kStartTempo;
    if (owner != nullptr)
        generator.random.SetSeed(owner->GetNoiseSource().NextSeed());
    // The stroke is configured before generator.Reset(), so the reset acts on this note's settings
    // and not on those of an earlier one.
    ApplyParameters(tempo);
    bank.released = false;
    generator.Reset();
}

void BowedStringOscillatorModalState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    // Both halves have to hear of the stop: the bank through its flag, which OnFirstRender clears
    // again, and the generator through its own release.
    bank.released = true;
    generator.Release();
}

std::uint32_t BowedStringOscillatorModal::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                                 float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const double tempo = TakeTempo(static_cast<double>(context.tempo));
    // Parameters are applied again for each block, modes included, so a change is heard from the
    // next block on. Force and speed are likewise fixed for the block.
    state.ApplyParameters(tempo);
    const double force = state.ScaledForce();
    const double speed = state.ScaledSpeed();
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(pool);
    const std::uint32_t count = GetRenderChannelCount();
    // With no output channel the voice still renders, into scratch memory, so the bank and the
    // stroke keep moving.
    float* out = count > 0 ? channels[0] : pool.AllocateArray<float>(frames);
    if (out == nullptr)
        return frames;
    // Constant bowing needs no per-sample input: the two scalars go straight to the bank, and the
    // generator is not stepped.
    if (state.playingMode == BowStrokeGenerator::kConstant)
    {
        state.bank.ProcessConstant(out, frames, static_cast<float>(force), static_cast<float>(speed));
    }
    else
    {
        float* forceIn = pool.AllocateArray<float>(frames);
        float* speedIn = pool.AllocateArray<float>(frames);
        if (forceIn == nullptr || speedIn == nullptr)
        {
            // Without the input arrays the block is written as silence, since the output could
            // otherwise keep whatever it held before. Neither the stroke nor the bank advances.
            VecZero(frames, out);
            return frames;
        }
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            // One step per frame: the stroke's position lives in the generator and carries over to
            // the next block.
            const BowFactors factors = state.generator.Next();
            forceIn[i] = static_cast<float>(factors.force * force);
            speedIn[i] = static_cast<float>(factors.velocity * speed);
        }
        state.bank.Process(out, forceIn, speedIn, frames);
    }
    // The voice is mono; channel 0 already holds the result, so copying starts at 1.
    for (std::uint32_t c = 1; c < count; ++c)
        VecCopy(frames, out, channels[c]);
    return frames;
}
} // namespace vyr
