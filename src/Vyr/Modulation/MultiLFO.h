#pragma once

#include "Vyr/Modulation/TriggeredSource.h"

#include <cstdint>
#include <random>

namespace vyr
{
/*  "Multi LFO": a mix of sine, triangle, saw (at twice the rate), pulse and a noise held for each half cycle,
    each with its own signed depth, scaled down so that it stays within -1..1 when NormalizeOutput is on;
    a linear fade-in, a smoother, inversion, depth and polarity. Song mode runs freely (no lock to the song
    position). Threads: rendering, voice starts and releases on the audio thread. */
class MultiLFO : public TriggeredSource
{
  public:
    /** The standard Mersenne Twister over 32-bit words: std::mt19937 keeps 64-bit words here, twice the
        memory of every voice's clone for the same numbers. */
    using NoiseEngine =
        std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7,
                                     0x9d2c5680u, 15, 0xefc60000u, 18, 1812433253u>;
    static constexpr float kMaxFreq = 20.0f;

    struct ParameterIds
    {
        ParameterId sineDepth = 0;
        ParameterId triangleDepth = 0;
        ParameterId sawDepth = 0;
        ParameterId squareDepth = 0;
        ParameterId noiseDepth = 0;
        ParameterId pulseWidth = 0;
        ParameterId riseTime = 0;
        ParameterId freq = 0;
        ParameterId depth = 0;
        ParameterId phase = 0;
        ParameterId manualTrigger = 0;
        ParameterId retrigger = 0;
        ParameterId bipolar = 0;
        ParameterId invert = 0;
        ParameterId normalize = 0;
        ParameterId smooth = 0;
    };

    /** The shape depths the mix and its peak estimate use. */
    struct Mix
    {
        double sine = 0.0;
        double triangle = 0.0;
        double saw = 0.0;
        double square = 0.0;
        double noise = 0.0;
        double pulseWidth = 0.5;

        bool operator==(const Mix&) const = default;
    };

    class State : public TriggeredSourceState
    {
      public:
        explicit State(Element* owner);
        State(const State& other) noexcept = default;
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

        /** Two new held noise values. */
        void DrawNoise();

        float freq = 0.5f;
        float depth = 1.0f;
        float riseTime = 0.0f;
        float phaseOffset = 0.0f;
        float smooth = 0.0f;
        float sineDepth = 0.0f;
        float triangleDepth = 0.0f;
        float sawDepth = 0.0f;
        float squareDepth = 0.0f;
        float noiseDepth = 0.0f;
        float pulseWidth = 0.5f;
        double phase = 0.0;
        double increment = 0.0;
        NoiseEngine noise{5489u};
        double noiseValues[2] = {0.0, 0.0};
        double riseLength = 0.0;
        double elapsed = 0.0;
        double smoothed = 0.0;
        double smoothingLength = 0.0;
        double raw = 0.0;
        Mix mix;
        double outputDepth = 1.0;
        bool normalize = true;
        bool bipolarOutput = true;
        bool invert = false;
        double normalisation = 1.0;
        /** The mix the normalisation was estimated for: estimated again only when the mix changes. */
        Mix estimatedMix;
        bool estimated = false;
        float lastValue = 0.0f;
        float manualTrigger = 0.0f;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** The mix's largest magnitude, estimated at the candidate positions of its shapes. */
    static double EstimatePeak(const Mix& mix) noexcept;
    /** The mix at cycle position a with the noise values given, before normalisation. */
    static double MixAt(const Mix& mix, double a, const double noise[2]) noexcept;

    explicit MultiLFO(const String& elementName = String());
    ~MultiLFO() override;

    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return syncToHost; }
    float GetLastTempo() const noexcept { return lastTempo; }

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

  private:
    /** The value at the state's phase; updates its raw value. */
    float MixedValue(State& state) const noexcept;
    void PrepareRender(State& state, float sampleRate) const noexcept;

    float GetFreq(State* state) const { return state->freq; }
    void SetFreq(State* state, float value);
    float GetPhase(State* state) const { return state->phaseOffset; }
    void SetPhase(State* state, float value);
    float GetManualTrigger(State* state) const { return state->manualTrigger; }
    void SetManualTrigger(State* state, float value);
    bool GetSyncValue() const { return syncToHost; }
    bool GetNormalize() const { return normalize; }
    void SetNormalize(bool on) { normalize = on; }
    bool GetInvert() const { return invert; }
    void SetInvert(bool on) { invert = on; }
    template <float State::*field> float Get(State* state) const { return state->*field; }
    template <float State::*field> void Set(State* state, float value) { state->*field = value; }

    bool syncToHost = false;
    bool normalize = true;
    bool invert = false;
    float lastTempo = 120.0f;
};
} // namespace vyr
