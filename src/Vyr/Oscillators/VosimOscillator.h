#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** One phoneme: its name and five formants (Hz, first-pulse amplitude, decay per pulse). */
struct VosimPhoneme
{
    const char* name;
    std::array<std::array<double, 3>, 5> formants;
};

/** One VOSIM pulse train: per note period, sin²-shaped pulses at the formant rate, each weaker than the one
    before, then silence. Phases are 32-bit fractions of a cycle. */
struct VosimPulseTrain
{
    std::uint32_t periodPhase = 0;
    std::uint32_t pulsePhase = 0;
    std::uint32_t vibratoPhase = 0;
    std::uint32_t periodIncrement = 0;
    std::uint32_t pulseIncrement = 0;
    std::uint64_t pulseIndex = 0;
    std::uint64_t pulseCount = 1;
    double lastPulseScale = 0.0;
    double amplitude = 1.0;
    double decay = 1.0;
    bool periodStart = true;

    /** The reset values (the increments and the decay stay). */
    void Reset() noexcept;
    /** The next sample. vibratoType 1: sine, else noise drawn from `random`. Rates in cycles per sample, the
        depth in cents. */
    double Next(std::int32_t vibratoType, double baseRate, double formantRate, double decayFactor, double width,
                double vibratoRate, double depthCents, double firstAmplitude, RandomSource& random) noexcept;
};

/** A voice of the VOSIM oscillator. */
class VosimOscillatorState : public OscillatorState
{
  public:
    static constexpr std::size_t kTrains = 5;

    explicit VosimOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Trains reset, the DC blocker cleared and tuned, the formants of the current phoneme without glide. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Trains reset, the DC blocker cleared; a fresh vibrato seed from the oscillator. */
    void OnFirstRender(RenderContext& context) override;
    /** `frames` samples of the voice at the rate fs: the trains of the mode, then the DC blocker. */
    void RenderVoice(float* out, std::uint32_t frames, double fs) noexcept;

    std::array<VosimPulseTrain, kTrains> trains{};
    OnePoleFilter dcBlocker;
    std::int32_t mode = 0;
    double fundamental = 440.0;
    double formant = 600.0;
    double resonance = 0.8;
    double pulseWidth = 0.8;
    std::int32_t modType = 1;
    double modRate = 6.0;
    double modDepth = 50.0;
    std::array<double, kTrains> formantFrequency{};
    std::array<double, kTrains> formantDecay{};
    std::array<double, kTrains> formantAmplitude{};
    std::int32_t phoneme = 0;
    double formantShift = 0.0;
    double morphTime = 0.1;
    std::int32_t numFormants = 5;
    /** The "Noise" vibrato's draws. */
    RandomSource random{0};
};

/*  VOSIM (voice simulation) tones, mono. "Formant" mode: one pulse train set by "Formant", "Resonance" and
    "PulseWidth". "Phonem" mode: two to five trains, one per formant, gliding over "MorphTime" towards the
    formants of one of fifteen phonemes. The period carries a sine or random vibrato drawn once per period; a
    10 Hz high-pass removes the DC of the unipolar pulses.

    Threads: as Oscillator. The seed source is drawn from by voice starts on the audio thread. */
class VosimOscillator : public Oscillator
{
  public:
    static constexpr std::size_t kPhonemes = 15;
    static const std::array<VosimPhoneme, kPhonemes>& GetPhonemes() noexcept;

    /** Registers "Formant", "Resonance", "PulseWidth", "ModRate", "ModDepth", "ModType", "Phonem",
        "MorphTime", "FormantShift", "NumFormants" and "Mode", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetFormantId() noexcept;
    static ParameterId GetResonanceId() noexcept;
    static ParameterId GetPulseWidthId() noexcept;
    static ParameterId GetModRateId() noexcept;
    static ParameterId GetModDepthId() noexcept;
    static ParameterId GetModTypeId() noexcept;
    static ParameterId GetPhonemId() noexcept;
    static ParameterId GetMorphTimeId() noexcept;
    static ParameterId GetFormantShiftId() noexcept;
    static ParameterId GetNumFormantsId() noexcept;
    static ParameterId GetModeId() noexcept;
    static constexpr std::uint64_t kDefaultSeed = 0x5EED'0111;

    /** Shown as "VOSIM". Threads: any but the audio thread. */
    explicit VosimOscillator(const String& elementName = String());

    RandomSource& GetSeedSource() noexcept { return seedSource; }
    /** Threads: while no voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept { seedSource.SetSeed(seed); }

    int GetNumChannels() const override { return 1; }
    /** "Param0" to "Param10": Mode, Formant, Resonance, PulseWidth, ModType, ModDepth, ModRate, Phonem,
        MorphTime, FormantShift, NumFormants. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;

  private:
    float GetFloatParameter(VosimOscillatorState* state, std::uint8_t field) const;
    void SetFloatParameter(VosimOscillatorState* state, std::uint8_t field, float value);
    std::int32_t GetIntParameter(VosimOscillatorState* state, std::uint8_t field) const;
    void SetIntParameter(VosimOscillatorState* state, std::uint8_t field, std::int32_t value);

    RandomSource seedSource{kDefaultSeed};
};
} // namespace vyr
