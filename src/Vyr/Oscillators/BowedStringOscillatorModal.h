#pragma once

#include "Vyr/DSP/ModalResonatorBank.h"
#include "Vyr/Oscillators/BowStrokeGenerator.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
/** One string of the table: its instrument's name and physical data. */
struct BowedStringData
{
    const char* instrument;
    /** kg/m. */
    double density;
    /** m. */
    double radius;
    /** N. */
    double tension;
    /** Pa. */
    double youngsModulus;
};

/** Three instruments of four strings, row 0 the lightest per metre, row 3 the heaviest. */
struct BowedStringTable
{
    static constexpr std::int32_t kInstruments = 3;
    static constexpr std::int32_t kStrings = 4;
    /** Instrument and string number clamped into the table: stored values outside them never read past it.
        String number n selects row 3 - n ("Highest" is the heaviest string). */
    static const BowedStringData& Row(std::int32_t instrument, std::int32_t stringNumber) noexcept;
    static const BowedStringData& Data(std::int32_t instrument, std::int32_t row) noexcept;
};

/** A voice of the bowed string: its mode bank, its bow stroke and the parameter values. */
class BowedStringOscillatorModalState : public OscillatorState
{
  public:
    explicit BowedStringOscillatorModalState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The rate into bank and stroke, their states cleared. Threads: the audio thread too. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Voice start: the velocity, the parameters applied, the hold decay, the stroke from its start. */
    void OnFirstRender(RenderContext& context) override;
    /** The short decay and the stroke's end; the voice rings on until the keygroup ends it. */
    void OnStop(RenderContext& context, const Event& event) override;

    /** The table row and values into the bank (its modes rebuilt only when they changed) and the stroke
        timing into the generator; tempo in beats per minute, a valid one (above 0). */
    void ApplyParameters(double tempo) noexcept;
    /** The bow force and speed scaled by the note's velocity. */
    double ScaledForce() const noexcept;
    double ScaledSpeed() const noexcept;

    ModalResonatorBank bank;
    BowStrokeGenerator generator;
    float bowForce = 0.7f;
    float bowVelocity = 0.25f;
    float bowPosition = 0.2f;
    float hfDamping = 0.5f;
    float airDamping = 0.1f;
    float decay = 1.0f;
    float velToForce = 0.5f;
    float velToVelocity = 1.0f;
    /** Hz (UpdatePitch). */
    float frequency = 0.0f;
    /** Note-on velocity / 127. */
    double velocity = 1.0;
    float bridgeVolume = 1.0f;
    float bowVolume = 0.0f;
    float dynamicFriction = 0.375f;
    float inharmonicity = 0.0f;
    float tensionMult = 1.0f;
    std::int32_t playingMode = 0;
    std::int32_t instrument = 2;
    std::int32_t stringNumber = 0;
    float strokeDuration = 0.3f;
    float strokeFreq = 2.0f;
    float strokePulseWidth = 0.25f;
    float strokePhaseOffset = 0.29444444f;
    float bouncingDamp = 0.1f;
    float manualBowPosition = 0.0f;
    float strokeAttackSlope = 1.0f;
    float strokeReleaseSlope = 1.0f;
};

/*  "Bowed String": a bowed violin, viola or cello string by physical modelling. A bank of up to 250 damped
    string modes (ModalResonatorBank) is driven at the bow point by a nonlinear friction force; the string
    table gives density, diameter, tension and Young's modulus, the note the fundamental, the bow its force,
    velocity and position. The bow stroke generator moves force and velocity in one of nine playing modes,
    whose stroke lengths and rates can follow the host tempo ("SyncToHost"). Mono: the bridge force, plus the
    string velocity under the bow.

    Threads: as Oscillator. syncToHost and lastTempo belong to the element: the audio thread writes lastTempo,
    the "SyncToHost" setter reads it. */
class BowedStringOscillatorModal : public Oscillator
{
  public:
    enum Parameter : std::uint32_t
    {
        kBowForce,
        kBowVelocity,
        kBowPosition,
        kAbsorbtion,
        kAirAbsorbtion,
        kDecay,
        kVelToForce,
        kVelToVelocity,
        kBridgeVolume,
        kBowVolume,
        kDynamicFriction,
        kInharmonicity,
        kTensionMult,
        kPlayingMode,
        kInstrument,
        kStringNumber,
        kStrokeDuration,
        kStrokeFreq,
        kStrokePulseWidth,
        kStrokePhaseOffset,
        kStrokeAttackSlope,
        kStrokeReleaseSlope,
        kBouncingDamp,
        kManualBowPosition,
        kParameterCount,
    };
    /** Beats per minute until a render has seen a valid tempo. */
    static constexpr double kStartTempo = 120.0;

    /** The 24 parameters (the shared "SyncToHost" is only bound), once per process, after the oscillator
        base's. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetParameterId(Parameter parameter) noexcept;

    /** Shown as "Bowed String", a cello's lowest string. Threads: any but the audio thread. */
    explicit BowedStringOscillatorModal(const String& elementName = String());
    ~BowedStringOscillatorModal() override;

    /** Generic positions 0 to 23 (BowForce, BowVelocity, BowPosition, Decay, Absorbtion, AirAbsorbtion,
        VelToForce, VelToVelocity, BridgeVolume, BowVolume, DynamicFriction, Inharmonicity, TensionMult,
        PlayingMode, StrokeDuration, StrokeFreq, StrokePulseWidth, StrokePhaseOffset, StrokeAttackSlope,
        StrokeReleaseSlope, BouncingDamp, ManualBowPosition, Instrument, StringNumber); others unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    int GetNumChannels() const override;
    /** frequency = reference x 0.99999994 x 2^(p/12 - 5.75), p = offset + Pitch + 60 + NoteTracking x
        (note - BaseNote). */
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    /** Parameters applied, then the bank per sample, held or through the stroke generator. */
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;
    bool IsSyncedToHost() const override { return syncToHost.load(std::memory_order_relaxed); }

    bool GetSyncToHost() const { return IsSyncedToHost(); }
    /** Converts the prototype's stroke values so that the stroke keeps its length and rate at the last
        render's tempo, then tells listeners about both. */
    void SetSyncToHost(bool on);
    /** The tempo the strokes are timed with: the last valid one the renders saw (120 before any). */
    double GetLastTempo() const noexcept { return lastTempo.load(std::memory_order_relaxed); }
    /** A tempo of 0 or less (a host that reports none) keeps the last valid one: strokes stay finite. */
    double TakeTempo(double tempo) noexcept;
    /** Seeds the voices' bow noise, for repeatable output. Threads: while no voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept { noiseSource.SetSeed(seed); }
    RandomSource& GetNoiseSource() noexcept { return noiseSource; }

  protected:
    void PrepareSecondState() override;

  private:
    using State = BowedStringOscillatorModalState;

    float GetFloat(State* s, int which) const;
    void SetFloat(State* s, int which, float value);
    std::int32_t GetInt(State* s, int which) const;
    void SetInt(State* s, int which, std::int32_t value);

    std::atomic<bool> syncToHost{false};
    std::atomic<double> lastTempo{kStartTempo};
    RandomSource noiseSource;
};
} // namespace vyr
