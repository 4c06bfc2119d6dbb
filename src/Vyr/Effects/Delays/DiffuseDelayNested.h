#pragma once

#include "Vyr/DSP/DiffuseDelayNestedDsp.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/*  The values and one nested line per channel of the bus, laid over memory at Prepare: the heap for the
    element's own states, the voice's arena for a voice's clone. A clone copies the values, not the lines. */
class DiffuseDelayNestedState : public ProcessingElementState
{
  public:
    explicit DiffuseDelayNestedState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only; the clone computes its junctions afresh. */
    DiffuseDelayNestedState(const DiffuseDelayNestedState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Lines of 1 s for every channel of the bus (mono included); none for the prototype. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    DiffuseDelayNestedDsp dsp;
    StateBufferMemory memory;
};

/*  The "Rorazo Durar": each channel is delayed through one line of sixteen nested allpass junctions whose
    positions come from a seed and whose gains follow a chosen shape across the delay. The junctions are
    computed at every block and faded in over 0.1 s, so a change never jumps. Threads: as
    BasicProcessingElement. */
class DiffuseDelayNested : public DelayElement
{
  public:
    enum Index : std::size_t
    {
        kDelayTime,
        kTimeSpread,
        kDiffusion,
        kMix,
        kSeed,
        kShape,
        kShapeCurve,
        kCount
    };
    static void RegisterParameters();
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;

    /** Generic ids "Param0".."Param5": DelayTime, Diffusion, TimeSpread, Shape, Mix, ShapeCurve. */
    explicit DiffuseDelayNested(const String& elementName = String());

    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetValue(DiffuseDelayNestedState* s, std::size_t index) const;
    void SetValue(DiffuseDelayNestedState* s, std::size_t index, float v);
    std::int32_t GetInt(DiffuseDelayNestedState* s, std::size_t index) const;
    void SetInt(DiffuseDelayNestedState* s, std::size_t index, std::int32_t v);
};
} // namespace vyr
