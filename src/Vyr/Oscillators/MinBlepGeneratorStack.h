#pragma once

#include "Vyr/DSP/Blep/BlepOscillatorCore.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <cstdint>
#include <limits>

namespace vyr
{
/** A voice of the Analog Stack: eight band-limited cores with their gains, pans, start phases and switches. */
class MinBlepGeneratorStackState : public OscillatorState
{
  public:
    static constexpr std::size_t kGenerators = 8;

    explicit MinBlepGeneratorStackState(Element* owner) noexcept;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;

    std::array<BlepOscillatorCore, kGenerators> generators{};
    std::array<float, kGenerators> gains{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, kGenerators> startPhases{};
    std::array<float, kGenerators> pans{};
    std::array<bool, kGenerators> bypassed{false, true, true, true, true, true, true, true};
    std::array<bool, kGenerators> freeRunning{};
    /** A generator's pan law factors and the pan they are for (none yet: NaN). */
    struct MixSides
    {
        float pan = std::numeric_limits<float>::quiet_NaN();
        float left = 0.5f;
        float right = 0.5f;
    };
    std::array<MixSides, kGenerators> sides{};
};

/*  "Analog Stack": eight band-limited generators over the "Analog" oscillator's core, each with its own
    waveform, pulse width, octave, coarse and fine tuning, pitch, start phase (or a random one), polarity,
    gain and pan, each bypassable, summed into stereo; the gains and pans follow modulation per sample. Hard
    sync restarts a generator at generator 1's cycle ends. Older documents stored the generators as
    "GenOscillator" children and named their parameters "Gen..."; both still load.

    Random numbers: the free-running start phases from the element's generator, and the noise waveform's
    words from a second; both seeded per instance at construction, and by tests through SetRandomState.
    Threads: voices on the audio thread; parameters from any thread. */
class MinBlepGeneratorStack : public Oscillator
{
  public:
    using State = MinBlepGeneratorStackState;
    static constexpr std::size_t kGenerators = State::kGenerators;

    /** A generator's parameters, in their registration order. */
    enum Field : std::uint16_t
    {
        Waveform, Pwm, InvPhase, FreeRunning, StartPhase, Bypass, Octave, CoarseTune, FineTune, SyncMode, Gain,
        Pan, Pitch, kFieldCount
    };

    /** Registers the 104 parameters, generator by generator, once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetParameterIdOf(std::size_t generator, Field field) noexcept;

    explicit MinBlepGeneratorStack(const String& elementName = String());

    void SetRandomState(std::uint64_t seed) noexcept;
    std::uint64_t GetRandomState() const noexcept { return randomState; }

    int GetNumChannels() const override { return 2; }
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** The element's own names, then the older "GenPwm0" ... "GenFine7". */
    ParameterId GetParameterId(const char* parameterName) const override;
    /** The attributes; an older document's "GenOscillator" children then set the generators. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** Voice start: start phases (random for free-running generators) and the cores' resets. */
    void StartVoice(State& state) noexcept;

  private:
    float GetFloatField(State* state, std::uint16_t field) const;
    void SetFloatField(State* state, std::uint16_t field, float value);
    std::int32_t GetIntField(State* state, std::uint16_t field) const;
    void SetIntField(State* state, std::uint16_t field, std::int32_t value);
    bool GetBoolField(State* state, std::uint16_t field) const;
    void SetBoolField(State* state, std::uint16_t field, bool value);
    void LoadLegacyGenerators(const tinyxml2::XMLElement* node);
    /** Generator g's rendered samples x by its gain and pan into the channels (right null: one), written over
        them or added. */
    template <bool kAdd>
    void MixGenerator(RenderContext& context, State& state, std::size_t g, const float* x, float* left,
                      float* right, std::uint32_t frames) noexcept;

    std::array<ParameterInfo<float>*, kGenerators> gainInfos{};
    std::array<ParameterInfo<float>*, kGenerators> panInfos{};
    std::uint64_t randomState = 0;
    RandomSource noiseSource{1};
};
} // namespace vyr
