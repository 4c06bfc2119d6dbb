#pragma once

#include "Vyr/Oscillators/Oscillator.h"

#include <array>
#include <cstdint>
#include <random>

namespace vyr
{
/** One sawtooth of the stack, by the differentiated parabolic waveform. */
struct HyperSawVoice
{
    float sampleRate = 44100.0f;
    float frequency = 440.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    /** rate / ((1 - increment) 4 frequency); 0 mutes a saw at or above half the rate. */
    float scale = 0.0f;
    float parabola1 = 1.0f;
    float parabola2 = 1.0f;

    /** Increment and scale for a frequency. */
    void Tune(float hertz) noexcept;
};

/** One random pitch drift: Gaussian noise through two one-pole low-passes at the drift speed. */
struct HyperSawDrift
{
    /** Minimal-standard generator (48271, 2^31 - 1), one step. */
    std::uint32_t NextRaw() noexcept;
    /** Gaussian of mean 0 and deviation 1, in pairs (polar method). */
    float NextGaussian() noexcept;
    /** One step over a chunk of `frames` samples. */
    void Step(std::uint32_t frames) noexcept;

    std::uint32_t generatorState = 1;
    float mean = 0.0f;
    float deviation = 1.0f;
    float spare = 0.0f;
    bool hasSpare = false;
    float lowpass1 = 0.0f;
    float value = 0.0f;
    float sampleRate = 44100.0f;
    float speed = 0.1f;
};

/** A voice of SupraSaw: its parameters, the 24 saws and their drifts, and its pitch. */
class HyperSawState : public OscillatorState
{
  public:
    static constexpr std::int32_t kMaxSaws = 24;

    explicit HyperSawState(Element* owner) noexcept : OscillatorState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;

    float detune = 20.0f;
    std::int32_t numOscs = 11;
    std::array<HyperSawVoice, kMaxSaws> saws{};
    /** Semitones on the MIDI scale at a 440 Hz reference; set before a voice renders. */
    float tunedPitch = 69.0f;
    float panSpread = 0.0f;
    float detuneCurve = 0.33f;
    float blend = 0.75f;
    float phaseSpread = 1.0f;
    float modSpeed = 0.1f;
    float modDepth = 0.0f;
    std::array<HyperSawDrift, kMaxSaws> drifts{};
    std::int32_t stackMode = 0;
    /** Each saw's offset in semitones before its drift, from the last TuneSaws. */
    std::array<float, kMaxSaws> offsets{};
};

/*  "SupraSaw": up to 24 sawtooths per voice, spread symmetrically in pitch around the note by "Detune" and
    "Detune Curve", transposed in groups by "Stack Mode" (a lower centre, octaves or fifths above), panned in
    fixed left-right patterns by "Pan Spread", mixed by the two curves of "Blend", started at random phases and
    drifting randomly in pitch by "Mod Depth" at "Mod Speed". A saw at or above half the rate is muted.

    Random numbers: the start phases from the element's Mersenne Twister, each voice's drifts from seeds drawn
    from the element's seed; both seeded per instance at construction, and by tests through SetRandomSeed.
    Threads: voices and the phase generator on the audio thread; parameters from any thread. */
class HyperSaw : public Oscillator
{
  public:
    using State = HyperSawState;

    struct ParameterIds
    {
        ParameterId numOscs = 0, stackMode = 0, detuneKeyTrack = 0, phaseSpread = 0, detune = 0, panSpread = 0,
                    detuneCurve = 0, modDepth = 0, modSpeed = 0, blend = 0, oscMode = 0;
    };

    /** Registers the 11 parameters once per process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;
    /** The "Stack Mode" labels, "Normal" to "Fifth / Ctr -24". */
    static String StackModeText(std::int32_t mode);
    /** Side of saw `index` of `count`: -1 left, 0 centre, +1 right. */
    static float PanSide(std::int32_t count, std::int32_t index) noexcept;
    /** The frequency of saw `index` for a base frequency, with its drift. */
    static float DetunedFrequency(const State& state, std::int32_t index, float base) noexcept;
    /** Saw `index`'s offset in semitones from detune, curve and stack mode, without its drift. */
    static float StackOffset(const State& state, std::int32_t index) noexcept;
    /** The drift's share of the offset, in semitones. */
    static float DriftOffset(const State& state, std::int32_t index) noexcept;
    /** The mix weight of saw `index` of `count` at a blend, before 1.6876938 / sqrt(count). */
    static float SawWeight(std::int32_t count, std::int32_t index, float blend) noexcept;

    explicit HyperSaw(const String& elementName = String());

    /** Seeds the start phases' generator and the drifts' seeds. */
    void SetRandomSeed(std::uint32_t seed) noexcept;

    int GetNumChannels() const override { return 2; }
    ParameterId ResolveParameterId(ParameterId id) const override;
    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** Voice start: phases and drift seeds. */
    void StartVoice(State& state) noexcept;
    /** Every saw's frequency from the state's pitch. */
    static void TuneSaws(State& state) noexcept;

  private:
    float GetFloatField(State* state, std::uint16_t field) const;
    void SetFloatField(State* state, std::uint16_t field, float value);
    std::int32_t GetIntField(State* state, std::uint16_t field) const;
    void SetIntField(State* state, std::uint16_t field, std::int32_t value);

    std::mt19937 phaseGenerator;
    std::uint32_t driftSeed = 1;
};
} // namespace vyr
