#pragma once

#include "Vyr/DSP/BiQuadHelper.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Spatial/RotorPair.h"

namespace vyr
{
/** The values, the two rotors' angles and lines, and the crossover; the lines over memory carved at Prepare
    (a voice's arena for a voice's clone). */
class TwoWayRotarySpeakerState : public ProcessingElementState
{
  public:
    explicit TwoWayRotarySpeakerState(Element* owner) noexcept : ProcessingElementState(owner) {}
    TwoWayRotarySpeakerState(const TwoWayRotarySpeakerState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The stereo set of lines (the only bus processed), both rotors back at angle 0. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Lines and filters silent; the rotor angles stay. */
    void Reset() override;

    float lowSpeed = 1.57f;
    float highSpeed = 1.92f;
    float depth = 0.27f;
    float micDistance = 1.1f;
    float crossFrequency = 2601.0f;
    RotorPair low;
    RotorPair high;
    BiQuadHelper<BiQuadType::LowPass> lowPass{2};
    BiQuadHelper<BiQuadType::HighPass> highPass{2};
    StateBufferMemory memory;
};

/*  "TwoWayRotarySpeaker" (older programs, also "RotarySpeaker"; shown as "Rotary Speaker"): two rotors each
    carrying the whole stereo input round a circle before two microphones, the low rotor's low band and the
    high rotor's high band summed. Stereo buses only; others pass unchanged. Endless tail. Threads: as
    BasicProcessingElement. */
class TwoWayRotarySpeaker : public VoicePooledEffect
{
  public:
    /** "LowSpeed", "HighSpeed", "Depth", "MicDistance", "CrossFrequency", once per process. */
    static void RegisterParameters();
    static ParameterId GetParameterIdByIndex(std::size_t index) noexcept;
    static std::size_t GetParameterCount() noexcept;

    /** Generic ids 0 to 4 in registration order. */
    explicit TwoWayRotarySpeaker(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext&) override { return -1; }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: the "TwoWayRotarySpeaker..." names, applied over the current ones. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetValue(TwoWayRotarySpeakerState* s, int k) const;
    void SetValue(TwoWayRotarySpeakerState* s, int k, float v);
};
} // namespace vyr
