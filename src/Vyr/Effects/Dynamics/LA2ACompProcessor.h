#pragma once

#include "Vyr/Effects/Dynamics/LA2AModel.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <atomic>
#include <memory>

namespace vyr
{
class MeterFifo;

/** The parameter values of the models, as the parameters hold them. */
struct LA2AControls
{
    float inputGain = 0.0f;
    float compression = 0.0f;
    float presence = 0.0f;
    float makeup = 23.0f;
    float mix = 100.0f;
    float drive = 0.0f;
    float responsiveness = 1.0f;
    bool limiter = false;
    bool tube = true;
    bool treble = true;
    std::int32_t optoType = 4;
};

/*  The controls and one circuit model per channel. A setter only stores the value: the models take the
    controls at the start of the next block, on the audio thread, rebuilding what a changed control needs in
    place. The live state's models come from the heap when it is prepared; a voice's copy's from the voice's
    arena, which the element has the voice pool reserve up front (a model owns no memory). */
class LA2AState : public ProcessingElementState
{
  public:
    static constexpr std::uint32_t kMaxModels = 16;

    explicit LA2AState(Element* owner) noexcept : ProcessingElementState(owner) {}
    LA2AState(const LA2AState& other) noexcept : ProcessingElementState(other), controls(other.controls) {}

    ElementState* Clone(MemoryPool& pool) const override;
    /** One model per channel of output bus 0 (the prototype gets none); a growing count copies the first
        model. Each is prepared for the rate. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every model's side chain at rest. */
    void Reset() override;

    /** The controls into every model (held within their ranges), rebuilding what changed. */
    void ApplyControls() noexcept;

    std::uint32_t GetModelCount() const noexcept { return modelCount; }
    LA2AModel& GetModel(std::uint32_t at) noexcept { return models[at]; }

    LA2AControls controls{};

  private:
    LA2AModel* models = nullptr;
    std::uint32_t modelCount = 0;
    MemoryPool* voicePool = nullptr;
    std::unique_ptr<LA2AModel[]> heapModels;
    std::uint32_t heapCount = 0;
};

/*  "Zarnel": a valve levelling amplifier with an optical gain cell, one circuit model (LA2AModel) per
   channel. The side chain is the left or right channel, their mono sum, the louder one, or each channel for
   itself
    ("Unlinked"), optionally from an external source. Three meters take the input of channel 0, the gain
    reduction and a VU needle. Tail thirty seconds. No latency.
    Threads: as BasicProcessingElement; meters and the external source are attached while it does not render.
 */
class LA2ACompProcessor : public BasicProcessingElement
{
  public:
    /** Builds the cell sets and matrices and registers the fourteen parameters, once per process. Threads:
        start-up. */
    static void RegisterParameters();
    /** The id of one of its parameters by name; 0 for another name. */
    static ParameterId GetIdByName(const char* name) noexcept;
    static const char* const* GetOptoTypeLabels() noexcept;

    explicit LA2ACompProcessor(const String& elementName = String());

    void AttachMeters(const std::shared_ptr<MeterFifo>& inputMeter,
                      const std::shared_ptr<MeterFifo>& gainReductionMeter,
                      const std::shared_ptr<MeterFifo>& vuMeter);
    /** The external side chain: `count` channels, each covering the whole block (null: none). */
    void SetExternalSideChain(const float* const* channels, std::uint32_t count) noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

    /** Per-voice bytes for `channels` channels: the record and its models. */
    static std::size_t VoiceBytes(std::int32_t channels) noexcept;

  private:
    float GetFloat(LA2AState* s, std::uint16_t which) const;
    void SetFloat(LA2AState* s, std::uint16_t which, float value);
    bool GetBool(LA2AState* s, std::uint16_t which) const;
    void SetBool(LA2AState* s, std::uint16_t which, bool value);
    std::int32_t GetInt(LA2AState* s, std::uint16_t which) const;
    void SetInt(LA2AState* s, std::uint16_t which, std::int32_t value);
    void ReserveVoiceMemory();

    std::weak_ptr<MeterFifo> inputMeter;
    std::weak_ptr<MeterFifo> gainReductionMeter;
    std::weak_ptr<MeterFifo> vuMeter;
    const float* const* externalChannels = nullptr;
    std::uint32_t externalCount = 0;
    std::atomic<bool> external{false};
    std::atomic<std::int32_t> linkMode{4};
    std::atomic<std::int32_t> vuMode{1};
    std::atomic<bool> vuRestart{false};
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
