#pragma once

#include "Vyr/Oscillators/NoiseGenerator.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
/** A voice of the noise oscillator: one generator per output channel, "Value" and "NoiseType". */
class NoiseOscillatorState : public OscillatorState
{
  public:
    static constexpr std::size_t kNumGenerators = 2;

    explicit NoiseOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The generators' rates; once the oscillator is prepared, their shape from "Value" again. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Each generator gets the voice's type and value and starts from fresh random values, drawn from the
        oscillator's seed source: every voice and channel sounds different. */
    void OnFirstRender(RenderContext& context) override;

    std::array<NoiseGenerator, kNumGenerators> generators;
    /** "Value". */
    float value = 0.0f;
    /** "NoiseType". */
    std::int32_t noiseType = 0;
};

/*  Noise and chaotic signals: fifteen generators picked by "NoiseType" (band-pass, sample-and-hold, impulse
    noise, coloured noises, the Lorenz and Rössler attractors, the crackle and logistic maps, dust and velvet
    noise), shaped by "Value". The played note sets the frequency that the band-pass, the attractors and the
    logistic map use. A noise voice never ends by itself: the keygroup ends it.

    Mono by default; with "Stereo" each of two channels has its own generator, at half amplitude.

    Threads: as Oscillator. The seed source is drawn from by voice starts on the audio thread only. */
class NoiseOscillator : public Oscillator
{
  public:
    /** Registers "Value", "NoiseType" and "Stereo", in this order, once per process (after the oscillator
        base's parameters). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetValueId() noexcept;
    static ParameterId GetNoiseTypeId() noexcept;
    static ParameterId GetStereoId() noexcept;

    /** Shown as "Noise"; mono, type Band, value 0. Threads: any but the audio thread. */
    explicit NoiseOscillator(const String& elementName = String());

    bool IsStereo() const noexcept { return stereo.load(std::memory_order_relaxed); }
    /** Under the oscillator lock: inside a prepared keygroup, the keygroup's voices are stopped and its
        output bus applied again so that it mixes the new channel count. Threads: message thread or a
        loader; never the audio thread (it waits for the lock). */
    void SetStereo(bool on);

    /** Where voices draw the random values of their generators. Tests seed it for repeatable output.
        Threads: audio (voice starts); SetRandomSeed while no voice starts. */
    RandomSource& GetSeedSource() noexcept { return seedSource; }
    void SetRandomSeed(std::uint64_t seed) noexcept { seedSource.SetSeed(seed); }

    /** 2 with "Stereo", else 1. */
    int GetNumChannels() const override;
    /** "Param0" to "Param2": "NoiseType", "Value", "Stereo"; every other id passes unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** P = pitch offset + (Pitch + 60) + NoteTracking x (note - BaseNote) semitones, as a frequency of
        reference x 2^(P/12 - 5.75) Hz, handed to every generator. */
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    /** Each channel from its own generator (channels past the second stay silent), halved in stereo;
        always all frames. */
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    /** The base's block render; a whole block renders the voice inline, not through the virtual Render. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** The live state as the base prepares it, and the prototype's generators too. */
    void PrepareSecondState() override;

  private:
    float GetValueParameter(NoiseOscillatorState* state) const { return state->value; }
    void SetValueParameter(NoiseOscillatorState* state, float newValue);
    std::int32_t GetNoiseTypeParameter(NoiseOscillatorState* state) const { return state->noiseType; }
    void SetNoiseTypeParameter(NoiseOscillatorState* state, std::int32_t type);
    bool GetStereoParameter() const { return ChannelSwitchValue(stereo); }
    void SetStereoParameter(bool on) { SetStereo(on); }
    /** The samples both Renders write, inline in each. */
    std::uint32_t RenderVoice(OscillatorState& state, std::uint32_t frames, float* const* channels) noexcept;
    /** RenderVoice's loop over any number of channels, out of line: the mono voice needs none of it. */
    void RenderChannels(NoiseOscillatorState& state, std::uint32_t frames, float* const* channels,
                        std::uint32_t count) const noexcept;

    RandomSource seedSource;
    std::atomic<bool> stereo{false};
};
} // namespace vyr
