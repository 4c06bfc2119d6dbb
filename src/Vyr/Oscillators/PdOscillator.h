#pragma once

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/RandomSource.h"

#include <atomic>
#include <cstdint>

namespace vyr
{
/** A voice of the Phase Shaper: its shaping values, phase and decimator. */
class PdOscillatorState : public OscillatorState
{
  public:
    explicit PdOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The decimator, designed once per rate (a voice's clone only clears it). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void OnFirstRender(RenderContext& context) override;

    /** What the shaping function takes from the fields, worked out once per render. */
    struct ShapeTerms
    {
        double foldDivisor, foldReciprocal, wobbleRate, wobbleDepth, curve, curveDivisor, strength, saturation,
            saturationScale, inverseSlope, scale;
        bool inverse;
        /** The curvature is so small that four terms of its series give expm1 to double precision. */
        bool nearlyLinear;
    };
    ShapeTerms GetShapeTerms() const noexcept;
    /** The shaping function of the phase x in [0, 1). */
    static double Shape(const ShapeTerms& terms, double x) noexcept;
    /** Shape in two steps: the fold of x into [0, 1), then the rest from the folded phase y and the wobble's
        sine, sin(wobbleRate y). */
    static double Fold(const ShapeTerms& terms, double x) noexcept;
    static double ShapeFolded(const ShapeTerms& terms, double y, double wobble) noexcept;
    double Shape(double x) const noexcept { return Shape(GetShapeTerms(), x); }

    float symmetryCurve = 0.0f;
    float shape = 0.0f;
    float shapeStrength = 0.0001f / 1.0001f;
    float startPhase = 0.0f;
    float swingSplit = 1.0f;
    float inflexion = 0.0f;
    float inflexionDepth = 6.0f;
    bool randomStart = false;
    double increment = 0.0;
    double phase = 0.0;
    float fuzz = 0.0f;
    float scale = 1.0f;
    /** The oversampling the increment was worked out for, which this voice renders at. */
    std::int32_t oversampling = 0;
    OversamplerStage oversampler;
    float designedRate = 0.0f;
};

/*  "Phase Shaper": a cosine whose phase runs through a chain of shaping steps (a fold, a sinusoidal wobble,
    an exponential symmetry curve, an S-curve and a scale), with a swing that lengthens alternate cycles;
    optionally rendered at 2 to 16 times the rate and decimated back. Mono.

    Random starts come from the element's generator, seeded per instance at construction and by tests.
    Threads: voices on the audio thread; parameters from any thread. */
class PdOscillator : public Oscillator
{
  public:
    using State = PdOscillatorState;

    struct ParameterIds
    {
        ParameterId symmetry = 0, shape = 0, swing = 0, inflexion = 0, depth = 0, random = 0, oversampling = 0,
                    fuzz = 0, scale = 0;
    };

    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;
    /** "None", "2x", "4x", "8x", "16x". */
    static String OversamplingText(std::int32_t value);

    explicit PdOscillator(const String& elementName = String());

    void SetRandomSeed(std::uint64_t seed) noexcept { random.SetSeed(seed); }
    std::int32_t GetOversampling() const noexcept { return oversampling.load(std::memory_order_relaxed); }

    int GetNumChannels() const override { return 1; }
    ParameterId ResolveParameterId(ParameterId id) const override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;
    /** The live state's, then the prototype's: voices are cloned with a designed decimator. */
    void PrepareSecondState() override;

    /** Voice start: the phase that puts the first sample on the cosine's rising zero crossing. */
    void StartVoice(State& state) noexcept;

  private:
    float GetFloatField(State* state, std::uint16_t field) const;
    void SetFloatField(State* state, std::uint16_t field, float value);
    bool GetRandom(State* state) const { return state->randomStart; }
    void SetRandom(State* state, bool on) { state->randomStart = on; }
    std::int32_t GetOversamplingValue() const { return GetOversampling(); }
    void SetOversamplingValue(std::int32_t value);

    std::atomic<std::int32_t> oversampling{0};
    RandomSource random;
};
} // namespace vyr
