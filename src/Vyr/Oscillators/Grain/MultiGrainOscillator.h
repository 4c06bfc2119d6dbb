#pragma once

#include "Vyr/Oscillators/Grain/GrainSampleOscillator.h"
#include "Vyr/Oscillators/Grain/GrainWindowTables.h"
#include "Vyr/Oscillators/Grain/MultiGrainEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
/** A voice of "IRCAM Multi Granular": its parameter values and, in a voice clone, an engine of eight streams
    whose memory comes from the voice's pool. The prototype and the live state carry values only. */
class MultiGrainOscillatorState : public OscillatorState
{
  public:
    enum Float : std::uint16_t
    {
        kPosition,
        kSpeed,
        kDirection,
        kGrainSize,
        kPositionSpread,
        kDensity,
        kJitter,
        kPositionVariation,
        kDetune,
        kGrainSymmetry,
        kGrainFade,
        kDurationVariation,
        kTimeSpread,
        kPitchVariation,
        kFloatCount
    };
    enum Int : std::uint16_t
    {
        kNumVoices,
        kWindow,
        kLoopMode,
        kPitchCompMode,
        kIntCount
    };
    static constexpr int kMaxStreams = 8;

    explicit MultiGrainOscillatorState(Element* owner) noexcept;
    /** The values of other, ready, without pool or engine memory. */
    MultiGrainOscillatorState(const MultiGrainOscillatorState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;

    std::int32_t Streams() const noexcept { return ints[kNumVoices]; }

    MemoryPool* pool = nullptr;
    MultiGrainEngine engine;
    MultiGrainSourceTable<1> sources;
    /** The PositionSpread the streams were last placed with. */
    float appliedSpread = 0.0f;
    float notePitch = 0.0f;
    bool notePitchSet = false;
    float rateCorrection = 0.0f;
    bool rateCorrectionSet = false;
    std::array<float, kFloatCount> floats{};
    std::array<std::int32_t, kIntCount> ints{};
    bool reverse = false;
    /** The two states the oscillator makes: setters only store. */
    bool notReady = true;
};

/*  "IRCAM Multi Granular": the keygroup's sample as up to eight parallel grain streams per voice, spread in
    position around a common centre (PositionSpread), detuned around the note (Detune) and offset in time
    (TimeSpread), with length variation and reversed grains; otherwise the controls of "IRCAM Granular".

    Threads: as GrainSampleOscillator; the published positions are written by the audio thread. */
class MultiGrainOscillator : public GrainSampleOscillator
{
  public:
    using StateType = MultiGrainOscillatorState;

    struct ParameterIds
    {
        ParameterId direction = 0, speed = 0, position = 0, grainSize = 0, grainSymmetry = 0, grainFade = 0,
                    positionVariation = 0, numVoices = 0, positionSpread = 0, density = 0, jitter = 0,
                    durationVariation = 0, detune = 0, window = 0, loopMode = 0, reverse = 0, timeSpread = 0,
                    pitchVariation = 0, pitchCompMode = 0;
    };

    /** Its own window tables and the interpolation table, then the nineteen descriptions, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;
    static const GrainWindowTables& GetWindowTables() noexcept;
    /** Stream i of n in -1..1: symmetric about the centre, the outermost at +-1, an odd count keeping one on
        the centre. */
    static double SpreadFactor(int i, int n) noexcept;

    explicit MultiGrainOscillator(const String& elementName = String());

    ParameterId ResolveParameterId(ParameterId id) const override;

    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** The positions of the streams of the voice started last, and how many are valid. */
    double GetPublishedPosition(int stream) const noexcept;
    int GetPublishedCount() const noexcept { return publishedCount.load(std::memory_order_relaxed); }

    // The voice steps, public for the tests.
    void InitVoice(MultiGrainOscillatorState& state) noexcept;
    void SetNotePitch(MultiGrainOscillatorState& state, float note, float rate) const noexcept;
    void UpdateGrainTiming(MultiGrainOscillatorState& state) const noexcept;
    void UpdateStreamPositions(MultiGrainOscillatorState& state) const noexcept;
    void ApplyWindow(MultiGrainOscillatorState& state) const noexcept;
    GrainRegion VoiceRegion(std::int32_t loopMode) const noexcept { return GetRegion(loopMode != 0, false); }

  protected:
    std::size_t VoiceBytes(int channels, float sampleRate, int maxBlock) const override;

  private:
    float GetFloatValue(MultiGrainOscillatorState* state, std::uint16_t field) const { return state->floats[field]; }
    void SetFloatValue(MultiGrainOscillatorState* state, std::uint16_t field, float value);
    std::int32_t GetIntValue(MultiGrainOscillatorState* state, std::uint16_t field) const
    {
        return state->ints[field];
    }
    void SetIntValue(MultiGrainOscillatorState* state, std::uint16_t field, std::int32_t value);
    bool GetReverseValue(MultiGrainOscillatorState* state) const { return state->reverse; }
    void SetReverseValue(MultiGrainOscillatorState* state, bool on);

    void ApplySpeed(MultiGrainOscillatorState& state) const noexcept;
    void ApplyCentre(MultiGrainOscillatorState& state) const noexcept;
    void ApplyPositionJitter(MultiGrainOscillatorState& state) const noexcept;

    std::array<std::atomic<double>, MultiGrainOscillatorState::kMaxStreams> publishedPositions{};
    std::atomic<int> publishedCount{0};
};
} // namespace vyr
