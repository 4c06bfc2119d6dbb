#pragma once

#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/DSP/WavefolderCircuit.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <cstdint>

namespace vyr
{
/** A voice of the complex oscillator: its controls, phases, folder and decimator. */
class BuchlaOscillatorState : public OscillatorState
{
  public:
    /** The normaliser for Symmetry 0 and Timbre 0, which Prepare restores. */
    static constexpr float kRestNormaliser = 2.4953067f;

    explicit BuchlaOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The folder's cells, the rest normaliser, and the decimator (designed once per rate, then cleared). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float symmetry = 0.0f;
    float timbre = 0.0f;
    float order = 0.0f;
    float foldNormaliser = 0.0f;
    /** Cycles per sample at twice the rate. */
    double phaseIncrement = 0.0;
    double sinePhase = 0.0;
    double sawPhase = 0.5;
    double previousSine = 0.0;
    double previousSawPhase = 0.0;
    double trianglePhase = 0.25;
    bool easelSine = false;
    WavefolderCircuit folder{};
    OversamplerStage oversampler;
    /** The rate the decimator was designed for (0: none). */
    float designedRate = 0.0f;
};

/*  The wavefolding complex oscillator: a sine (or the softer, asymmetric "Easel" sine from a triangle), a sine
    folded at +-Symmetry / 2 and a saw, made at twice the rate; the source drives the five-cell folder
    (WavefolderCircuit) by Timbre with Symmetry as an offset, and Order fades from the folded signal to the
    unfolded mix. The result is decimated back to the rate. Mono.

    Constructible, with its parameters registered under its own type name, but not created by name from
    documents (the element type table has no entry for it). Threads: voices on the audio thread. */
class BuchlaOscillator : public Oscillator
{
  public:
    using State = BuchlaOscillatorState;

    struct ParameterIds
    {
        ParameterId symmetry = 0, timbre = 0, order = 0, sineType = 0;
    };

    /** Registers "Symmetry", "Timbre", "Order" and "SineType" once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;
    /** The divisor of the folder's output: piecewise linear in the largest input the folder reaches. */
    static float FoldNormaliser(float symmetry, float timbre) noexcept;

    explicit BuchlaOscillator(const String& elementName = String());

    int GetNumChannels() const override { return 1; }
    ParameterId ResolveParameterId(ParameterId id) const override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;
    /** The live state's, then the prototype's: voices are cloned with a designed decimator. */
    void PrepareSecondState() override;

  private:
    float GetFloatField(State* state, std::uint16_t field) const;
    void SetFloatField(State* state, std::uint16_t field, float value);
    bool GetEasel(State* state) const { return state->easelSine; }
    void SetEasel(State* state, bool on) { state->easelSine = on; }
};
} // namespace vyr
