#pragma once

#include "Vyr/DSP/DiffuseDelayDsp.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

namespace vyr
{
/*  The values and the network with its modulated lines, laid over memory at Prepare: the heap for the
    element's own states, the voice's arena for a voice's clone. A clone copies the values, not the network. */
class DiffuseDelayState : public ProcessingElementState
{
  public:
    explicit DiffuseDelayState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only; the clone lays its network out afresh. */
    DiffuseDelayState(const DiffuseDelayState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** A network for 1 s; none for the prototype or a bus of fewer than two channels. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    DiffuseDelayDsp dsp;
    StateBufferMemory memory;
};

/*  A stereo delay whose repeats are smeared through up to 16 damped allpasses per channel, fed back with a
    rotation between the channels and a slow random pitch drift. Channels past the second pass unchanged; a
    narrower bus passes whole. Threads: as BasicProcessingElement. */
class DiffuseDelay : public DelayElement
{
  public:
    enum Index : std::size_t
    {
        kDelayTime,
        kTimeSpread,
        kDiffusion,
        kFeedback,
        kDamp,
        kCrossTalk,
        kMix,
        kRandomness,
        kModRate,
        kModDepth,
        kCount
    };
    static void RegisterParameters();
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;

    /** Generic ids "Param0".."Param9": DelayTime, Diffusion, TimeSpread, Feedback, Mix, Damp, CrossTalk,
        Randomness, ModDepth, ModRate. */
    explicit DiffuseDelay(const String& elementName = String());

    void SetSyncToHost(bool on);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetValue(DiffuseDelayState* s, std::size_t index) const;
    void SetValue(DiffuseDelayState* s, std::size_t index, float v);
};
} // namespace vyr
