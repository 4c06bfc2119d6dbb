#pragma once

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Modulation/ChorusFlangerModel.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <memory>
#include <optional>

namespace vyr
{
/*  The four user values and the chorus/flanger model built at each preparation for the bus's channels, the
    block size and the rate. The model's buffers come from the heap for the live state (off the audio
    thread) and from the voice's arena for a per-voice clone, which the element has the voice pool reserve up
    front; a clone copies the values only. */
class ChorusFlangerState : public ProcessingElementState
{
  public:
    explicit ChorusFlangerState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only: no model, no memory. */
    ChorusFlangerState(const ChorusFlangerState& other) noexcept;
    ~ChorusFlangerState() override = default;

    ElementState* Clone(MemoryPool& pool) const override;
    /** A new model with the mode's fixed values and mapping, reset. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    ChorusFlangerModel::ChorusFlangerModel* GetModel() noexcept { return model ? &*model : nullptr; }

    float speed = 2.0f;
    float width = 4.0f;
    float intensity = 3.0f;
    float transientEnhancement = 2.0f;

  private:
    std::optional<ChorusFlangerModel::ChorusFlangerModel> model;
    StateBufferMemory buffers;
};

/*  "AnalogChorus" (mode 0) and "AnalogFlanger" (mode 1), one class: four musical controls that a per-mode
    mapping turns into the model's delay time, modulation depth and rate, feedback and wet transient
    enhancement, over fixed per-mode model values. The delay path runs in mono with the wet signal inverted on
    odd channels, so it cancels in the sum of a stereo pair. Speed is a plain rate (no tempo sync).
    Threads: as BasicProcessingElement. */
class ChorusFlanger : public BasicProcessingElement
{
  public:
    /** Registers "Speed", "Width", "Intensity", "TransientEnhancement", once per process, and designs the
        model's shared interpolation table. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetWidthId() noexcept;
    static ParameterId GetIntensityId() noexcept;
    static ParameterId GetTransientEnhancementId() noexcept;

    /** The model values one mode's mapping gives, each within the model parameter's range. */
    struct Mapped
    {
        float feedback = 0.0f;
        /** Hz. */
        float rate = 0.0f;
        /** Milliseconds. */
        float time = 0.0f;
        /** Semitones. */
        float depth = 0.0f;
        float wetEnhancer = 0.0f;
    };
    static Mapped Map(std::int32_t mode, float speed, float width, float intensity,
                      float transientEnhancement);
    /** The model's wet enhancer for a TransientEnhancement value: 0..10 onto 0..4. */
    static float WetEnhancerFor(float transientEnhancement) noexcept;

    /** Generic ids "Param0" to "Param3": Speed, Width, Intensity, TransientEnhancement. */
    explicit ChorusFlanger(std::int32_t mode, const String& elementName = String());

    std::int32_t GetMode() const noexcept { return mode; }
    /** The fixed model values of the mode, then its mapping of the state's values (a state with a model). */
    void SetUpModel(ChorusFlangerState& state) const;

    /** 10 ms, plus the echoes of the longest delay until the feedback has let them fall by 80 dB. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;
    /** Legacy documents: "ChorusFlangerSpeed", "ChorusFlangerWidth", "ChorusFlangerIntensity",
        "ChorusFlangerTransEnhancement". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    void ApplyMapping(ChorusFlangerState& state) const;
    void ReserveVoiceMemory();

    float GetSpeed(ChorusFlangerState* s) const { return s->speed; }
    float GetWidth(ChorusFlangerState* s) const { return s->width; }
    float GetIntensity(ChorusFlangerState* s) const { return s->intensity; }
    float GetTransientEnhancement(ChorusFlangerState* s) const { return s->transientEnhancement; }
    void SetSpeed(ChorusFlangerState* s, float value);
    void SetWidth(ChorusFlangerState* s, float value);
    void SetIntensity(ChorusFlangerState* s, float value);
    void SetTransientEnhancement(ChorusFlangerState* s, float value);

    std::int32_t mode;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
