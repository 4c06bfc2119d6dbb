#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/Phasers/ChannelRecords.h"

#include <array>

namespace vyr
{
/** One channel's first-order chain and the sections in use; those taken back into use start cleared. */
struct DispersorFirstOrderBank
{
    std::array<FirstOrderAllpass, 64> sections{};
    std::int32_t count = 64;
};

/** One channel's second-order chain: coefficients, last outputs, last inputs. */
struct DispersorSecondOrderBank
{
    std::array<SecondOrderAllpass, 32> sections{};
    std::int32_t count = 32;
};

/** The values and both kinds of bank per channel (a voice's from its arena). */
class DispersorState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxStages = 64;

    explicit DispersorState(Element* owner) noexcept : ProcessingElementState(owner) {}
    DispersorState(const DispersorState& other) noexcept = default;

    /** The values (clamped as the setters store them), no banks: Prepare makes them from the voice's arena.
     */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Banks for the output bus's channels when their count changed, then Reset. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The first-order states and the second-order outputs to 0; coefficients and inputs stay. */
    void Reset() override;

    float sampleRate = 0.0f;
    std::size_t channelCount = 1;
    /** Milliseconds, at least 0. */
    float spread = 20.0f;
    /** Hz, 0..20000. */
    float freq = 40.0f;
    /** 1 or 2. */
    std::int32_t order = 1;
    /** 1..64. */
    std::int32_t stages = 64;
    ChannelRecords<DispersorFirstOrderBank> firstOrder;
    ChannelRecords<DispersorSecondOrderBank> secondOrder;
};

/*  "Dispersor": smears transients through a flat-magnitude chain of all-passes per channel, the output the
    chain alone. "Order" 1: "Stages" first-order sections that delay low frequencies by about "Spread"
    milliseconds more than high ones; "Order" 2: ceil(Stages / 2) second-order sections whose poles sit at
    "Freq", delaying the band round it. The coefficients follow the values once per call. Its descriptions
    carry no owner type. Threads: as BasicProcessingElement. */
class Dispersor : public BasicProcessingElement
{
  public:
    /** Adds "Spread", "Freq", "Order", "Stages" to the registry, once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetFreqId() noexcept;
    static ParameterId GetOrderId() noexcept;
    static ParameterId GetStagesId() noexcept;

    /** Generic ids "Param0" to "Param3": Spread, Freq, Order, Stages. */
    explicit Dispersor(const String& elementName = String());

    /** 2 x trunc(fs x 0.064 x Spread / Stages + 64) samples. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

    // The setters' clamps, which every stored value passes.
    static float ClampSpread(float value) noexcept { return value > 0.0f ? value : 0.0f; }
    static float ClampFreq(float value) noexcept;
    static std::int32_t ClampOrder(std::int32_t value) noexcept { return value >= 2 ? 2 : 1; }
    static std::int32_t ClampStages(std::int32_t value) noexcept;

  private:
    void ReserveVoiceMemory();

    float GetSpread(DispersorState* s) const { return s->spread; }
    void SetSpread(DispersorState* s, float v) { s->spread = ClampSpread(v); }
    float GetFreq(DispersorState* s) const { return s->freq; }
    void SetFreq(DispersorState* s, float v) { s->freq = ClampFreq(v); }
    std::int32_t GetOrder(DispersorState* s) const { return s->order; }
    void SetOrder(DispersorState* s, std::int32_t v) { s->order = ClampOrder(v); }
    std::int32_t GetStages(DispersorState* s) const { return s->stages; }
    void SetStages(DispersorState* s, std::int32_t v) { s->stages = ClampStages(v); }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
