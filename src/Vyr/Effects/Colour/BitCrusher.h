#pragma once

#include "Vyr/DSP/VyrFilterHelper.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>

namespace vyr
{
/*  The four values, the hold phase and held sample per channel, and a bipolar filter of the state's own:
    voices never share a filter history. A plain record: a clone copies it whole. */
class BitCrusherState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = VyrFilterHelper::kMaxChannels;

    explicit BitCrusherState(Element* owner);

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The filter takes the element's rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float effectiveSampleRate = 22050.0f;
    float bitSize = 16.0f;
    float drive = 0.0f;
    float mix = 1.0f;
    VyrFilterHelper filter;
    /** Samples from the current call's first frame to the next new sample; kept across calls, so that the
        reduced rate does not depend on how the host cuts its blocks. */
    double phase = 0.0;
    std::array<float, kMaxChannels> held{};
};

/*  "VYR Destructor", the older bit crusher: holds each input sample for a stretch of frames ("Sample Rate"),
    quantises it to "Bit Size" bits (fractional depths allowed), bends it through a soft saturation ("Drive"),
    passes it through one bipolar filter ("Cutoff") and mixes it with the dry input. Tail: 10 ms.
    Threads: as BasicProcessingElement. */
class BitCrusher : public BasicProcessingElement
{
  public:
    /** "EffectiveSampleRate", "BitSize", "Drive", "Cutoff", "Mix", once per process (not marked
        registered). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetEffectiveSampleRateId() noexcept;
    static ParameterId GetBitSizeId() noexcept;
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetMixId() noexcept;

    /** Generic ids "Param0" to "Param4": BitSize, EffectiveSampleRate, Drive, Cutoff, Mix. */
    explicit BitCrusher(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Older documents (version -1): "WetMix" (a percentage above 1, 1 when absent) is "Mix", "CutOff" is
        "Cutoff", "EffectSampleRate" is "EffectiveSampleRate". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetEffectiveSampleRate(BitCrusherState* s) const { return s->effectiveSampleRate; }
    void SetEffectiveSampleRate(BitCrusherState* s, float v) { s->effectiveSampleRate = v; }
    float GetBitSize(BitCrusherState* s) const { return s->bitSize; }
    void SetBitSize(BitCrusherState* s, float v) { s->bitSize = v; }
    float GetDrive(BitCrusherState* s) const { return s->drive; }
    void SetDrive(BitCrusherState* s, float v) { s->drive = v; }
    float GetCutoff(BitCrusherState* s) const { return s->filter.GetPosition(); }
    void SetCutoff(BitCrusherState* s, float v);
    float GetMix(BitCrusherState* s) const { return s->mix; }
    void SetMix(BitCrusherState* s, float v) { s->mix = v; }
};
} // namespace vyr
