#pragma once

#include "Vyr/DSP/Blep/BlepOscillatorCore.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
/** A voice of the analog oscillator: eight audible band-limited copies, each with a hidden hard-sync master
    at the note's pitch, and the spread settings. */
class MinBlepGeneratorState : public OscillatorState
{
  public:
    static constexpr std::int32_t kMaxCopies = 8;

    explicit MinBlepGeneratorState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The sample rate to all sixteen cores. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Voice start: copy 1's settings to the other copies, spread phases and detune, reset every core. */
    void OnFirstRender(RenderContext& context) override;

    /** Copy 1's waveform, pulse width, polarity, sync flag and pitch to copies 2..count. */
    void CopyFirstToOthers(std::int32_t count) noexcept;
    /** Start phases of copies 1..count and of their masters by "PhaseSpread". Threads: any (the random
        state is the element's atomic generator). */
    void SpreadStartPhases(std::int32_t count) noexcept;
    /** Fine tune (cents) of copies 1..count and their masters by "DetuneMode" and "MultiOscSpread". */
    void SpreadDetune(std::int32_t count) noexcept;

    std::array<BlepOscillatorCore, kMaxCopies> audible{};
    std::array<BlepOscillatorCore, kMaxCopies> masters{};
    float hardSyncShift = 0.0f;
    float detuneSpread = 0.1f;
    float stereoSpread = 0.1f;
    float startPhase = 0.0f;
    std::int32_t phaseSpreadMode = 1;
    std::int32_t detuneMode = 0;
    std::int32_t stereoSpreadMode = 1;
    std::uint64_t configurationSeen = 0;
};

/*  "Analog": band-limited Saw, Square, Triangle, Sine, Noise and Pulse with a movable breakpoint ("Pwm"), up
    to eight detuned unison copies with spread start phases and an optional stereo spread, each copy
    optionally hard-synced to a hidden master at the note's pitch while it is shifted up by "HardSyncShift".
    Copies are summed and scaled by 1/sqrt(N). A voice never ends by itself: the keygroup ends it.

    Threads: as Oscillator. */
class MinBlepGenerator : public Oscillator
{
  public:
    /** Registers its thirteen parameters once per process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    struct ParameterIds
    {
        ParameterId waveform = 0;
        ParameterId pwm = 0;
        ParameterId startPhase = 0;
        ParameterId polarity = 0;
        ParameterId hardSync = 0;
        ParameterId hardSyncShift = 0;
        ParameterId numOscillators = 0;
        ParameterId multiOscSpread = 0;
        ParameterId stereo = 0;
        ParameterId phaseSpread = 0;
        ParameterId detuneMode = 0;
        ParameterId stereoSpread = 0;
        ParameterId stereoSpreadMode = 0;
    };
    static const ParameterIds& GetParameterIds() noexcept;

    /** Shown as "Analog"; one mono Sine copy. Threads: any but the audio thread. */
    explicit MinBlepGenerator(const String& elementName = String());

    std::int32_t GetNumOscillators() const noexcept { return numOscillators.load(std::memory_order_relaxed); }
    bool IsStereo() const noexcept { return stereo.load(std::memory_order_relaxed); }
    std::uint64_t GetConfiguration() const noexcept { return configuration.load(std::memory_order_acquire); }
    /** Under the oscillator lock: inside a prepared keygroup its voices are stopped and its bus applied
        again. Threads: message thread or a loader. */
    void SetStereo(bool on);

    /** Seeds the random phase spread and the voices' noise words, for repeatable output. Threads: while no
        voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept;
    /** One step of the random phase spread's 64-bit generator, atomic: concurrent spreads from the message
        and audio threads never tear it or lose a step. Threads: any. */
    std::uint64_t NextRandomPhaseWord() noexcept;
    RandomSource& GetNoiseSource() noexcept { return noiseSource; }

    /** Pan (-1..1) of copy `copy` (0-based) among `count` by the state's spread and mode. */
    static float GetVoicePan(std::int32_t copy, std::int32_t count, float spread, std::int32_t mode) noexcept;

    int GetNumChannels() const override;
    ParameterId ResolveParameterId(ParameterId id) const override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;
    void PrepareSecondState() override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

  private:
    using State = MinBlepGeneratorState;
    std::int32_t GetWaveform(State* s) const { return s->audible[0].waveform; }
    void SetWaveform(State* s, std::int32_t value);
    float GetPwm(State* s) const { return s->audible[0].pendingPulseWidth; }
    void SetPwm(State* s, float value);
    float GetStartPhase(State* s) const { return s->startPhase; }
    void SetStartPhase(State* s, float value) { s->startPhase = value; }
    bool GetPolarity(State* s) const { return s->audible[0].invert; }
    void SetPolarity(State* s, bool value);
    bool GetHardSync(State* s) const { return s->audible[0].hardSync; }
    void SetHardSync(State* s, bool value);
    float GetHardSyncShift(State* s) const { return s->hardSyncShift; }
    void SetHardSyncShift(State* s, float value) { s->hardSyncShift = value; }
    std::int32_t GetNumOscillatorsParameter() const { return GetNumOscillators(); }
    void SetNumOscillatorsParameter(std::int32_t value);
    float GetMultiOscSpread(State* s) const { return s->detuneSpread; }
    void SetMultiOscSpread(State* s, float value);
    bool GetStereoParameter() const { return ChannelSwitchValue(stereo); }
    void SetStereoParameter(bool on) { SetStereo(on); }
    std::int32_t GetPhaseSpread(State* s) const { return s->phaseSpreadMode; }
    void SetPhaseSpread(State* s, std::int32_t value);
    std::int32_t GetDetuneMode(State* s) const { return s->detuneMode; }
    void SetDetuneMode(State* s, std::int32_t value);
    float GetStereoSpread(State* s) const { return s->stereoSpread; }
    void SetStereoSpread(State* s, float value) { s->stereoSpread = value; }
    std::int32_t GetStereoSpreadMode(State* s) const { return s->stereoSpreadMode; }
    void SetStereoSpreadMode(State* s, std::int32_t value) { s->stereoSpreadMode = value; }

    std::atomic<std::int32_t> numOscillators{1};
    std::atomic<bool> stereo{false};
    std::atomic<std::uint64_t> configuration{1};
    std::atomic<std::uint64_t> randomState;
    RandomSource noiseSource;
};
} // namespace vyr
