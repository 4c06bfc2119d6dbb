#pragma once

#include "Vyr/Effects/AnalogFilters/InductorHighpass.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <cstdint>

namespace vyr
{
/** The core (cutoff, curve and inductor live there) and the three gains in dB. A voice's clone copies all
    of it, flux and ramps included. */
class HighpassFilterRLState : public ProcessingElementState
{
  public:
    explicit HighpassFilterRLState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override;
    /** The core's rate; the ramps take their targets at once. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Zero flux on every channel. */
    void Reset() override;
    /** Gain into the inductor (InputGain + Drive) and after it (OutputGain - Drive), each held in its range.
     */
    void UpdateGains() noexcept;

    InductorHighpass core;
    float drive = 0.0f;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
};

/*  The "Magnetic Bass Shaper": a first-order RL high-pass whose inductor saturates under loud bass, solved
    per sample in the inductor's flux. "Drive" raises the level into the inductor and takes it back at the
    output, so it only moves where the curve bends. "Model" picks the curve, "Inductor" the part. The tail
    lets the stored flux settle. Threads: as BasicProcessingElement. */
class HighpassFilterRLProcessor : public BasicProcessingElement
{
  public:
    /** Registers "HighPass", "Drive", "InputGain", "OutputGain", "Model" and "Inductor" once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetHighPassId() noexcept;
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetInputGainId() noexcept;
    static ParameterId GetOutputGainId() noexcept;
    static ParameterId GetModelId() noexcept;
    static ParameterId GetInductorId() noexcept;

    /** Generic ids in binding order: InputGain, Drive, HighPass, Model, Inductor, OutputGain. */
    explicit HighpassFilterRLProcessor(const String& elementName = String());

    /** The settling of the stored flux at small levels (120 dB), at the lowest cutoff under way. */
    std::int32_t GetTailLength(RenderContext& context) override;
    /** Never reports the output silent. */
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetHighPass(HighpassFilterRLState* s) const { return s->core.cutoffTarget; }
    void SetHighPass(HighpassFilterRLState* s, float value) { s->core.SetCutoff(value); }
    float GetDrive(HighpassFilterRLState* s) const { return s->drive; }
    void SetDrive(HighpassFilterRLState* s, float value);
    float GetInputGain(HighpassFilterRLState* s) const { return s->inputGain; }
    void SetInputGain(HighpassFilterRLState* s, float value);
    float GetOutputGain(HighpassFilterRLState* s) const { return s->outputGain; }
    void SetOutputGain(HighpassFilterRLState* s, float value);
    std::int32_t GetModel(HighpassFilterRLState* s) const { return s->core.model; }
    void SetModel(HighpassFilterRLState* s, std::int32_t value);
    std::int32_t GetInductor(HighpassFilterRLState* s) const { return s->core.inductor; }
    void SetInductor(HighpassFilterRLState* s, std::int32_t value);
};
} // namespace vyr
