#pragma once

#include "Vyr/Oscillators/Grain/GrainEngine.h"
#include "Vyr/Oscillators/Grain/GrainSampleOscillator.h"
#include "Vyr/Oscillators/Grain/GrainWindowTables.h"

#include <array>
#include <cstdint>

namespace vyr
{
class GranularOscillator;

/** A voice of "IRCAM Granular": its parameter values and one grain engine over buffers from the voice's pool
    (the prototype and the live state have none and render nothing). */
class GranularOscillatorState : public OscillatorState
{
  public:
    enum Float : std::uint16_t
    {
        kPosition,
        kPositionVariation,
        kDensity,
        kJitter,
        kGrainSize,
        kSpeed,
        kDirection,
        kPitchVariation,
        kGrainSymmetry,
        kGrainFade,
        kFloatCount
    };
    enum Int : std::uint16_t
    {
        kLoopMode,
        kPitchCompMode,
        kWindow,
        kIntCount
    };

    /** The parameter defaults. */
    explicit GranularOscillatorState(Element* owner) noexcept;
    /** The values of other; no pool, no buffers, no pitch yet. */
    GranularOscillatorState(const GranularOscillatorState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Takes the grain buffer and the ring from the voice's pool (the memory is not cleared: the engine
        clears ring frames on first use) and starts the engine with the voice's seed and the window. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;

    bool HasBuffers() const noexcept { return grainBuffer != nullptr && ring != nullptr; }

    GrainEngine engine;
    MemoryPool* pool = nullptr;
    float* grainBuffer = nullptr;
    float* ring = nullptr;
    /** Semitones within +-48, and 12 log2(sample rate / oscillator rate). */
    float notePitch = 0.0f;
    bool notePitchSet = false;
    float rateCorrection = 0.0f;
    bool rateCorrectionSet = false;
    std::array<float, kFloatCount> floats{};
    std::array<std::int32_t, kIntCount> ints{};
};

/*  "IRCAM Granular": plays the keygroup's sample as one stream of grains per voice. A play position moves
    through the sample (or its loop) at a speed and direction; grains of 5 to 500 ms are cut around it,
    shaped by one of four windows, transposed to the note and overlapped, with random variation of position,
    pitch and onset, three loop behaviours and two pitch corrections ("Grain size", "Period").

    Threads: as GrainSampleOscillator. */
class GranularOscillator : public GrainSampleOscillator
{
  public:
    using StateType = GranularOscillatorState;

    /** Ids in registration order (Direction first, Window last). */
    struct ParameterIds
    {
        ParameterId direction = 0, speed = 0, grainSize = 0, grainSymmetry = 0, grainFade = 0, density = 0,
                    jitter = 0, position = 0, positionVariation = 0, pitchVariation = 0, loopMode = 0,
                    pitchCompMode = 0, window = 0;
    };

    /** Builds the window tables and the interpolation table, then registers the thirteen descriptions, once
        per process (after the sample-based base's). Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;
    static const GrainWindowTables& GetWindowTables() noexcept;

    explicit GranularOscillator(const String& elementName = String());

    ParameterId ResolveParameterId(ParameterId id) const override;

    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    // The voice steps, public for the tests.
    void InitVoice(GranularOscillatorState& state) noexcept;
    void UpdateGrainTiming(GranularOscillatorState& state) const noexcept;
    void ApplyWindow(GranularOscillatorState& state) const noexcept;
    /** The play range for a LoopMode. */
    GrainRegion VoiceRegion(std::int32_t loopMode) const noexcept { return GetRegion(loopMode != 0); }

  protected:
    std::size_t VoiceBytes(int channels, float sampleRate, int maxBlock) const override;

  private:
    float GetFloatValue(GranularOscillatorState* state, std::uint16_t field) const { return state->floats[field]; }
    void SetFloatValue(GranularOscillatorState* state, std::uint16_t field, float value);
    std::int32_t GetIntValue(GranularOscillatorState* state, std::uint16_t field) const { return state->ints[field]; }
    void SetIntValue(GranularOscillatorState* state, std::uint16_t field, std::int32_t value);

    void ApplySpeed(GranularOscillatorState& state) const noexcept;
    void ApplyPosition(GranularOscillatorState& state) const noexcept;
    void ApplyPositionJitter(GranularOscillatorState& state) const noexcept;
    void ApplyLoopMode(GranularOscillatorState& state) const noexcept;
};
} // namespace vyr
