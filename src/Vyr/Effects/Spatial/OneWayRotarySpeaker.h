#pragma once

#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Spatial/RotorPair.h"

namespace vyr
{
/** The values and the rotor's angle and lines (memory carved at Prepare, a voice's arena for a voice's
    clone). */
class OneWayRotarySpeakerState : public ProcessingElementState
{
  public:
    explicit OneWayRotarySpeakerState(Element* owner) noexcept : ProcessingElementState(owner) {}
    OneWayRotarySpeakerState(const OneWayRotarySpeakerState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Lines silent; the angle stays. */
    void Reset() override;

    float speed = 1.57f;
    float depth = 0.27f;
    float micDistance = 1.1f;
    float mix = 1.0f;
    RotorPair rotor;
    StateBufferMemory memory;
};

/*  "OneWayRotarySpeaker" (older programs, also "RotarySimple"; shown as "Rotary Simple"): one rotor carrying
    the stereo input round a circle before two microphones, mixed with the dry input. Stereo buses only.
    Tail half a second. Threads: as BasicProcessingElement. */
class OneWayRotarySpeaker : public VoicePooledEffect
{
  public:
    /** "Speed", "Depth", "MicDistance", "Mix", once per process. */
    static void RegisterParameters();
    static ParameterId GetParameterIdByIndex(std::size_t index) noexcept;
    static std::size_t GetParameterCount() noexcept;

    explicit OneWayRotarySpeaker(const String& elementName = String());

    /** Its lines' half second: nothing rings longer (no filter, no feedback), so an insert may sleep. */
    std::int32_t GetTailLength(RenderContext&) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "WetMix" is the mix (1 when absent), and the "OneWayRotarySpeaker..." names. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetValue(OneWayRotarySpeakerState* s, int k) const;
    void SetValue(OneWayRotarySpeakerState* s, int k, float v);
};
} // namespace vyr
